/*
 * Tests FigmaNodeReader::readFile, which turns the raw bytes of a Figma file answer into a
 * FigmaNode tree or throws JsonError. Random trees are built together with the FigmaNode they must
 * read as, checking that each kept member lands in its field and that unknown members, nulls and
 * sibling tables are passed over. Fixed inputs cover repeated members, string escapes and UTF-8, a
 * list of malformed texts, and the nesting limit. Failures are told apart by JsonError::Kind:
 * syntax for broken or over-deep JSON, notAnObject for well-formed JSON of another shape.
 */
#include "figma/figma_node_reader.h"
#include "json/json_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace zembra;

namespace {

// Wraps a document node in a whole file answer. The name, lastModified and a components table of
// mixed values sit beside document, outside the returned node, so every random round also checks
// that the reader skips them.
QByteArray fileAnswer(const QJsonObject& document)
{
    return QJsonDocument(QJsonObject{{"name", "File"}, {"lastModified", "2024-05-01T00:00:00Z"}, {"document", document},
                                     {"components", QJsonObject{{"a", QJsonArray{1, true, QJsonValue::Null, "x"}}}}})
        .toJson();
}

// A random tree with every kind of member the reader meets, and members it must pass over;
// `expected` is what the reader must make of it.
QJsonObject randomNode(QRandomGenerator& rng, int depth, int& next, FigmaNode& expected)
{
    // Ids are depth:counter with next shared by reference through the recursion, so no two nodes
    // in one tree share an id.
    expected.id = QStringLiteral("%1:%2").arg(depth).arg(next++);
    QJsonObject node{{"id", expected.id}};
    // The name is absent, a string of quotes, backslash, slash, newline and characters outside the
    // BMP, or null; null leaves expected.name empty just as absence does.
    if (rng.bounded(2)) {
        if (rng.bounded(2)) {
            expected.name = QStringLiteral("Écran \"%1\" \\ / \n ☃ 😀").arg(next);
            node["name"] = *expected.name;
        } else {
            node["name"] = QJsonValue::Null;
        }
    }
    if (rng.bounded(2)) {
        expected.type = "FRAME";
        node["type"] = "FRAME";
    }
    // The box is null (expected stays empty), a full object, or absent. The object holds extreme
    // values and a rotation member the node doesn't keep.
    switch (rng.bounded(3)) {
    case 0: node["absoluteBoundingBox"] = QJsonValue::Null; break;
    case 1:
        // generateDouble lies in [0, 1), so x falls in [-5000, 5000); for example, 0.25 gives
        // -2500.
        expected.absoluteBoundingBox = FigmaNode::Box{rng.generateDouble() * 1e4 - 5e3, -0.5, 1e-7, 12345678901.0};
        node["absoluteBoundingBox"] = QJsonObject{{"x", expected.absoluteBoundingBox->x}, {"y", -0.5}, {"width", 1e-7},
                                                  {"height", 12345678901.0}, {"rotation", 0}};
        break;
    default: break;
    }
    // About one node in three carries plugin data. The empty other namespace must read as an empty
    // map, not vanish.
    if (rng.bounded(3) == 0) {
        const QString file = QStringLiteral("%1.png").arg(next);
        expected.sharedPluginData = FigmaNode::PluginData{{"zembra", {{"file", file}}}, {"other", {}}};
        node["sharedPluginData"] = QJsonObject{{"zembra", QJsonObject{{"file", file}}}, {"other", QJsonObject{}}};
    }
    // fills is never part of expected, so the reader must skip it whole, including its non-object
    // false element.
    node["fills"] = QJsonArray{QJsonObject{{"blendMode", "NORMAL"}, {"color", QJsonObject{{"r", 0.1}, {"a", 1}}}}, false};
    // Nodes at depths 0 to 3 always get a children array, possibly empty, and expected.children is
    // set even then, so an empty array reads as an empty list rather than absent. At depth 4
    // children is absent or null, and both read as absent.
    if (depth < 4) {
        QJsonArray children;
        expected.children.emplace();
        const int n = static_cast<int>(rng.bounded(4));
        for (int i = 0; i < n; ++i)
            children.append(randomNode(rng, depth + 1, next, expected.children->emplace_back()));
        node["children"] = children;
    } else if (rng.bounded(2)) {
        node["children"] = QJsonValue::Null;
    }
    return node;
}

// Each level adds two containers, an object and its one-element children array, around leaf; the
// loops close exactly as many as they open.
QByteArray chain(int depth, const QByteArray& leaf = R"({"id":"leaf"})")
{
    QByteArray out = R"({"document":)";
    for (int i = 0; i < depth; ++i)
        out += R"({"id":"n","children":[)";
    out += leaf;
    for (int i = 0; i < depth; ++i)
        out += "]}";
    return out + "}";
}

}  // namespace

TEST(FigmaNodeReader, ReadsEveryMemberOfRandomTrees)
{
    // A fixed seed makes every run build the same trees, so a failure repeats.
    QRandomGenerator rng(20240501);
    for (int round = 0; round < 20; ++round) {
        // next restarts each round, so ids are numbered from zero in every tree.
        int next = 0;
        FigmaNode expected;
        const QByteArray data = fileAnswer(randomNode(rng, 0, next, expected));
        SCOPED_TRACE(round);
        EXPECT_EQ(FigmaNodeReader::readFile(data), expected);
    }
    // Repeated members: the last one stands, as a later write wins.
    const FigmaNode repeated = FigmaNodeReader::readFile(
        R"({"document":{"id":"1","name":"a","children":[{"id":"x"}],"name":null,"id":"2","children":[{"id":"3"}],)"
        R"("sharedPluginData":{"z":{"k":"old"},"z":{"k":"new"}}}})");
    EXPECT_EQ(repeated.id, "2");
    // A later null name clears the earlier "a" rather than being ignored.
    EXPECT_EQ(repeated.name, std::nullopt);
    ASSERT_TRUE(repeated.children);
    // The later children array replaces the earlier one instead of being merged, so only node 3 is
    // left.
    ASSERT_EQ(repeated.children->size(), 1u);
    EXPECT_EQ(repeated.children->front().id, "3");
    // The two z namespaces don't merge; the later map replaces the earlier one.
    EXPECT_EQ(repeated.sharedPluginData, (FigmaNode::PluginData{{"z", {{"k", "new"}}}}));
}

TEST(FigmaNodeReader, DecodesEscapesAndUtf8)
{
    const FigmaNode node = FigmaNodeReader::readFile(
        "\xEF\xBB\xBF" R"( {"document": {"id":"a\u00e9\ud83d\ude00","name":"\"q\" \\ \/ \b\f\n\r\t","type":"Caf)"
        "\xC3\xA9" R"("} } )");
    EXPECT_EQ(node.id, QString::fromUtf8("aé😀"));
    EXPECT_EQ(node.name, QStringLiteral("\"q\" \\ / \b\f\n\r\t"));
    EXPECT_EQ(node.type, QString::fromUtf8("Café"));
}

TEST(FigmaNodeReader, MalformedJsonIsASyntaxError)
{
    // Each entry is broken in one way: cut short, trailing text or commas, a missing colon or
    // comma, bad escapes, a raw tab inside a string, invalid UTF-8, or a number form JSON forbids.
    // The number forms are a leading zero, a bare sign, no digits after the point or exponent, and
    // a plus sign; 1e400 is beyond a double's range, and tru is a misspelt literal.
    const std::vector<QByteArray> bad = {
        "",
        "   ",
        "{",
        R"({"document":{"id":"1"})",
        R"({"document":{"id":"1"}} x)",
        R"({"document":{"id":"1",}})",
        R"({"document":{"id":"1"},})",
        R"({"document" {"id":"1"}})",
        R"({"document":{"id":"1" "name":"x"}})",
        R"({"document":{"id":"\x"}})",
        R"({"document":{"id":"\u12"}})",
        R"({"document":{"id":"1)",
        "{\"document\":{\"id\":\"a\tb\"}}",
        "{\"document\":{\"id\":\"\xC0\xAF\"}}",       // overlong
        "{\"document\":{\"id\":\"\xED\xA0\x80\"}}",   // an encoded surrogate
        "{\"document\":{\"id\":\"\xF4\x90\x80\x80\"}}",  // above U+10FFFF
        "{\"document\":{\"id\":\"\xE2\x82\"}}",       // cut short
        R"({"document":{"id":"1","v":01}})",
        R"({"document":{"id":"1","v":1.}})",
        R"({"document":{"id":"1","v":-}})",
        R"({"document":{"id":"1","v":1e}})",
        R"({"document":{"id":"1","v":+1}})",
        R"({"document":{"id":"1","v":1e400}})",
        R"({"document":{"id":"1","v":tru}})",
        R"({"document":{"id":"1","v":[1,]}})",
        R"({"document":{"id":"1","v":{"a":1,}}})",
        R"({"document":{"id":"1","children":[{"id":"2"},]}})",
        R"({"document":{"id":"1","children":[{"id":"2"} {"id":"3"}]}})",
        R"({"document":{"id":"1","absoluteBoundingBox":{"x":1 "y":2}}})",
        R"({"document":{"id":"1","children":[)",
    };
    for (const QByteArray& data : bad) {
        SCOPED_TRACE(data.toStdString());
        // A read that returns is itself a failure. An exception other than JsonError escapes the
        // try block, and gtest fails the test on it.
        try {
            FigmaNodeReader::readFile(data);
            ADD_FAILURE() << "read";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.kind(), JsonError::Kind::syntax) << e.text().toStdString();
        }
    }
    // Sound JSON of another shape is the wrong answer, not a syntax error.
    for (const QByteArray& data : {QByteArray(R"("document")"), QByteArray("[1]")}) {
        try {
            FigmaNodeReader::readFile(data);
            ADD_FAILURE() << "read " << data.toStdString();
        } catch (const JsonError& e) {
            EXPECT_EQ(e.kind(), JsonError::Kind::notAnObject) << data.toStdString();
        }
    }
}

TEST(FigmaNodeReader, NestingIsBoundedLikeTheDocumentRoute)
{
    // 500 nodes deep: 1,001 nested containers, within the limit.
    const FigmaNode deep = FigmaNodeReader::readFile(chain(500));
    // Follows the first child down until a node has no children list; the leaf has none, so the
    // count equals the levels chain() built.
    int depth = 0;
    for (const FigmaNode* n = &deep; n->children; n = &n->children->front())
        ++depth;
    EXPECT_EQ(depth, 500);

    // Beyond it, and far beyond it, the answer is refused rather than built (or recursed through).
    for (const int nodes : {600, 200000}) {
        try {
            FigmaNodeReader::readFile(chain(nodes));
            ADD_FAILURE() << "read " << nodes;
        } catch (const JsonError& e) {
            EXPECT_EQ(e.kind(), JsonError::Kind::syntax);
            // The message names the cause, which tells the nesting limit apart from the other
            // syntax errors.
            EXPECT_TRUE(e.text().contains("too deeply nested")) << e.text().toStdString();
        }
    }
    // Deep values under members the reader passes over are bounded too.
    const QByteArray deepValue = R"({"document":{"id":"1","extra":)" + QByteArray(1100, '[') + QByteArray(1100, ']') + "}}";
    // 1,100 nested arrays under a member the reader never keeps exceed the limit, while 1,000 in
    // the next check stay within it, so the limit lies between the two.
    EXPECT_THROW(FigmaNodeReader::readFile(deepValue), JsonError);
    const QByteArray fine = R"({"document":{"id":"1","extra":)" + QByteArray(1000, '[') + QByteArray(1000, ']') + "}}";
    EXPECT_EQ(FigmaNodeReader::readFile(fine).id, "1");
}
