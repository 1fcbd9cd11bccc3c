/*
 * Checks FigmaThreadAssembler::assemble. It takes flat comment records, a board geometry and a set
 * of local pin ids, and returns threads grouped by screen file name, plus a count of roots that
 * land on no screen. A root's canvas point is its offset, moved by its node's box origin unless
 * the node is the page or absent. That point becomes a fraction of the screen box it falls in.
 * Replies join their root by parent id, sorted by creation time. Roots named as local pins gather
 * under the empty key with no point.
 */
#include "figma/figma_thread_assembler.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace zembra;

namespace {

// Board shared by every test. Boxes are x, y, width, height on the canvas, so 01.png spans x
// 400–600 and y 200–600. The last two screens have zero width or height and can never hold a
// point. Only the root node and node 5:5 have known boxes.
FigmaBoardGeometry board()
{
    FigmaBoardGeometry g;
    g.rootId = "1:1";
    g.pageId = "0:1";
    g.rootBox = {0, 0, 2000, 1000};
    g.screenBoxes = {{"00.png", {100, 50, 100, 100}},
                     {"01.png", {400, 200, 200, 400}},
                     {"02.png", {700, 200, 200, 400}},
                     {"narrow.png", {1000, 200, 0, 400}},
                     {"flat.png", {1100, 200, 200, 0}}};
    g.nodeBoxes = {{"1:1", {0, 0, 2000, 1000}}, {"5:5", {100, 50, 100, 100}}};
    return g;
}

// Builds a root record with a fixed author and creation time. The message is "message " plus the
// id, so tests can tell threads apart.
FigmaCommentRef comment(const QString& id, std::optional<QString> nodeId, std::optional<double> x,
                        std::optional<double> y)
{
    FigmaCommentRef c;
    c.id = id;
    c.nodeId = std::move(nodeId);
    c.offsetX = x;
    c.offsetY = y;
    c.message = "message " + id;
    c.authorHandle = "Ana";
    c.authorId = "77";
    c.authorImgURL = "https://example.com/ana.png";
    c.createdAt = Date{1000};
    return c;
}

// Builds a reply at node 9:9, which is off the board. The next test still finds such replies in
// their root's thread and not counted elsewhere, so a reply's placement plays no part.
FigmaCommentRef replyTo(const QString& parent, const QString& id, double createdAt)
{
    FigmaCommentRef r = comment(id, "9:9", 1, 1);
    r.parentId = parent;
    r.createdAt = Date{createdAt};
    return r;
}

}  // namespace

TEST(FigmaThreadAssembler, PlacesRootsOnScreensByTheirCanvasPoint)
{
    // Each case gives one root. A null screen means the root must be counted in commentsElsewhere
    // instead of placed. x and y are the expected fractions: the point (500, 300) in 01.png gives
    // (500 − 400) / 200 = 0.5 and (300 − 200) / 400 = 0.25.
    struct Case {
        const char* label;
        FigmaCommentRef root;
        std::optional<QString> screen;  // absent: counted elsewhere
        double x = 0, y = 0;
    };
    const std::optional<double> none;
    // The node case adds node 5:5's origin, giving (100 + 10, 50 + 20) = (110, 70), which is (0.1,
    // 0.2) inside 00.png. Box edges count as inside on all four sides, but 0.001 past the right or
    // bottom edge is outside. A missing x or y leaves the root unplaced.
    const std::vector<Case> cases = {
        {"anchored to the page", comment("c", "0:1", 500, 300), "01.png", 0.5, 0.25},
        {"no node: offsets are absolute", comment("c", std::nullopt, 500, 300), "01.png", 0.5, 0.25},
        {"relative to a board node", comment("c", "5:5", 10, 20), "00.png", 0.1, 0.2},
        {"a node outside the board", comment("c", "8:8", 10, 20), std::nullopt},
        {"top left corner is inside", comment("c", "0:1", 400, 200), "01.png", 0.0, 0.0},
        {"right and bottom edges are inside", comment("c", "0:1", 600, 600), "01.png", 1.0, 1.0},
        {"just right of a box", comment("c", "0:1", 600.001, 300), std::nullopt},
        {"just below a box", comment("c", "0:1", 500, 600.001), std::nullopt},
        {"missing y", comment("c", "0:1", 500, none), std::nullopt},
        {"missing x", comment("c", std::nullopt, none, 300), std::nullopt},
        {"on a box of zero width", comment("c", "0:1", 1000, 300), std::nullopt},
        {"on a box of zero height", comment("c", "0:1", 1150, 200), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const FigmaThreadAssembly a = FigmaThreadAssembler::assemble({c.root}, board(), {});
        if (!c.screen) {
            EXPECT_TRUE(a.threadsByScreen.empty());
            EXPECT_EQ(a.commentsElsewhere, 1);
            continue;
        }
        EXPECT_EQ(a.commentsElsewhere, 0);
        ASSERT_EQ(a.threadsByScreen.size(), 1u);
        const auto& [screen, threads] = *a.threadsByScreen.begin();
        EXPECT_EQ(screen, *c.screen);
        ASSERT_EQ(threads.size(), 1u);
        // value_or(NAN) makes a missing coordinate fail the comparison instead of throwing.
        EXPECT_DOUBLE_EQ(threads[0].x.value_or(NAN), c.x);
        EXPECT_DOUBLE_EQ(threads[0].y.value_or(NAN), c.y);
    }
}

TEST(FigmaThreadAssembler, ThreadsOfLocalPinsGoUnderTheEmptyKeyWithoutAPoint)
{
    const std::vector<FigmaCommentRef> refs = {
        comment("mine-nowhere", std::nullopt, std::nullopt, std::nullopt),
        comment("foreign", "0:1", 500, 300),
        comment("mine-on-screen", "0:1", 450, 250),
        comment("mine-off-board", "8:8", 1, 1),
    };
    // The third argument lists local pin ids. Those roots go under the empty key whatever their
    // placement, even off the board, and are not counted elsewhere. They keep input order and
    // carry no point, while "foreign" is placed normally.
    const FigmaThreadAssembly a =
        FigmaThreadAssembler::assemble(refs, board(), {"mine-nowhere", "mine-on-screen", "mine-off-board"});
    EXPECT_EQ(a.commentsElsewhere, 0);
    ASSERT_EQ(a.threadsByScreen.size(), 2u);
    const auto& mine = a.threadsByScreen.at(QString());
    ASSERT_EQ(mine.size(), 3u);
    EXPECT_EQ(mine[0].rootId, "mine-nowhere");
    EXPECT_EQ(mine[1].rootId, "mine-on-screen");
    EXPECT_EQ(mine[2].rootId, "mine-off-board");
    for (const FigmaThread& t : mine) {
        EXPECT_FALSE(t.x);
        EXPECT_FALSE(t.y);
    }
    EXPECT_EQ(a.threadsByScreen.at("01.png").front().rootId, "foreign");
}

TEST(FigmaThreadAssembler, BuildsThreadsWithRepliesOldestFirst)
{
    FigmaCommentRef root = comment("R", "0:1", 500, 300);
    root.resolvedAt = Date{2000};
    FigmaCommentRef second = comment("S", "0:1", 550, 350);
    FigmaCommentRef resolvedReply = replyTo("S", "s1", 5);
    resolvedReply.resolvedAt = Date{6};
    // The input is shuffled: replies come before their root, one reply names a parent that does
    // not exist, and one answers another reply. Both of those are dropped, since only replies
    // whose parent is a root join a thread.
    const std::vector<FigmaCommentRef> refs = {
        replyTo("R", "r-10:02", 1020), root, replyTo("R", "r-10:01-a", 1010), replyTo("missing", "orphan", 1),
        replyTo("R", "r-10:01-b", 1010), replyTo("r-10:02", "reply-to-reply", 1), second, resolvedReply,
    };

    const FigmaThreadAssembly a = FigmaThreadAssembler::assemble(refs, board(), {});

    // Threads on one screen keep the input order of their roots, R before S.
    EXPECT_EQ(a.commentsElsewhere, 0);  // dropped replies are not counted
    const std::vector<FigmaThread>& threads = a.threadsByScreen.at("01.png");
    ASSERT_EQ(threads.size(), 2u);
    const FigmaThread& t = threads[0];
    EXPECT_EQ(t.rootId, "R");
    EXPECT_EQ(t.text, "message R");
    EXPECT_EQ(t.authorHandle, "Ana");
    EXPECT_EQ(t.authorId, "77");
    EXPECT_EQ(t.authorImgURL, QStringLiteral("https://example.com/ana.png"));
    EXPECT_EQ(t.createdAt, Date{1000});
    // root.resolvedAt is set, so the thread counts as resolved.
    EXPECT_TRUE(t.resolved);
    std::vector<QString> order;
    for (const FigmaReply& r : t.replies)
        order.push_back(r.id);
    // Replies are ordered oldest first. The two at 1010 keep their input order, a before b, and
    // the one at 1020 comes last.
    EXPECT_EQ(order, (std::vector<QString>{"r-10:01-a", "r-10:01-b", "r-10:02"}));
    // The reply's fields compare in the order id, message, author handle, picture URL, author id,
    // creation time.
    EXPECT_EQ(t.replies[0], (FigmaReply{"r-10:01-a", "message r-10:01-a", "Ana", QStringLiteral("https://example.com/ana.png"),
                                        "77", Date{1010}}));

    EXPECT_EQ(threads[1].rootId, "S");
    EXPECT_FALSE(threads[1].resolved);  // a resolved reply does not resolve its thread
    EXPECT_EQ(threads[1].replies.size(), 1u);

    // Empty input gives an assembly equal to a default-built one: no screens and zero elsewhere.
    EXPECT_EQ(FigmaThreadAssembler::assemble({}, board(), {}), FigmaThreadAssembly{});
}
