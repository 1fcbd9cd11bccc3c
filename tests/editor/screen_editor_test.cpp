/*
 * Tests the screen editor's loading, navigation and view handling. Host callbacks supply stored
 * zones, style, patches, comments and threads, which appear as soon as loadCurrent runs. Picture
 * reads and frosted previews run as fixture tasks that the test releases one at a time, which lets
 * it order late previews against screen or style changes. Clips take zones only when the host can
 * encode them, and a screen that fails to load blocks drawing. The zoom tests check wheel,
 * trackpad and pinch input against the bounds 1 and 6 and the pan clamp.
 */
#include "editor/screen_editor.h"

#include "editor/drag_engine.h"
#include "redaction/image_redactor.h"
#include "redaction/still_file.h"
#include "support/editor_fixture.h"
#include "support/future_wait.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::EditorFixture;
using zembra::test::zone;

namespace {

// A stored style that the preset logic treats as the dark defaults. The same style with one value
// changed selects light instead.
const RedactStyle darkDefault{0, 0, 0, 0.35, 50};

// A comment pinned at the centre of the screen, identified by id.
ScreenComment pin(const QString& id)
{
    ScreenComment c;
    c.id = id;
    c.x = 0.5;
    c.y = 0.5;
    c.text = QStringLiteral("Hide the e-mail");
    return c;
}

}  // namespace

// Before any load, the baseline and current signatures already match, so nothing counts as
// unsaved.
TEST(ScreenEditor, AFreshEditorEqualsItsBaseline)
{
    EditorFixture f;
    auto e = f.editor({f.writeStill(QStringLiteral("01.png"))});
    EXPECT_EQ(e->baselineSig(), QStringLiteral("#"));
    EXPECT_FALSE(e->hasUnsavedChanges());
    EXPECT_EQ(e->contentSize(), QSizeF(9, 19.5));
}

// Stored records load at once. The picture read and then the frosted preview come as two separate
// tasks.
TEST(ScreenEditor, LoadingAStillTakesItsStoredEditsThenItsPictureThenItsFrostedPreview)
{
    EditorFixture f;
    // A red original and a blue screen file, so the pixel check shows which one the canvas reads.
    const QString original = f.writeStill(QStringLiteral("01.orig.png"), {200, 400}, Qt::red);
    const QString screen = f.writeStill(QStringLiteral("01.png"), {200, 400}, Qt::blue);
    PatchDraft stored;
    stored.rect = {0.1, 0.1, 0.2, 0.2};
    // An already-stored patch, named by its file. That name appears in the baseline signature.
    stored.file = QStringLiteral("01.patch-1.png");
    const RedactShape a = zone({0.1, 0.2, 0.3, 0.4});
    const RedactShape b = zone({0.5, 0.5, 0.25, 0.25}, RedactShape::Kind::ellipse);

    ScreenEditorHost host;
    host.editingSource = [&](int) { return original; };
    host.loadEdits = [&](int) { return ScreenEditorHost::Edits{{a, b}, darkDefault, {stored}}; };
    host.loadComments = [](int) { return std::vector<ScreenComment>{pin(QStringLiteral("P1"))}; };
    host.loadThreads = [](int) {
        FigmaThread t;
        t.rootId = QStringLiteral("77");
        return std::vector<FigmaThread>{t};
    };
    auto e = f.editor({screen}, host);
    e->setMode(ScreenEditor::Tool::patch);
    e->loadCurrent();

    // The records are there at once; the picture waits for the background.
    ASSERT_EQ(e->shapes().size(), 2u);
    EXPECT_EQ(e->shapes()[1], b);
    ASSERT_EQ(e->patches().size(), 1u);
    EXPECT_EQ(e->patches()[0].file, stored.file);
    EXPECT_EQ(e->comments().size(), 1u);
    EXPECT_EQ(e->threads().size(), 1u);
    // Shapes appear as kind|x,y,w,h joined by ';', then '#', then each patch as file|rect.
    EXPECT_EQ(e->baselineSig(),
              QStringLiteral("rect|0.1,0.2,0.3,0.4;ellipse|0.5,0.5,0.25,0.25#01.patch-1.png|0.1,0.1,0.2,0.2"));
    EXPECT_FALSE(e->hasUnsavedChanges());
    // A stored style equal to darkDefault switches the app-wide preset to dark.
    EXPECT_EQ(f.settings().redactPreset(), RedactPreset::dark);
    EXPECT_EQ(e->mode(), ScreenEditor::Tool::patch);  // a still keeps the tool
    EXPECT_EQ(e->loadState(), ScreenEditor::LoadState::loading);
    EXPECT_TRUE(e->image().isNull());
    EXPECT_FALSE(e->canvasEditable());

    f.tasks().run();
    // The editing source, not the screen file, is what the canvas shows.
    EXPECT_EQ(e->image().pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(e->contentSize(), QSizeF(200, 400));
    EXPECT_EQ(e->loadState(), ScreenEditor::LoadState::loaded);
    // The preview is queued but has not run yet.
    EXPECT_TRUE(e->blurred().isNull());

    f.tasks().run();
    // The preview is made from the editing source, using the stored style.
    EXPECT_EQ(e->blurred(), ImageRedactor::frostedImage(StillFile::read(original), darkDefault));
    EXPECT_EQ(f.tasks().pending(), 0u);
}

// A stored style selects dark only when it matches the dark defaults exactly. Any other stored
// style selects light, and no stored style leaves the preset as it was.
TEST(ScreenEditor, TheStoredStyleChoosesThePreset)
{
    struct Case {
        const char* name;
        std::optional<RedactStyle> stored;
        RedactPreset before;
        RedactPreset expected;
    };
    const Case cases[] = {
        {"dark defaults choose dark", darkDefault, RedactPreset::light, RedactPreset::dark},
        {"a customised dark style chooses light", RedactStyle{0, 0, 0, 0.5, 50}, RedactPreset::dark,
         RedactPreset::light},
        {"the light defaults choose light", RedactStyle{1, 1, 1, 0.35, 50}, RedactPreset::dark, RedactPreset::light},
        {"no stored style leaves dark", std::nullopt, RedactPreset::dark, RedactPreset::dark},
        {"no stored style leaves light", std::nullopt, RedactPreset::light, RedactPreset::light},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f;
        f.settings().setRedactPreset(c.before);
        ScreenEditorHost host;
        host.loadEdits = [&](int) { return ScreenEditorHost::Edits{{}, c.stored, {}}; };
        auto e = f.editor({f.writeStill(QStringLiteral("01.png"))}, host);
        e->loadCurrent();
        EXPECT_EQ(f.settings().redactPreset(), c.expected);
    }
}

// Switching screens resets shapes, undo, selection, draft, zoom and pan. It also drops the old
// image and preview before the new read.
TEST(ScreenEditor, MovingToAnotherScreenStartsFromItsOwnStoredStateAndFitted)
{
    EditorFixture f;
    ScreenEditorHost host;
    host.loadEdits = [](int i) {
        return i == 0 ? ScreenEditorHost::Edits{{zone({0.1, 0.1, 0.2, 0.2})}, std::nullopt, {}}
                      : ScreenEditorHost::Edits{};
    };
    auto e = f.editor({f.writeStill(QStringLiteral("01.png")), f.writeStill(QStringLiteral("02.png"))}, host);
    e->setContainerSize({200, 400});
    e->loadCurrent();
    f.tasks().runAll();
    // Puts an entry on the undo stack so the test can see it emptied by the switch.
    e->snapshot();
    e->setSelection({e->shapes()[0].id});
    e->setZoom(3, QPointF(20, 20));
    e->setDraftRect(NormRect{0.1, 0.1, 0.1, 0.1});

    e->setIndex(1);
    EXPECT_TRUE(e->shapes().empty());
    EXPECT_TRUE(e->undoStack().empty());
    EXPECT_TRUE(e->selection().isEmpty());
    EXPECT_FALSE(e->draftRect());
    EXPECT_EQ(e->zoom(), 1);
    EXPECT_EQ(e->pan(), QPointF());
    EXPECT_EQ(e->baselineSig(), QStringLiteral("#"));
    // The previous picture and its preview are gone before the new one arrives.
    EXPECT_TRUE(e->image().isNull());
    EXPECT_TRUE(e->blurred().isNull());

    // Out of range and the same position do nothing.
    e->setIndex(5);
    e->setIndex(-1);
    EXPECT_EQ(e->index(), 1);
}

// The first screen's preview, finishing after the switch, must not appear on the second screen.
TEST(ScreenEditor, ALatePreviewOfAnotherScreenIsDropped)
{
    EditorFixture f;
    const QString first = f.writeStill(QStringLiteral("01.png"), {200, 400}, Qt::black);
    const QString second = f.writeStill(QStringLiteral("02.png"), {200, 400}, Qt::green);
    auto e = f.editor({first, second});
    e->loadCurrent();
    f.tasks().run();  // the first picture; its preview is now held
    ASSERT_EQ(f.tasks().pending(), 1u);

    e->setIndex(1);   // the second picture's read is held behind it
    f.tasks().run();  // the first screen's preview finishes late
    EXPECT_TRUE(e->blurred().isNull());

    f.tasks().runAll();
    EXPECT_EQ(e->blurred(), ImageRedactor::frostedImage(StillFile::read(second), f.settings().redactStyle()));
}

// The open screen's file renamed elsewhere while its preview is made: the preview still comes.
TEST(ScreenEditor, APreviewMadeWhileTheFileIsRenamedElsewhereStillComes)
{
    EditorFixture f;
    const QString first = f.writeStill(QStringLiteral("02.png"), {200, 400}, Qt::black);
    auto e = f.editor({first});
    e->loadCurrent();
    f.tasks().run();  // the picture; its preview is now held
    ASSERT_EQ(f.tasks().pending(), 1u);

    const QString renamed = f.path(QStringLiteral("01.png"));
    ASSERT_TRUE(QFile::rename(first, renamed));
    // The screen list is updated to the new name while the preview is held. The preview is still
    // applied afterwards.
    e->followScreens({{renamed, 0, {}}});
    f.tasks().runAll();
    EXPECT_EQ(e->loadState(), ScreenEditor::LoadState::loaded);
    EXPECT_EQ(e->blurred(), ImageRedactor::frostedImage(StillFile::read(renamed), f.settings().redactStyle()));
}

// Two previews of the same picture are queued. Only the one for the current style may set blurred,
// whichever order they finish in.
TEST(ScreenEditor, ALatePreviewOfAnotherStyleIsDropped)
{
    EditorFixture f;
    const QString still = f.writeStill(QStringLiteral("01.png"));
    auto e = f.editor({still});
    e->loadCurrent();
    f.tasks().run();                                   // picture; a light preview is held
    f.settings().setRedactPreset(RedactPreset::dark);  // a dark one is held behind it
    ASSERT_EQ(f.tasks().pending(), 2u);

    const QImage dark = ImageRedactor::frostedImage(StillFile::read(still), f.settings().redactDark());
    f.tasks().run(1);  // dark first
    EXPECT_EQ(e->blurred(), dark);
    f.tasks().run(0);  // the light one arrives late
    EXPECT_EQ(e->blurred(), dark);
}

// A file that isn't an image and a path with no file each fail with their own message. Each drops
// the previous screen's unsaved zones and refuses drawing.
TEST(ScreenEditor, AScreenThatCannotBeOpenedSaysSoAndTakesNoEdits)
{
    EditorFixture f;
    const QString good = f.writeStill(QStringLiteral("01.png"));
    const QString corrupt = f.path(QStringLiteral("02.png"));
    {
        QFile file(corrupt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    const QString missing = f.path(QStringLiteral("03.png"));
    auto e = f.editor({good, corrupt, missing});
    e->setContainerSize({200, 400});
    e->loadCurrent();
    f.tasks().runAll();
    e->setShapes({zone({0.1, 0.1, 0.5, 0.5})});  // unsaved zone on the first screen

    struct Case {
        int index;
        QString message;
    };
    for (const Case& c : {Case{1, ScreenEditor::unreadableFileText()}, Case{2, ScreenEditor::missingFileText()}}) {
        SCOPED_TRACE(c.index);
        e->setIndex(c.index);
        f.tasks().runAll();
        EXPECT_EQ(e->loadState(), ScreenEditor::LoadState::failed);
        EXPECT_EQ(e->loadFailure(), c.message);
        EXPECT_TRUE(e->image().isNull());
        EXPECT_TRUE(e->blurred().isNull());
        EXPECT_TRUE(e->shapes().empty());
        EXPECT_FALSE(e->canvasEditable());

        // Drawing on it does nothing.
        e->drag().press({20, 20});
        e->drag().move({120, 220}, {});
        e->drag().release({120, 220}, {});
        EXPECT_TRUE(e->shapes().empty());
        EXPECT_FALSE(e->hasUnsavedChanges());
    }

    // Back on a readable screen the message is gone.
    e->setIndex(0);
    f.tasks().runAll();
    EXPECT_EQ(e->loadState(), ScreenEditor::LoadState::loaded);
    EXPECT_FALSE(e->loadFailure());
}

// An editable clip keeps its stored zones and style. It ignores stored patches and comments,
// forces the select tool and takes its size from the video.
TEST(ScreenEditor, LoadingAnEditableClipTakesItsZonesAndNaturalSize)
{
    EditorFixture f;
    const QString clip = f.writeClip(QStringLiteral("02.mov"), {64, 128});
    ScreenEditorHost host;
    host.loadEdits = [](int) {
        PatchDraft ignored;
        ignored.rect = {0, 0, 0.5, 0.5};
        return ScreenEditorHost::Edits{{zone({0.2, 0.2, 0.4, 0.1})}, darkDefault, {ignored}};
    };
    // Any persistVideo makes the clip editable. This one is never called here.
    host.persistVideo = [](int, const std::vector<RedactShape>&, const RedactStyle&) { return QFuture<bool>(); };
    host.loadComments = [](int) { return std::vector<ScreenComment>{pin(QStringLiteral("P1"))}; };
    auto e = f.editor({clip}, host);
    e->setMode(ScreenEditor::Tool::comment);
    e->loadCurrent();

    EXPECT_TRUE(e->isClip());
    EXPECT_TRUE(e->videoEditable());
    EXPECT_EQ(e->mode(), ScreenEditor::Tool::select);
    EXPECT_EQ(e->shapes().size(), 1u);
    EXPECT_TRUE(e->patches().empty());
    EXPECT_TRUE(e->comments().empty());
    EXPECT_FALSE(e->commentToolAvailable());
    // The patch is dropped, so only the zone appears before '#'.
    EXPECT_EQ(e->baselineSig(), QStringLiteral("rect|0.2,0.2,0.4,0.1#"));
    EXPECT_EQ(f.settings().redactPreset(), RedactPreset::dark);

    ASSERT_TRUE(f.finishLoading(*e));
    EXPECT_EQ(e->loadState(), ScreenEditor::LoadState::loaded);
    // The first frame arrives asynchronously, so the test polls for it.
    ASSERT_TRUE(test::waitUntil([&] { return !e->videoFrame().isNull(); }));
    EXPECT_EQ(e->videoSize(), QSizeF(64, 128));
    EXPECT_EQ(e->contentSize(), QSizeF(64, 128));
    EXPECT_FALSE(e->videoFrame().isNull());
    EXPECT_TRUE(e->image().isNull());
    EXPECT_TRUE(e->blurred().isNull());
    EXPECT_TRUE(e->canvasEditable());
}

// Without persistVideo, the clip ignores stored zones and style, leaves the preset light and
// refuses drawing.
TEST(ScreenEditor, APlayOnlyClipHasNoEdits)
{
    EditorFixture f;
    ScreenEditorHost host;
    host.loadEdits = [](int) { return ScreenEditorHost::Edits{{zone({0.2, 0.2, 0.4, 0.1})}, darkDefault, {}}; };
    auto e = f.editor({f.writeClip(QStringLiteral("01.MOV"))}, host);
    e->setMode(ScreenEditor::Tool::patch);
    e->loadCurrent();
    f.tasks().runAll();
    EXPECT_TRUE(e->isClip());
    EXPECT_FALSE(e->videoEditable());
    EXPECT_EQ(e->mode(), ScreenEditor::Tool::select);
    EXPECT_TRUE(e->shapes().empty());
    EXPECT_EQ(e->baselineSig(), QStringLiteral("#"));
    EXPECT_EQ(f.settings().redactPreset(), RedactPreset::light);
    EXPECT_FALSE(e->canvasEditable());
}

// Out-of-range start indexes are clamped: -1 to the first file and 7 to the last.
TEST(ScreenEditor, ImageURLIsLimitedToTheList)
{
    EditorFixture f;
    const QStringList files{f.path(QStringLiteral("01.png")), f.path(QStringLiteral("02.png"))};
    EXPECT_EQ(f.editor(files, {}, -1)->imageURL(), files[0]);
    EXPECT_EQ(f.editor(files, {}, 7)->imageURL(), files[1]);
    // An empty list has no current file and loading it does nothing.
    auto empty = f.editor({});
    empty->loadCurrent();
    EXPECT_EQ(empty->imageURL(), QString());
    EXPECT_EQ(f.tasks().pending(), 0u);
}

// Wheel notches zoom about the hover point. Trackpad deltas pan only when zoomed, within the
// clamp.
TEST(ScreenEditor, WheelZoomsAboutThePointerAndPansOnlyWhenZoomed)
{
    EditorFixture f;
    auto e = f.loadedEditor();  // 200 × 400 picture in a 200 × 400 area

    // A trackpad or Ctrl-wheel at zoom 1 does nothing.
    e->scroll(true, false, {30, 30});
    e->scroll(false, true, {0, 3});
    EXPECT_EQ(e->zoom(), 1);
    EXPECT_EQ(e->pan(), QPointF());

    // Ten notches up over a point of the picture: zoom 2 with that point still under the pointer.
    e->setHoverPoint(QPointF(50, 100));
    const QPointF under = EditorGeometry::toNorm({50, 100}, e->imageRect());
    for (int i = 0; i < 10; ++i)
        e->scroll(false, false, {0, 1});
    EXPECT_NEAR(e->zoom(), 2, 1e-9);
    // The same normalised point maps back to the same view position, so the zoom kept it under the
    // pointer.
    const QPointF after = EditorGeometry::toView(under, e->imageRect());
    EXPECT_NEAR(after.x(), 50, 1e-9);
    EXPECT_NEAR(after.y(), 100, 1e-9);

    // Trackpad pans by the deltas until the edge meets the area's edge.
    e->scroll(true, false, {-1000, 10});
    // At zoom 2 the picture is 400×800 in a 200×400 area, so the pan limits are ±100 across and
    // ±200 down. The x pan clamps to -100, and y adds 10 to the 100 the zoom left.
    EXPECT_EQ(e->pan(), QPointF(-100, 110));

    // Past either bound the zoom stays there.
    for (int i = 0; i < 100; ++i)
        e->scroll(false, false, {0, 1});
    // Zoom stops at 6 above and at 1 below, and returning to 1 also resets the pan.
    EXPECT_EQ(e->zoom(), 6);
    for (int i = 0; i < 100; ++i)
        e->scroll(false, false, {0, -1});
    EXPECT_EQ(e->zoom(), 1);
    EXPECT_EQ(e->pan(), QPointF());
}

TEST(ScreenEditor, PinchScalesFromWhereTheLastOneEndedWithinTheBounds)
{
    EditorFixture f;
    auto e = f.loadedEditor();
    e->pinchBegan();
    e->pinchChanged(1.5);
    e->pinchChanged(2);
    EXPECT_EQ(e->zoom(), 2);
    EXPECT_EQ(e->zoomBase(), 1);
    e->pinchEnded();
    EXPECT_EQ(e->zoomBase(), 2);

    e->pinchBegan();
    e->pinchChanged(10);
    EXPECT_EQ(e->zoom(), 6);
    e->pinchEnded();
    e->pinchBegan();
    e->pinchChanged(0.01);
    EXPECT_EQ(e->zoom(), 1);
    e->pinchEnded();
}

TEST(ScreenEditor, ResizingTheAreaClampsThePan)
{
    EditorFixture f;
    auto e = f.loadedEditor();
    e->setZoom(2);
    // At zoom 2 the picture covers 400×800, so the pan can reach 100 across and 200 down.
    e->setPan(e->clampPan({100, 200}));
    EXPECT_EQ(e->pan(), QPointF(100, 200));
    e->setContainerSize({300, 400});  // the picture stays 200 × 400 fitted; less room across
    // In the 300-wide area, the zoomed width of 400 overhangs by 100, so x clamps to 50 while y
    // stays at 200.
    EXPECT_EQ(e->pan(), QPointF(50, 200));
}
