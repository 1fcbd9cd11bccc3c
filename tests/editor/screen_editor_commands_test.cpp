/*
 * Checks ScreenEditor's undo history and its copy and paste of zones and pixel patches. Gestures,
 * deletes and clears push whole states of zones, patches and selection onto the undo stack. Pastes
 * step each copy 0.03 on from the last one on the source screen, land unmoved on another screen,
 * and stay inside the picture. Copies go into a shared EditorClipboard, which another editor picks
 * up through restoreClipboard. rects extracts the zone rectangles in order so whole layouts can be
 * compared.
 */
#include "editor/screen_editor.h"

#include "editor/drag_engine.h"
#include "editor/editor_clipboard.h"
#include "support/editor_fixture.h"

#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::EditorFixture;
using zembra::test::drag;
using zembra::test::expectNorm;
using zembra::test::zone;

namespace {

// Collects every zone's rectangle in shape order.
std::vector<NormRect> rects(const ScreenEditor& e)
{
    std::vector<NormRect> out;
    for (const RedactShape& s : e.shapes())
        out.push_back(s.rect);
    return out;
}

}  // namespace

TEST(EditorUndo, StepsAreRecordedWhereTheGestureChangesSomething)
{
    EditorFixture f;
    auto e = f.loadedEditor();
    e->setMode(ScreenEditor::Tool::rect);
    // In the rect tool, this drag from (20, 40) to (100, 200) draws one zone and records one step.
    drag(*e, {20, 40}, {100, 200});
    ASSERT_EQ(e->shapes().size(), 1u);
    EXPECT_EQ(e->undoStack().size(), 1u) << "a drawn zone";

    e->setMode(ScreenEditor::Tool::select);
    // A move that ends where it began still records its step at the start.
    e->drag().press({60, 120});
    e->drag().move({90, 160}, Qt::NoModifier);
    e->drag().move({60, 120}, Qt::NoModifier);
    e->drag().release({60, 120}, Qt::NoModifier);
    EXPECT_EQ(e->undoStack().size(), 2u);

    // A marquee only selects.
    drag(*e, {150, 300}, {10, 10});
    EXPECT_EQ(e->undoStack().size(), 2u);
    EXPECT_EQ(e->selection().size(), 1u);

    // Undo in the middle of a drawing commits it first, then takes it back.
    e->setMode(ScreenEditor::Tool::ellipse);
    e->drag().press({120, 250});
    e->drag().move({180, 380}, Qt::NoModifier);
    // Undo during an ellipse drag first commits the ellipse as a step, then undoes it, leaving one
    // zone and one redo step.
    e->undo();
    EXPECT_EQ(e->shapes().size(), 1u);
    EXPECT_EQ(e->redoStack().size(), 1u);
    e->drag().release({180, 380}, Qt::NoModifier);
    EXPECT_EQ(e->shapes().size(), 1u) << "the release of a finished drag changes nothing";
    // Redo restores the committed ellipse behind the first zone.
    e->redoLast();
    ASSERT_EQ(e->shapes().size(), 2u);
    EXPECT_EQ(e->shapes()[1].kind, RedactShape::Kind::ellipse);
}

TEST(EditorUndo, UndoRedoDeleteAndClearMoveWholeStates)
{
    EditorFixture f;
    auto e = f.loadedEditor();
    const RedactShape a = zone({0.1, 0.1, 0.2, 0.2});
    const RedactShape b = zone({0.5, 0.5, 0.2, 0.2});
    EditorPatch p;
    p.image = QImage(2, 2, QImage::Format_RGB32);
    p.rect = {0.3, 0.3, 0.1, 0.1};
    e->setShapes({a, b});
    e->setPatches({p});
    // A patch selection and the pan tool are set here so the checks after undo can show that undo
    // leaves both alone.
    e->setPatchSelection(NormRect{0, 0, 0.1, 0.1});
    e->setMode(ScreenEditor::Tool::pan);

    EXPECT_FALSE(e->undoEnabled());
    e->undo();
    EXPECT_EQ(e->shapes().size(), 2u) << "an empty history does nothing";

    // A zone and a patch deleted together cost a single undo step.
    e->setSelection({a.id, p.id});
    e->deleteSelected();
    EXPECT_EQ(rects(*e), std::vector<NormRect>{b.rect});
    EXPECT_TRUE(e->patches().empty());
    EXPECT_TRUE(e->selection().isEmpty());
    EXPECT_EQ(e->undoStack().size(), 1u) << "one step for both";

    e->undo();
    EXPECT_EQ(e->shapes().size(), 2u);
    EXPECT_EQ(e->patches().size(), 1u);
    EXPECT_TRUE(e->redoEnabled());
    // Undo touches only zones, patches and the selection.
    EXPECT_EQ(e->patchSelection(), (NormRect{0, 0, 0.1, 0.1}));
    EXPECT_EQ(e->mode(), ScreenEditor::Tool::pan);

    // A new step forgets the redo steps.
    e->clearZones();
    EXPECT_TRUE(e->shapes().empty());
    EXPECT_EQ(e->patches().size(), 1u) << "clear keeps the clone patches";
    EXPECT_FALSE(e->redoEnabled());
    // With no zones left, a second clear pushes nothing.
    e->clearZones();
    EXPECT_EQ(e->undoStack().size(), 1u) << "nothing to clear records nothing";
    e->undo();
    EXPECT_EQ(e->shapes().size(), 2u);

}

TEST(EditorPaste, RepeatedPastesStepFromWhereTheLastCopyWas)
{
    struct Case {
        const char* name;
        NormRect copied;
        QPointF dragBy;  // applied to the first copy before pasting again
        int pastes;
        NormRect expectedLast;
    };
    // Each paste lands 0.03 past the previous copy. In the third case the first copy sits at
    // (0.23, 0.23) and is dragged to (0.33, 0.23), which sets the step to (0.13, 0.03), so the
    // next paste lands at (0.46, 0.26). In the fourth case the zone already touches the right and
    // bottom edges, so the paste stays at (0.85, 0.9). In the fifth, a full-width zone can only
    // step down.
    const Case cases[] = {
        {"first paste on the source screen", {0.2, 0.2, 0.1, 0.1}, {}, 1, {0.23, 0.23, 0.1, 0.1}},
        {"three pastes step on", {0.2, 0.2, 0.1, 0.1}, {}, 3, {0.29, 0.29, 0.1, 0.1}},
        {"a dragged copy sets the step", {0.2, 0.2, 0.1, 0.1}, {0.1, 0}, 2, {0.46, 0.26, 0.1, 0.1}},
        {"kept inside on the right and bottom", {0.85, 0.9, 0.15, 0.1}, {}, 1, {0.85, 0.9, 0.15, 0.1}},
        {"as wide as the picture", {0, 0.4, 1, 0.1}, {}, 1, {0, 0.43, 1, 0.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f;
        auto e = f.loadedEditor();
        const RedactShape source = zone(c.copied);
        e->setShapes({source});
        e->setSelection({source.id});
        e->copySelected();
        for (int i = 0; i < c.pastes; ++i) {
            e->paste();
            if (i == 0 && !c.dragBy.isNull()) {
                // The paste selects its new copy, so the selection's only member is the first
                // pasted zone.
                const QUuid first = *e->selection().begin();
                NormRect moved = *e->objectRect(first);
                moved.x += c.dragBy.x();
                moved.y += c.dragBy.y();
                e->setObjectRect(first, moved);
            }
        }
        ASSERT_EQ(e->shapes().size(), size_t(c.pastes + 1));
        expectNorm(e->shapes().back().rect, c.expectedLast);
        // One undo step per paste, and the selection ends on the newest copy.
        EXPECT_EQ(e->undoStack().size(), size_t(c.pastes));
        EXPECT_EQ(e->selection(), QSet<QUuid>{e->shapes().back().id});
    }
}

TEST(EditorPaste, ZonesLandInTheSamePlaceOnAnotherScreenAndStepAgainAfterAnotherSelection)
{
    EditorFixture f;
    const QStringList files{f.writeStill(QStringLiteral("03.png")), f.writeStill(QStringLiteral("04.png"))};
    auto e = f.editor(files);
    e->loadCurrent();
    f.tasks().runAll();
    const RedactShape a = zone({0.1, 0.2, 0.2, 0.1});
    const RedactShape b = zone({0.4, 0.3, 0.1, 0.1}, RedactShape::Kind::ellipse);
    EditorPatch p;
    p.rect = {0.6, 0.6, 0.1, 0.1};
    e->setShapes({a, b});
    e->setPatches({p});

    // Only clone patches selected: nothing is copied.
    e->setSelection({p.id});
    e->copySelected();
    EXPECT_TRUE(e->clipboard().empty());

    // Selected as b then a, yet pasted in shape order a then b, with the ellipse kind kept and new
    // ids.
    e->setSelection({b.id, a.id});
    e->copySelected();
    EXPECT_EQ(e->clipboard().size(), 2u);
    EXPECT_EQ(e->pastable(), ScreenEditor::Pastable::zones);
    EXPECT_EQ(e->pasteName(), QStringLiteral("Paste zones"));

    // On another screen the zones land at their copied rectangles, with no step.
    e->setIndex(1);
    f.tasks().runAll();
    e->pasteCommand();
    ASSERT_EQ(e->shapes().size(), 2u);
    EXPECT_EQ(rects(*e), (std::vector<NormRect>{a.rect, b.rect}));
    EXPECT_EQ(e->shapes()[1].kind, RedactShape::Kind::ellipse);
    EXPECT_NE(e->shapes()[0].id, a.id);

    // Back on the source screen the step applies again: a at (0.1, 0.2) lands at (0.13, 0.23).
    e->setIndex(0);
    f.tasks().runAll();
    e->paste();
    ASSERT_EQ(e->shapes().size(), 2u);
    expectNorm(e->shapes()[0].rect, {0.13, 0.23, 0.2, 0.1});
}

TEST(EditorPaste, CopiedPixelsAreCutAtFullSizeAndPastedWhereTheyWereCut)
{
    EditorFixture f;
    auto e = f.loadedEditor();  // 200 × 400, black left half, white right half
    e->setMode(ScreenEditor::Tool::patch);
    // In the patch tool with no region drawn, copy is off and named for region pixels.
    EXPECT_TRUE(e->copyDisabled());
    EXPECT_EQ(e->copyName(), QStringLiteral("Copy region pixels"));

    // No pixel across: nothing is copied and the region stays.
    e->setPatchSelection(NormRect{0.1, 0.1, 0, 0.1});
    const auto before = e->patchClipboard();
    e->copy();
    EXPECT_TRUE(e->patchSelection().has_value());

    // 0.2 × 200 and 0.1 × 400 give 40 × 40, starting at x 80. Pixel 5 sits at x 85 in the black
    // half and pixel 35 at x 115 in the white half.
    const NormRect region{0.4, 0.25, 0.2, 0.1};  // 40 × 40 pixels across the middle
    e->setPatchSelection(region);
    e->copy();
    ASSERT_TRUE(e->patchClipboard().has_value());
    EXPECT_EQ(e->patchClipboard()->image.size(), QSize(40, 40));
    EXPECT_EQ(e->patchClipboard()->image.pixelColor(5, 5), QColor(Qt::black));
    EXPECT_EQ(e->patchClipboard()->image.pixelColor(35, 5), QColor(Qt::white));
    EXPECT_FALSE(e->patchSelection().has_value()) << "the region goes once copied";
    EXPECT_EQ(e->pastable(), ScreenEditor::Pastable::pixels);
    EXPECT_EQ(e->pasteName(), QStringLiteral("Paste pixels"));

    // The first pixel paste switches the tool to select, so the patch tool is set again before the
    // second.
    e->pasteCommand();
    e->setMode(ScreenEditor::Tool::patch);
    e->pasteCommand();
    ASSERT_EQ(e->patches().size(), 2u);
    // Pixel pastes don't step: both land exactly where the region was cut.
    EXPECT_EQ(e->patches()[0].rect, region);
    EXPECT_EQ(e->patches()[1].rect, region);
    EXPECT_FALSE(e->patches()[1].file.has_value());
    EXPECT_EQ(e->selection(), QSet<QUuid>{e->patches()[1].id});
    EXPECT_EQ(e->mode(), ScreenEditor::Tool::select);
    EXPECT_EQ(e->undoStack().size(), 2u);

    // A zone copy after the pixels: Paste inserts zones until the next pixel copy.
    const RedactShape z = zone({0.1, 0.1, 0.1, 0.1});
    e->setShapes({z});
    e->setSelection({z.id});
    e->copySelected();
    e->pasteCommand();
    EXPECT_EQ(e->patches().size(), 2u);
    EXPECT_EQ(e->shapes().size(), 2u);
    EXPECT_TRUE(EditorClipboard::shared().patch().has_value());
}

TEST(EditorPaste, PixelsCannotBePastedOnAClipButZonesCan)
{
    EditorFixture f;
    // A still editor cuts pixels; a second editor on a clip then receives that shared copy.
    auto still = f.loadedEditor();
    still->setMode(ScreenEditor::Tool::patch);
    still->setPatchSelection(NormRect{0.1, 0.1, 0.2, 0.2});
    still->copy();

    ScreenEditorHost host;
    host.persistVideo = [](int, const std::vector<RedactShape>&, const RedactStyle&) {
        return QtFuture::makeReadyFuture(true);
    };
    auto clip = f.editor({f.writeClip(QStringLiteral("01.mov"))}, host);
    clip->loadCurrent();
    // Zones land only once the clip is open for editing.
    ASSERT_TRUE(f.finishLoading(*clip));
    // Pixels can't go onto a clip: Paste is off, keeps the pixel name, and a forced paste adds no
    // patch.
    clip->restoreClipboard();
    EXPECT_TRUE(clip->pasteDisabled());
    EXPECT_EQ(clip->pasteName(), QStringLiteral("Paste pixels"));
    clip->pasteCommand();
    EXPECT_TRUE(clip->patches().empty());

    const RedactShape z = zone({0.2, 0.2, 0.2, 0.2});
    still->setShapes({z});
    still->setMode(ScreenEditor::Tool::select);
    still->setSelection({z.id});
    still->copy();
    // Another editor takes the shared copy when it is shown.
    clip->restoreClipboard();
    EXPECT_FALSE(clip->pasteDisabled());
    clip->pasteCommand();
    ASSERT_EQ(clip->shapes().size(), 1u);
    EXPECT_EQ(clip->shapes()[0].rect, z.rect);
}
