/*
 * Tests FigmaBoardIndex lookups over Figma node trees: findRoot chooses the node marked for a flow
 * id, importedAt reads that node's import time, pageId finds the page holding a node, and geometry
 * collects the boxes of a board, its nodes and its screens. Trees are written as JSON with the
 * shared test helpers and turned into FigmaNode by decodeNode. The last test runs all three walks
 * on a 50000-level chain on a thread with a small stack, then takes the chain apart level by level
 * so that destruction does not recurse either.
 */
#include "figma/figma_board_index.h"
#include "json/json_coding.h"
#include "support/figma_test_tree.h"

#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// Round-trips the object through compact JSON text and the project's JsonDocument parser, then
// decodes the root into a FigmaNode.
FigmaNode decodeNode(const QJsonObject& json)
{
    const JsonDocument document = JsonDocument::parse(QJsonDocument(json).toJson(QJsonDocument::Compact));
    FigmaNode node;
    decodeValue(document.root(), QString(), node);
    return node;
}

// A FRAME whose plug-in data holds the given object under the "zembra" namespace, the one the
// index reads.
QJsonObject marked(const QString& id, const QJsonObject& zembra)
{
    return withPluginData(figmaNode(id, QStringLiteral("FRAME")), QStringLiteral("zembra"), zembra);
}

// A DOCUMENT 0:0 with a single CANVAS page 0:1 that holds the given children.
QJsonObject documentWith(const QJsonArray& pageChildren)
{
    return withChildren(figmaNode("0:0", "DOCUMENT"), {withChildren(figmaNode("0:1", "CANVAS"), pageChildren)});
}

}  // namespace

TEST(FigmaBoardIndex, FindRootPicksTheGreatestRawImportTextFirstInWalkOrderOnTies)
{
    struct Case {
        const char* label;
        QJsonArray pageChildren;
        std::optional<QString> expectedId;
    };
    // Comparisons go by the raw importedAt text: "yesterday" beats "2024-05-01T10:00:00Z" because
    // 'y' sorts after '2', and "B" beats "A" even though the A node lies deeper in an earlier
    // subtree. Two nodes without importedAt tie, so the first in walk order wins, and flow ids
    // must match with case.
    const std::vector<Case> cases = {
        {"no node carries the flow", {marked("1:1", {{"flowId", "OTHER"}}), figmaNode("1:2", "FRAME")}, std::nullopt},
        {"flow id compared with case", {marked("1:1", {{"flowId", "flow-a"}})}, std::nullopt},
        {"a later import wins",
         {marked("1:1", {{"flowId", "FLOW-A"}, {"importedAt", "2024-05-01T10:00:00Z"}}),
          marked("2:1", {{"flowId", "FLOW-A"}, {"importedAt", "2024-05-02T10:00:00Z"}})},
         "2:1"},
        {"equal texts: the first in walk order",
         {marked("1:1", {{"flowId", "FLOW-A"}, {"importedAt", "2024-05-01T10:00:00Z"}}),
          marked("2:1", {{"flowId", "FLOW-A"}, {"importedAt", "2024-05-01T10:00:00Z"}})},
         "1:1"},
        {"both without import time: the first", {marked("1:1", {{"flowId", "FLOW-A"}}), marked("2:1", {{"flowId", "FLOW-A"}})}, "1:1"},
        {"a parent is visited before its child",
         {withChildren(marked("1:1", {{"flowId", "FLOW-A"}}), {marked("1:5", {{"flowId", "FLOW-A"}})})},
         "1:1"},
        {"an invalid date still competes by its text",
         {marked("1:1", {{"flowId", "FLOW-A"}, {"importedAt", "2024-05-01T10:00:00Z"}}),
          marked("2:1", {{"flowId", "FLOW-A"}, {"importedAt", "yesterday"}})},
         "2:1"},
        {"a deeper match after a sibling subtree",
         {withChildren(figmaNode("1:1", "GROUP"), {marked("1:2", {{"flowId", "FLOW-A"}, {"importedAt", "A"}})}),
          marked("2:1", {{"flowId", "FLOW-A"}, {"importedAt", "B"}})},
         "2:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const FigmaNode tree = decodeNode(documentWith(c.pageChildren));
        // Every case looks for "FLOW-A"; the parent-before-child case shows a node is visited
        // before its children.
        const FigmaNode* root = FigmaBoardIndex::findRoot(tree, QStringLiteral("FLOW-A"));
        // A missing root must match a case that expects none, and a found root one that expects an
        // id.
        ASSERT_EQ(root != nullptr, c.expectedId.has_value());
        if (root) {
            EXPECT_EQ(root->id, *c.expectedId);
        }
    }
}

TEST(FigmaBoardIndex, ImportedAtReadsBothInternetDateForms)
{
    struct Case {
        std::optional<QString> text;
        std::optional<double> unixSeconds;
    };
    // Worked values: 10:20:30Z on 2024-05-01 is 1714558830 s, and 12:20:30+02:00 is the same
    // instant, so both forms and the offset must land on it; a space instead of T, an empty string
    // or a missing key give no date.
    const std::vector<Case> cases = {
        {"2024-05-01T10:20:30.123Z", 1714558830.123},
        {"2024-05-01T10:20:30Z", 1714558830.0},
        {"2024-05-01T12:20:30+02:00", 1714558830.0},
        {"2024-05-01 10:20:30", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(missing)").toStdString());
        QJsonObject zembra{{"flowId", "F"}};
        if (c.text)
            zembra.insert("importedAt", *c.text);
        const std::optional<Date> date = FigmaBoardIndex::importedAt(decodeNode(marked("1:1", zembra)));
        ASSERT_EQ(date.has_value(), c.unixSeconds.has_value());
        if (date) {
            // The tolerance allows for the .123 fraction not being exact in a double.
            EXPECT_NEAR(date->unixSeconds(), *c.unixSeconds, 1e-6);
        }
    }
    // Data under another namespace is not ours.
    const FigmaNode foreign =
        decodeNode(withPluginData(figmaNode("1:1", "FRAME"), "other", {{"importedAt", "2024-05-01T10:20:30Z"}}));
    EXPECT_FALSE(FigmaBoardIndex::importedAt(foreign));
}

TEST(FigmaBoardIndex, PageIdFindsTheBoardAtAnyDepth)
{
    // Board 9:9 sits four levels below page 0:2, under a SECTION, a GROUP and a FRAME.
    const QJsonObject nested = withChildren(
        figmaNode("2:1", "SECTION"), {withChildren(figmaNode("2:2", "GROUP"), {withChildren(figmaNode("2:3", "FRAME"), {figmaNode("9:9", "FRAME")})})});
    const FigmaNode document = decodeNode(withChildren(
        figmaNode("0:0", "DOCUMENT"),
        {withChildren(figmaNode("0:1", "CANVAS"), {figmaNode("1:1", "FRAME")}), withChildren(figmaNode("0:2", "CANVAS"), {nested})}));
    EXPECT_EQ(FigmaBoardIndex::pageId("9:9", document), QStringLiteral("0:2"));
    // A page id maps to itself, and a direct child of a page to that page.
    EXPECT_EQ(FigmaBoardIndex::pageId("0:1", document), QStringLiteral("0:1"));
    EXPECT_EQ(FigmaBoardIndex::pageId("1:1", document), QStringLiteral("0:1"));
    EXPECT_FALSE(FigmaBoardIndex::pageId("7:7", document));
    EXPECT_FALSE(FigmaBoardIndex::pageId("0:0", document));  // the document is no page
    // A document with no pages finds nothing.
    EXPECT_FALSE(FigmaBoardIndex::pageId("1:1", decodeNode(figmaNode("0:0", "DOCUMENT"))));
}

TEST(FigmaBoardIndex, GeometryMeasuresRootNodesAndScreens)
{
    // A screen is a FRAME whose "zembra" data names its file; with x given it gets a 100 by 200
    // box at (x, 10).
    const auto screen = [](const QString& id, const QString& file, std::optional<double> x) {
        QJsonObject node = withPluginData(figmaNode(id, "FRAME"), "zembra", {{"file", file}});
        return x ? withBox(node, *x, 10, 100, 200) : node;
    };
    const QJsonObject board = withChildren(
        withBox(figmaNode("1:1", "FRAME"), 0, 0, 1000, 500),
        {screen("1:2", "01.png", 10), screen("1:3", "02.png", 120),
         withChildren(figmaNode("1:4", "GROUP"), {screen("1:5", "02.png", 230)}),  // later duplicate wins
         screen("1:6", "03.png", std::nullopt),                                 // no box: not on the board
         screen("1:7", "01.png", std::nullopt),                                 // no box: earlier entry stays
         withBox(figmaNode("1:8", "TEXT"), 5, 5, 20, 10)});                     // boxed, no plug-in data

    // The board node is passed directly, with the id of the page it is taken to lie on.
    const std::optional<FigmaBoardGeometry> g = FigmaBoardIndex::geometry(decodeNode(board), "0:1");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->rootId, "1:1");
    EXPECT_EQ(g->pageId, "0:1");
    EXPECT_EQ(g->rootBox, (FigmaNode::Box{0, 0, 1000, 500}));
    // 01.png keeps 1:2's box because the later 1:7 has none, 02.png takes 1:5's box at x 230 over
    // 1:3's at 120, and 03.png has no box and so no entry.
    const std::map<QString, FigmaNode::Box> screens = {{"01.png", {10, 10, 100, 200}}, {"02.png", {230, 10, 100, 200}}};
    EXPECT_EQ(g->screenBoxes, screens);
    std::vector<QString> nodeIds;
    for (const auto& [id, box] : g->nodeBoxes)
        nodeIds.push_back(id);
    // Every boxed node is listed, the TEXT node without plug-in data included, while the unboxed
    // GROUP 1:4 and screens 1:6 and 1:7 are not.
    EXPECT_EQ(nodeIds, (std::vector<QString>{"1:1", "1:2", "1:3", "1:5", "1:8"}));

    // A board without a box of its own has no geometry, however well its screens are measured.
    QJsonObject unboxed = board;
    unboxed.remove("absoluteBoundingBox");
    EXPECT_FALSE(FigmaBoardIndex::geometry(decodeNode(unboxed), "0:1"));
}

TEST(FigmaBoardIndex, DeepTreesAreWalkedWithoutRecursion)
{
    // A chain far deeper than a small stack could recurse through.
    constexpr int depth = 50000;
    FigmaNode chain;
    chain.id = QStringLiteral("leaf");
    chain.absoluteBoundingBox = FigmaNode::Box{1, 2, 3, 4};
    // The leaf is the only node carrying flow data and a screen file.
    chain.sharedPluginData = FigmaNode::PluginData{{"zembra", {{"flowId", "DEEP"}, {"file", "01.png"}}}};
    // Wraps from the bottom up, so the last wrap, id "1", is outermost: document, "1", "2", and so
    // on to "50000", then the leaf.
    for (int i = depth; i > 0; --i) {
        FigmaNode parent;
        parent.id = QString::number(i);
        parent.absoluteBoundingBox = FigmaNode::Box{0, 0, 10, 10};
        parent.children = std::vector<FigmaNode>{};
        parent.children->push_back(std::move(chain));
        chain = std::move(parent);
    }
    FigmaNode document;
    document.id = QStringLiteral("doc");
    document.children = std::vector<FigmaNode>{};
    document.children->push_back(std::move(chain));

    QString rootId;
    std::optional<QString> page;
    std::optional<FigmaBoardGeometry> geometry;
    // The walks run on a worker thread so that its 256 KiB stack, set before start, bounds how
    // deep any recursion could go.
    QThread* worker = QThread::create([&] {
        const FigmaNode* root = FigmaBoardIndex::findRoot(document, "DEEP");
        rootId = root ? root->id : QString();
        // Node "1" is the document's direct child, so it is the leaf's page.
        page = FigmaBoardIndex::pageId("leaf", document);
        // Geometry starts at node "1", so nodeBoxes holds its 50000 levels plus the leaf: depth +
        // 1.
        geometry = FigmaBoardIndex::geometry(document.children->front(), "1");
    });
    worker->setStackSize(256 * 1024);
    worker->start();
    // Waits up to 60 s; a timeout fails the test before the results are read.
    ASSERT_TRUE(worker->wait(60000));
    delete worker;

    EXPECT_EQ(rootId, "leaf");
    EXPECT_EQ(page, QStringLiteral("1"));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->nodeBoxes.size(), static_cast<size_t>(depth + 1));
    EXPECT_EQ(geometry->screenBoxes.at("01.png"), (FigmaNode::Box{1, 2, 3, 4}));

    // Take the chain apart level by level; the nested destructors would recurse.
    std::optional<std::vector<FigmaNode>> level = std::move(document.children);
    while (level && !level->empty()) {
        // Moving the children out first leaves the node being released with an empty child list,
        // so each assignment frees one level only.
        std::optional<std::vector<FigmaNode>> next = std::move(level->front().children);
        level = std::move(next);
    }
}
