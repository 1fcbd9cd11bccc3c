/*
 * Tests the drag engine of ScreenEditor through EditorFixture, which gives each case a fresh
 * editor showing a 200 × 400 still. A gesture is press, then moves, then release. The first move
 * past a small distance threshold fixes the drag mode for the rest of the gesture, and with it the
 * change of selection and any undo step. Later moves draw, move, resize, select or pan. A release
 * before the threshold is a click, which selects according to the tool. Changing the tool ends a
 * drag under way.
 */
#include "editor/drag_engine.h"

#include "editor/screen_editor.h"
#include "support/editor_fixture.h"

#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::EditorFixture;
using zembra::test::drag;
using zembra::test::expectNorm;
using zembra::test::zone;
using Tool = ScreenEditor::Tool;

// Every editor here shows a 200 × 400 still in a 200 × 400 area: a view point (x, y) is the
// picture point (x / 200, y / 400), and 7 points of snapping are 0.035 across and 0.0175 down.

namespace {

// Modifier shorthands for the case tables; Shift and Ctrl act differently in several cases below.
constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;

}  // namespace

TEST(DragEngine, TheFirstEventOfADragChoosesWhatItDoes)
{
    // Zones: a at (0.1, 0.1)–(0.3, 0.2), b at (0.5, 0.5)–(0.7, 0.6), c at (0.1, 0.7)–(0.3, 0.8);
    // a patch over a's bottom-right corner at (0.25, 0.15)–(0.45, 0.25). Points are given
    // unzoomed, where a spans (20, 40)–(60, 80).
    struct Case {
        const char* name;
        Tool tool;
        // Indices into ids below; the patch, index 3, lies above the zones.
        std::vector<int> selected;  // 0 a, 1 b, 2 c, 3 the patch
        QPointF press;
        Qt::KeyboardModifiers modifiers;
        DragMode mode;
        std::vector<int> selectionAfter;
    };
    // Unzoomed, (180, 380) is (0.9, 0.95), on no object. (140, 240) is b's bottom-right corner
    // handle (0.7, 0.6). (60, 80) is a's corner (0.3, 0.2), which the patch also covers, yet the
    // handle wins. (100, 200) is b's top-left corner, but with two selected no handles show. (50,
    // 60) is the patch's corner at (0.25, 0.15), inside a too, and the patch is moved.
    const Case cases[] = {
        {"pan tool pans anywhere", Tool::pan, {0}, {30, 50}, none, DragMode::pan, {0}},
        {"rectangle tool on empty picture draws and deselects", Tool::rect, {0, 1}, {180, 380}, none,
         DragMode::draw, {}},
        {"ellipse tool on a zone moves it", Tool::ellipse, {}, {30, 50}, none, DragMode::move, {0}},
        {"select tool on empty picture starts a marquee", Tool::select, {0}, {180, 380}, none, DragMode::marquee,
         {}},
        {"additive marquee keeps the selection", Tool::select, {0}, {180, 380}, shift, DragMode::marquee, {0}},
        {"a handle of the only selected zone resizes", Tool::rect, {1}, {140, 240}, none, DragMode::resize, {1}},
        {"handles win over the object beneath", Tool::select, {0}, {60, 80}, none, DragMode::resize, {0}},
        {"no handles with two selected: moves", Tool::select, {0, 1}, {100, 200}, none, DragMode::move, {0, 1}},
        {"unselected zone with others selected, plain: only it", Tool::select, {1, 2}, {30, 50}, none,
         DragMode::move, {0}},
        {"unselected zone with others selected, Shift: all", Tool::select, {1, 2}, {30, 50}, shift, DragMode::move,
         {0, 1, 2}},
        {"unselected zone with others selected, Ctrl: all", Tool::select, {1, 2}, {30, 50}, ctrl, DragMode::move,
         {0, 1, 2}},
        {"a selected zone stays selected with Shift", Tool::select, {0, 1}, {30, 50}, shift, DragMode::move, {0, 1}},
        {"patches lie above zones and have no handles", Tool::select, {3}, {50, 60}, none, DragMode::move, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f;
        auto e = f.loadedEditor();
        const std::vector<RedactShape> shapes{zone({0.1, 0.1, 0.2, 0.1}), zone({0.5, 0.5, 0.2, 0.1}),
                                              zone({0.1, 0.7, 0.2, 0.1})};
        EditorPatch patch;
        patch.rect = {0.25, 0.15, 0.2, 0.1};
        e->setShapes(shapes);
        e->setPatches({patch});
        const std::vector<QUuid> ids{shapes[0].id, shapes[1].id, shapes[2].id, patch.id};
        QSet<QUuid> selected;
        for (const int i : c.selected)
            selected.insert(ids[size_t(i)]);
        e->setSelection(selected);
        e->setMode(c.tool);
        // The case points stay unzoomed: they are turned into picture coordinates through the 200
        // × 400 rect, then back into view points through the zoomed image rect.
        e->setZoom(2);  // the pan tool needs room; every other case works the same zoomed
        const QPointF press = EditorGeometry::toView(EditorGeometry::toNorm(c.press, QRectF(0, 0, 200, 400)),
                                                     e->imageRect());

        e->drag().press(press);
        e->drag().move(press + QPointF(2, 3), c.modifiers);
        // An offset of (2, 3) is √13 ≈ 3.6 points, below the threshold; the next move to (4, 3) is
        // 5 points and starts the drag.
        EXPECT_EQ(e->drag().mode(), DragMode::none);  // 3.6 points: not yet a drag
        e->drag().move(press + QPointF(4, 3), c.modifiers);
        EXPECT_EQ(e->drag().mode(), c.mode);
        QSet<QUuid> expected;
        for (const int i : c.selectionAfter)
            expected.insert(ids[size_t(i)]);
        EXPECT_EQ(e->selection(), expected);
        // Only move and resize push their undo step when they start; drawing, marquee and pan have
        // pushed none by this point.
        const bool recordsUndo = c.mode == DragMode::move || c.mode == DragMode::resize;
        EXPECT_EQ(e->undoStack().size(), recordsUndo ? 1u : 0u);
        // Release always returns the engine to DragMode::none, whatever mode the gesture had.
        e->drag().release(press + QPointF(4, 3), c.modifiers);
        EXPECT_EQ(e->drag().mode(), DragMode::none);
    }
}

TEST(DragEngine, DrawingCommitsAZoneOnlyAboveTheMinimumSide)
{
    struct Case {
        const char* name;
        Tool tool;
        QPointF to;
        std::optional<RedactShape::Kind> added;
    };
    const Case cases[] = {
        {"rectangle", Tool::rect, {100, 200}, RedactShape::Kind::rect},
        {"ellipse", Tool::ellipse, {100, 200}, RedactShape::Kind::ellipse},
        // 0.003 of the picture: 0.6 points across, 1.2 down
        {"too narrow", Tool::rect, {20.6, 200}, std::nullopt},
        {"too flat", Tool::rect, {100, 41.2}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f;
        auto e = f.loadedEditor();
        e->setMode(c.tool);
        e->drag().press({20, 40});
        // The first move crosses the threshold, so a draft rectangle exists before the final point
        // is reached.
        e->drag().move({30, 60}, none);
        ASSERT_TRUE(e->draftRect());
        e->drag().move(c.to, none);
        e->drag().release(c.to, none);
        EXPECT_FALSE(e->draftRect());
        // A too-small drawing is dropped with no shape and no undo step.
        if (!c.added) {
            EXPECT_TRUE(e->shapes().empty());
            EXPECT_TRUE(e->undoStack().empty());
            continue;
        }
        ASSERT_EQ(e->shapes().size(), 1u);
        EXPECT_EQ(e->shapes()[0].kind, *c.added);
        // From (20, 40) to (100, 200) is (0.1, 0.1)–(0.5, 0.5) of the picture.
        expectNorm(e->shapes()[0].rect, {0.1, 0.1, 0.4, 0.4});
        EXPECT_EQ(e->selection(), QSet<QUuid>{e->shapes()[0].id});
        ASSERT_EQ(e->undoStack().size(), 1u);
        // The undo step holds the shapes as they were before the add: none.
        EXPECT_TRUE(e->undoStack()[0].shapes.empty());
    }
}

// The square is checked in view points because the picture is twice as tall as wide, so a square
// on screen is 0.5 × 0.25 of the picture.
TEST(DragEngine, CtrlDrawsASquareOnScreenEvenOnATallPicture)
{
    EditorFixture f;
    auto e = f.loadedEditor();
    drag(*e, {20, 40}, {60, 140}, ctrl);  // 40 × 100 points, squared to 100 × 100
    ASSERT_EQ(e->shapes().size(), 1u);
    const QRectF onScreen = EditorGeometry::toView(e->shapes()[0].rect, e->imageRect());
    EXPECT_NEAR(onScreen.width(), 100, 1e-9);
    EXPECT_NEAR(onScreen.height(), 100, 1e-9);
}

// Snapping works within 7 points, 0.035 across; the 0.01 gap here is well inside it.
TEST(DragEngine, MovingOneZoneSnapsToAnotherUnlessShiftIsHeld)
{
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        double expectedX;
    };
    // The other zone's left edge is at 0.5 (100 points); the moved zone's left edge lands at 0.49.
    const Case cases[] = {{"snaps", none, 0.5}, {"Shift moves freely", shift, 0.49}, {"Ctrl still snaps", ctrl, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f;
        auto e = f.loadedEditor();
        const RedactShape moving = zone({0.1, 0.1, 0.1, 0.05});
        const RedactShape other = zone({0.5, 0.6, 0.2, 0.2});
        e->setShapes({moving, other});
        e->setMode(Tool::select);
        // A move of 0.39 × 200 = 78 points carries the left edge from 0.1 to 0.49.
        drag(*e, {30, 50}, {30 + 0.39 * 200, 50}, c.modifiers);
        EXPECT_NEAR(e->objectRect(moving.id)->x, c.expectedX, 1e-9);
        EXPECT_NEAR(e->objectRect(moving.id)->y, 0.1, 1e-9);
    }
}

// With two selected, a lands 0.01 from the target's edge and stays at 0.29 without snapping. At
// the next move b would reach 1.1, so it stops at 0.7. a, at 0.6, is still inside and keeps the
// full offset, because each object is clamped on its own.
TEST(DragEngine, MovingSeveralNeverSnapsAndEachStopsAtTheEdge)
{
    EditorFixture f;
    auto e = f.loadedEditor();
    const RedactShape a = zone({0.1, 0.1, 0.1, 0.05});
    const RedactShape b = zone({0.6, 0.1, 0.3, 0.05});
    const RedactShape target = zone({0.3, 0.5, 0.2, 0.2});
    e->setShapes({a, b, target});
    e->setSelection({a.id, b.id});
    e->setMode(Tool::select);

    e->drag().press({30, 50});
    e->drag().move({30 + 0.19 * 200, 50}, none);  // a's left edge 0.29, 0.01 from the target's 0.3
    EXPECT_NEAR(e->objectRect(a.id)->x, 0.29, 1e-9);
    e->drag().move({30 + 0.5 * 200, 50}, none);  // pushed past the right edge
    EXPECT_NEAR(e->objectRect(a.id)->x, 0.6, 1e-9);
    EXPECT_NEAR(e->objectRect(b.id)->x, 0.7, 1e-9);  // 1 − its width
    // Offsets come from each object's rect at the press, not from the clamped positions, so the
    // return restores both exactly.
    e->drag().move({30, 50}, none);  // back where it began: both spread out again
    e->drag().release({30, 50}, none);
    EXPECT_EQ(*e->objectRect(a.id), a.rect);
    EXPECT_EQ(*e->objectRect(b.id), b.rect);
    // A move that ends where it began still leaves its one undo step.
    EXPECT_EQ(e->undoStack().size(), 1u);
}

TEST(DragEngine, ResizeMirrorsPastTheOppositeEdgeAndSnapsOnlyWithoutModifiers)
{
    EditorFixture f;
    auto e = f.loadedEditor();
    const RedactShape z = zone({0.2, 0.2, 0.2, 0.1});  // view (40, 80)–(80, 120)
    const RedactShape other = zone({0.7, 0.6, 0.1, 0.1});
    e->setShapes({z, other});
    e->setSelection({z.id});
    e->setMode(Tool::select);

    // tl dragged past br flips about the fixed corner.
    drag(*e, {40, 80}, {100, 160});
    expectNorm(*e->objectRect(z.id), {0.4, 0.3, 0.1, 0.1});

    // br near the other zone's left edge (0.7) and top (0.6): snaps without modifiers…
    e->setShapes({z, other});
    // The corner lands at (0.695, 0.605), within 0.035 and 0.0175 of the other zone's 0.7 and 0.6,
    // so it snaps to width 0.5 and height 0.4.
    drag(*e, {80, 120}, {0.695 * 200, 0.605 * 400});
    expectNorm(*e->objectRect(z.id), {0.2, 0.2, 0.5, 0.4});
    // …and not with Shift.
    e->setShapes({z, other});
    drag(*e, {80, 120}, {0.695 * 200, 0.605 * 400}, shift);
    expectNorm(*e->objectRect(z.id), {0.2, 0.2, 0.495, 0.405});
}

TEST(DragEngine, CtrlOnACornerKeepsTheZoneSquareFromTheOppositeCorner)
{
    EditorFixture f;
    auto e = f.loadedEditor();
    const RedactShape z = zone({0.2, 0.2, 0.2, 0.1});  // br at (80, 120), tl fixed at (40, 80)
    e->setShapes({z});
    e->setSelection({z.id});
    e->setMode(Tool::select);
    drag(*e, {80, 120}, {150, 130}, ctrl);  // 110 × 50 from tl, squared to 110 × 110
    const QRectF onScreen = EditorGeometry::toView(*e->objectRect(z.id), e->imageRect());
    EXPECT_NEAR(onScreen.left(), 40, 1e-9);
    EXPECT_NEAR(onScreen.top(), 80, 1e-9);
    EXPECT_NEAR(onScreen.width(), 110, 1e-9);
    EXPECT_NEAR(onScreen.height(), 110, 1e-9);

    // On an edge handle Ctrl neither squares nor snaps.
    e->setShapes({z});
    // (80, 100) is the middle of the right edge at (0.4, 0.25); dragging it to x 150 (0.75) gives
    // width 0.55 and leaves y and height alone.
    drag(*e, {80, 100}, {150, 130}, ctrl);
    expectNorm(*e->objectRect(z.id), {0.2, 0.2, 0.55, 0.1});
}

TEST(DragEngine, MarqueeSelectsWhatItTouchesAndRecordsNoUndo)
{
    EditorFixture f;
    auto e = f.loadedEditor();
    const RedactShape a = zone({0.1, 0.1, 0.1, 0.05});
    const RedactShape b = zone({0.6, 0.6, 0.1, 0.05});
    EditorPatch p;
    p.rect = {0.3, 0.3, 0.1, 0.1};
    e->setShapes({a, b});
    e->setPatches({p});
    e->setMode(Tool::select);
    e->setSelection({b.id});

    // (10, 10)–(90, 170) spans (0.05, 0.025)–(0.45, 0.425), touching a and the patch but not b.
    e->drag().press({10, 10});
    e->drag().move({90, 170}, shift);  // over a and the patch
    ASSERT_TRUE(e->marquee());
    EXPECT_EQ(e->selection(), (QSet<QUuid>{a.id, p.id, b.id}));
    // The marquee selection is recomputed from the selection at the press, so shrinking to (0.15,
    // 0.075), above a's top at 0.1, drops a and the patch again while Shift keeps b.
    e->drag().move({30, 30}, shift);  // shrinks away from them again
    EXPECT_EQ(e->selection(), QSet<QUuid>{b.id});
    e->drag().release({30, 30}, shift);
    EXPECT_FALSE(e->marquee());
    EXPECT_TRUE(e->undoStack().empty());
}

TEST(DragEngine, TheCloneRegionIsDrawnMovedAndResized)
{
    EditorFixture f;
    auto e = f.loadedEditor();
    e->setMode(Tool::patch);
    // In patch mode the drag sets a clone region, not a shape, and so no undo step.
    drag(*e, {20, 40}, {100, 200});
    ASSERT_TRUE(e->patchSelection());
    expectNorm(*e->patchSelection(), {0.1, 0.1, 0.4, 0.4});

    // Pressed inside the region, the drag moves it by (20, 40) points, that is (0.1, 0.1).
    drag(*e, {60, 120}, {80, 160});  // inside: moves
    expectNorm(*e->patchSelection(), {0.2, 0.2, 0.4, 0.4});
    // (120, 240) is the region's bottom-right corner (0.6, 0.6); handles come before the inside
    // test, so a drag of (20, 10) resizes it to 0.5 × 0.425.
    drag(*e, {120, 240}, {140, 250});  // on the br handle, also inside: resizes
    expectNorm(*e->patchSelection(), {0.2, 0.2, 0.5, 0.425});
    // Half a point across is 0.0025 of the picture, under the 0.003 minimum, so the new region is
    // dropped and the old one is gone too.
    drag(*e, {190, 20}, {190.5, 300});  // outside: a new region, dropped as too narrow
    EXPECT_FALSE(e->patchSelection());
    EXPECT_TRUE(e->undoStack().empty());
}

TEST(DragEngine, ClicksSelectByTool)
{
    struct Case {
        const char* name;
        Tool tool;
        QPointF at;
        Qt::KeyboardModifiers modifiers;
        bool expectA;
        bool expectB;
    };
    // a at view (20, 40)–(60, 80) is selected beforehand, b at (100, 200)–(140, 240) is not.
    const Case cases[] = {
        {"empty click clears", Tool::select, {190, 390}, none, false, false},
        {"Ctrl-click on empty keeps", Tool::rect, {190, 390}, ctrl, true, false},
        {"click on b selects it alone", Tool::ellipse, {110, 210}, none, false, true},
        {"Shift-click on b adds it", Tool::select, {110, 210}, shift, true, true},
        {"Ctrl-click on a removes it", Tool::select, {30, 50}, ctrl, false, false},
        {"pan tool ignores clicks", Tool::pan, {190, 390}, none, true, false},
        {"clone tool ignores clicks", Tool::patch, {110, 210}, none, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f;
        auto e = f.loadedEditor();
        const RedactShape a = zone({0.1, 0.1, 0.2, 0.1});
        const RedactShape b = zone({0.5, 0.5, 0.2, 0.1});
        e->setShapes({a, b});
        e->setSelection({a.id});
        e->setMode(c.tool);
        e->drag().press(c.at);
        // A move of (2, 2) is about 2.8 points, under the threshold, so the release counts as a
        // click.
        e->drag().move(c.at + QPointF(2, 2), c.modifiers);  // within the threshold: still a click
        e->drag().release(c.at + QPointF(2, 2), c.modifiers);
        EXPECT_EQ(e->selection().contains(a.id), c.expectA);
        EXPECT_EQ(e->selection().contains(b.id), c.expectB);
        EXPECT_EQ(e->shapes().size(), 2u);
    }
}

TEST(DragEngine, TheCommentToolTakesClicksAndNoDrags)
{
    EditorFixture f;
    ScreenEditorHost host;
    // Supplies an empty comment list for the editor to load.
    host.loadComments = [](int) { return std::vector<ScreenComment>{}; };
    auto e = f.loadedEditor(host);
    e->setMode(Tool::comment);
    std::vector<QPointF> taps;
    QObject::connect(e.get(), &ScreenEditor::commentTapped, [&](QPointF p, QRectF) { taps.push_back(p); });
    // A full drag with the comment tool adds no shape, starts no marquee and taps nothing.
    drag(*e, {20, 40}, {100, 200});
    EXPECT_TRUE(e->shapes().empty());
    EXPECT_FALSE(e->marquee());
    EXPECT_TRUE(taps.empty());
    e->drag().press({50, 60});
    e->drag().release({50, 60}, none);
    // The tap reports the press point in view points.
    EXPECT_EQ(taps, std::vector<QPointF>{QPointF(50, 60)});
}

TEST(DragEngine, PanDragFollowsThePointerWithinTheLimits)
{
    EditorFixture f;
    auto e = f.loadedEditor();
    e->setMode(Tool::pan);
    drag(*e, {100, 100}, {150, 80});
    // Fitted at zoom 1 there is no room to pan, so the pan stays at zero.
    EXPECT_EQ(e->pan(), QPointF());  // fitted: nowhere to go
    e->setZoom(2);
    drag(*e, {100, 100}, {150, 80});
    // At zoom 2 the pan follows the pointer's (50, −20) exactly.
    EXPECT_EQ(e->pan(), QPointF(50, -20));
    // The pan builds on the previous drag, from 50 by 300 points, and is clamped at 100; y keeps
    // its −20.
    drag(*e, {100, 100}, {400, 100});
    EXPECT_EQ(e->pan(), QPointF(100, -20));
}

TEST(DragEngine, FinishCommitsADrawingUnderWay)
{
    EditorFixture f;
    auto e = f.loadedEditor();
    // No tool is set, so the editor's starting mode draws a rectangle, as the kind check below
    // shows.
    e->drag().press({20, 40});
    e->drag().move({100, 200}, none);
    e->setMode(Tool::ellipse);  // a change of tool ends the drag first
    EXPECT_EQ(e->drag().mode(), DragMode::none);
    ASSERT_EQ(e->shapes().size(), 1u);
    EXPECT_EQ(e->shapes()[0].kind, RedactShape::Kind::rect);
    // The release that follows is no click.
    e->drag().release({100, 200}, none);
    EXPECT_EQ(e->selection(), QSet<QUuid>{e->shapes()[0].id});
}
