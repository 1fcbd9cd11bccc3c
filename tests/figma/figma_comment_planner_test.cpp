/*
 * Tests FigmaCommentPlanner, which turns each screen's pins, pending comment deletions and the
 * comments Figma still has into an ordered list of operations plus skipped pins, against the fixed
 * board from board(). It also checks the pin signature stored with each post and
 * FigmaPublishableWork::count. pin() builds ScreenComments, postOn01 computes the post expected
 * for a pin on 01.png, and PrintTo makes gtest print operations readably.
 */
#include "figma/figma_comment_planner.h"
#include "figma/figma_publishable_work.h"

#include <gtest/gtest.h>

namespace zembra {
// Found by gtest through argument-dependent lookup in zembra; the kinds array must follow the
// order of Op::Kind's enumerators.
void PrintTo(const FigmaCommentOp& op, std::ostream* os)
{
    const char* kinds[] = {"delete", "post", "removeLocal"};
    *os << kinds[static_cast<int>(op.kind)] << "(" << op.figmaId.toStdString() << " " << op.filename.toStdString()
        << " " << op.commentId.toStdString() << (op.replacesPin ? " replaces" : "") << " \"" << op.signature.toStdString()
        << "\" @" << op.frameOffset.x << "," << op.frameOffset.y << ")";
}
}  // namespace zembra

using namespace zembra;

namespace {

using Op = FigmaCommentOp;

FigmaBoardGeometry board()
{
    FigmaBoardGeometry g;
    g.rootId = "1:1";
    g.pageId = "0:1";
    // Root 1:1 starts at (80, 80) on page 0:1; only 01.png and 02.png have boxes, so a pin on any
    // other screen is off the board.
    g.rootBox = {80, 80, 920, 900};
    g.screenBoxes = {{"01.png", {100, 140, 400, 800}}, {"02.png", {540, 140, 400, 800}}};
    return g;
}

ScreenComment pin(const QString& id, double x, double y, const QString& text,
                  std::optional<QString> postedId = std::nullopt, std::optional<QString> postedSignature = std::nullopt)
{
    ScreenComment c;
    c.id = id;
    c.x = x;
    c.y = y;
    c.text = text;
    c.postedId = std::move(postedId);
    c.postedSignature = std::move(postedSignature);
    return c;
}

// The post of `p` on 01.png of board(): the point relative to the board, and the canvas point on the page.
Op postOn01(const ScreenComment& p)
{
    // Example: a pin at (0.5, 0.25) lands at (300, 340) on the page and at (220, 260) from the
    // root's corner.
    const double ax = 100 + 400 * p.x;
    const double ay = 140 + 800 * p.y;
    return Op::post("01.png", p.id, p.text, p.signature(), FigmaClientMeta::frameOffset("1:1", ax - 80, ay - 80),
                    FigmaClientMeta::frameOffset("0:1", ax, ay));
}

struct DecisionCase {
    const char* label;
    QString screen;
    ScreenComment pin;
    FigmaCommentPlanner::Existing existing;
    std::vector<Op> ops;
    std::vector<SkippedPin> skipped;
};

}  // namespace

TEST(FigmaCommentPlanner, DecisionTable)
{
    const ScreenComment fresh = pin("P", 0.5, 0.25, "Tap here");
    const QString current = fresh.signature();
    const ScreenComment posted = pin("P", 0.5, 0.25, "Tap here", "C1", current);
    const ScreenComment moved = pin("P", 0.75, 0.25, "Tap here", "C1", current);
    const ScreenComment unsigned_ = pin("P", 0.5, 0.25, "Tap here", "C1", std::nullopt);
    const std::optional<QString> none;
    const SkippedPin offBoard{"P", "09.png", "screen not on the board"};

    // Existing maps each Figma comment id still present to the node it is attached to, none if
    // unattached. A posted pin whose id is absent is only removed locally, even if edited or off
    // the board; one whose signature differs or is missing, or whose comment sits on a node other
    // than the root or the page, is deleted and reposted. A screen off the board skips any post or
    // repost, but not a local removal or an up-to-date pin.
    const std::vector<DecisionCase> cases = {
        {"never posted: post", "01.png", fresh, {}, {postOn01(fresh)}, {}},
        {"never posted, screen off the board: skipped", "09.png", fresh, {}, {}, {offBoard}},
        {"posted, comment gone from Figma: remove locally", "01.png", posted, {{"C9", none}},
         {Op::removeLocal("01.png", "P")}, {}},
        {"posted and edited, comment gone: removed, not reposted", "01.png", moved, {},
         {Op::removeLocal("01.png", "P")}, {}},
        {"posted, comment gone, screen off the board: still removed", "09.png", posted, {},
         {Op::removeLocal("09.png", "P")}, {}},
        {"moved since posting: delete the old, post the new", "01.png", moved, {{"C1", QString("1:1")}},
         {Op::deleteReplaced("C1", "01.png", "P"), postOn01(moved)}, {}},
        {"posted without a signature: replaced", "01.png", unsigned_, {{"C1", QString("1:1")}},
         {Op::deleteReplaced("C1", "01.png", "P"), postOn01(unsigned_)}, {}},
        {"unchanged but attached to no node: replaced", "01.png", posted, {{"C1", none}},
         {Op::deleteReplaced("C1", "01.png", "P"), postOn01(posted)}, {}},
        {"unchanged on the board root: nothing", "01.png", posted, {{"C1", QString("1:1")}}, {}, {}},
        {"unchanged on the page (fallback placement): nothing", "01.png", posted, {{"C1", QString("0:1")}}, {}, {}},
        {"unchanged on another node: replaced", "01.png", posted, {{"C1", QString("5:5")}},
         {Op::deleteReplaced("C1", "01.png", "P"), postOn01(posted)}, {}},
        {"moved on a screen off the board: skipped, old comment kept", "09.png", moved, {{"C1", QString("1:1")}}, {},
         {offBoard}},
        {"up to date on a screen off the board: nothing, not skipped", "09.png", posted, {{"C1", QString("1:1")}}, {},
         {}},
    };
    for (const DecisionCase& c : cases) {
        SCOPED_TRACE(c.label);
        // One screen with one pin and no pending deletes.
        const FigmaCommentPlan plan = FigmaCommentPlanner::plan({{c.screen, {c.pin}}}, {}, c.existing, board());
        EXPECT_EQ(plan.ops, c.ops);
        EXPECT_EQ(plan.skipped, c.skipped);
    }
}

TEST(FigmaCommentPlanner, OpsRunRemovalsThenDeletionsThenPosts)
{
    const ScreenComment a = pin("A", 0, 0, "a");                                          // new
    const ScreenComment b = pin("B", 0.1, 0.1, "b", "CB", "stale");                      // replaced
    // Its signature is current, but its comment id GONE is absent from existing, so it is only
    // removed locally.
    const ScreenComment c = pin("C", 0.2, 0.2, "c", "GONE", pin("C", 0.2, 0.2, "c").signature());  // removed
    const ScreenComment d = pin("D", 1, 1, "d", "CD", "stale");                          // replaced, second screen
    const ScreenComment e = pin("E", 0.3, 0.3, "e");                                      // skipped
    const std::vector<FigmaCommentPlanner::Screen> screens = {
        {"01.png", {a, b, c}}, {"03.png", {e}}, {"02.png", {d}}, {"04.png", {}}};
    const FigmaCommentPlanner::Existing existing = {{"CB", QString("1:1")}, {"CD", QString("1:1")}};

    const FigmaCommentPlan plan = FigmaCommentPlanner::plan(screens, {"P1", "P2"}, existing, board());

    std::vector<std::pair<Op::Kind, QString>> order;
    for (const Op& op : plan.ops)
        order.emplace_back(op.kind, op.kind == Op::Kind::deleteComment ? op.figmaId : op.commentId);
    // Local removals come first, then pending deletes in the order given, then deletions of
    // replaced comments, then posts.
    const std::vector<std::pair<Op::Kind, QString>> expected = {
        {Op::Kind::removeLocal, "C"},    {Op::Kind::deleteComment, "P1"}, {Op::Kind::deleteComment, "P2"},
        {Op::Kind::deleteComment, "CB"}, {Op::Kind::deleteComment, "CD"}, {Op::Kind::post, "A"},
        {Op::Kind::post, "B"},           {Op::Kind::post, "D"},
    };
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(plan.ops[1].replacesPin);  // pending ids belong to no pin
    EXPECT_EQ(plan.skipped, (std::vector<SkippedPin>{{"E", "03.png", "screen not on the board"}}));
    // The second screen's pin is placed by its own box.
    EXPECT_EQ(plan.ops.back().absolute, FigmaClientMeta::frameOffset("0:1", 540 + 400, 140 + 800));
    EXPECT_EQ(plan.ops.back().frameOffset, FigmaClientMeta::frameOffset("1:1", 540 + 400 - 80, 140 + 800 - 80));

    const FigmaCommentPlan onlyPending = FigmaCommentPlanner::plan({}, {"X", "Y"}, {}, board());
    EXPECT_EQ(onlyPending.ops, (std::vector<Op>{Op::deleteComment("X"), Op::deleteComment("Y")}));
    // With nothing to do the plan is empty: no ops and no skipped pins.
    EXPECT_EQ(FigmaCommentPlanner::plan({}, {}, {}, board()), FigmaCommentPlan{});
}

TEST(FigmaCommentPlanner, SignatureUsesTheShortestRoundTripNumbers)
{
    // The form is x,y|text with the shortest text that reads back to the same double: whole
    // numbers keep .0, tiny ones take an exponent, and the text is kept as is, separators
    // included.
    EXPECT_EQ(pin("P", 0, 1, "Hi").signature(), "0.0,1.0|Hi");
    EXPECT_EQ(pin("P", 0.5, 0.00005, "").signature(), "0.5,5e-05|");
    EXPECT_EQ(pin("P", 0.1 + 0.2, 0.0001, " a|b,c ").signature(), "0.30000000000000004,0.0001| a|b,c ");
    // The post carries the signature to record.
    const ScreenComment p = pin("P", 0.5, 0.00005, "");
    const FigmaCommentPlan plan = FigmaCommentPlanner::plan({{"01.png", {p}}}, {}, {}, board());
    ASSERT_EQ(plan.ops.size(), 1u);
    EXPECT_EQ(plan.ops[0].signature, "0.5,5e-05|");
}

TEST(FigmaPublishableWork, CountsUnpostedChangedPinsAndPendingDeletes)
{
    FlowMeta meta;
    ScreenRef first;
    first.filename = "01.png";
    first.comments = std::vector<ScreenComment>{
        pin("A", 0.1, 0.1, "new"),
        pin("B", 0.2, 0.2, "new too"),
        pin("C", 0.3, 0.3, "moved", "C1", pin("C", 0.4, 0.3, "moved").signature()),
    };
    ScreenRef second;
    second.filename = "02.png";
    second.comments = std::vector<ScreenComment>{pin("D", 0.5, 0.5, "same", "D1", pin("D", 0.5, 0.5, "same").signature())};
    ScreenRef bare;
    bare.filename = "03.png";
    meta.screens = {first, second, bare};
    meta.figmaPendingDeletes = std::vector<QString>{"X", "Y", "Z"};
    // Six: A and B were never posted, C moved from 0.4 to 0.3 since posting, D is unchanged, and
    // three deletes are pending.
    EXPECT_EQ(FigmaPublishableWork::count(meta), 6);

    meta.figmaPendingDeletes.reset();
    (*meta.screens[0].comments)[2].postedSignature.reset();  // posted without a signature counts
    // With the pending list gone, A, B and the now unsigned C remain: three.
    EXPECT_EQ(FigmaPublishableWork::count(meta), 3);
    EXPECT_EQ(FigmaPublishableWork::count(FlowMeta{}), 0);
}
