/*
 * Exercises the transport row under a clip editor, and the separate play-only clip view.
 * TransportRig writes a numbered clip, gives the host a persistVideo whose future comes from a
 * promise the test controls, and shows an EditorTransport bound to the fixture's ScreenEditor. The
 * tests load the clip, click Play, hold and move the slider, and drive save progress and cancel,
 * reading labels, slider values and editor state. The last test builds a whole window over a clip
 * and a still, and checks that its own player sits over the canvas and goes when the still is
 * chosen.
 */
#include "views/redaction/editor_transport.h"

#include "views/redaction/clip_player_view.h"
#include "views/redaction/editor_canvas.h"
#include "views/redaction/editor_tool_column.h"
#include "views/redaction/screen_editor_window.h"

#include "editor/screen_editor.h"
#include "platform/clip_player.h"
#include "support/editor_fixture.h"
#include "support/future_wait.h"
#include "support/numbered_clip.h"
#include "support/ui_tour.h"

#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

struct TransportRig {
    EditorFixture f;
    // There is one promise per rig. Tests set its progress, read its cancel flag and finish it to
    // end the save.
    std::shared_ptr<QPromise<bool>> save = std::make_shared<QPromise<bool>>();
    std::unique_ptr<ScreenEditor> editor;
    std::unique_ptr<EditorTransport> transport;

    TransportRig()
    {
        const QString clip = f.path(QStringLiteral("01.mov"));
        writeNumberedClip(clip, 40, 10);
        ScreenEditorHost host;
        // Starts the promise and sets a 0–1000 progress range, so setProgressValue(600) later
        // appears as 600 on the bar.
        host.persistVideo = [promise = save](int, const std::vector<RedactShape>&, const RedactStyle&) {
            promise->start();
            promise->setProgressRange(0, 1000);
            return promise->future();
        };
        editor = f.editor({clip}, host);
        transport = std::make_unique<EditorTransport>(*editor);
        transport->resize(420, 60);
        transport->show();
    }
};

}  // namespace

TEST(EditorTransport, ShowsTheClockAndPlaysAndPauses)
{
    TransportRig rig;
    EditorTransport& t = *rig.transport;
    // Loading: both times read 0:00 and Play does nothing.
    rig.editor->loadCurrent();
    EXPECT_EQ(t.timeLabel().text(), QStringLiteral("0:00"));
    EXPECT_EQ(t.durationLabel().text(), QStringLiteral("0:00"));
    QTest::mouseClick(&t.playButton(), Qt::LeftButton);
    EXPECT_FALSE(rig.editor->isPlaying());

    ASSERT_TRUE(rig.f.finishLoading(*rig.editor));
    // The expectations treat the 40-frame clip as four seconds, and the slider counts
    // milliseconds, so its maximum is 4000.
    EXPECT_EQ(t.durationLabel().text(), QStringLiteral("0:04"));
    EXPECT_EQ(t.slider().maximum(), 4000);
    EXPECT_EQ(t.playButton().toolTip(), QStringLiteral("Play"));
    QTest::mouseClick(&t.playButton(), Qt::LeftButton);
    EXPECT_TRUE(rig.editor->isPlaying());
    EXPECT_EQ(t.playButton().toolTip(), QStringLiteral("Pause"));
    rig.editor->observeTime(1.6);
    // observeTime takes seconds. For example, 1.6 s puts the slider at 1600 while the label shows
    // 0:02, the seconds rounded.
    EXPECT_EQ(t.timeLabel().text(), QStringLiteral("0:02"));
    EXPECT_EQ(t.slider().value(), 1600);
    QTest::mouseClick(&t.playButton(), Qt::LeftButton);
    EXPECT_FALSE(rig.editor->isPlaying());
    EXPECT_EQ(t.playButton().toolTip(), QStringLiteral("Play"));
}

TEST(EditorTransport, DraggingTheSliderPausesAndSeeksEveryStep)
{
    TransportRig rig;
    EditorTransport& t = *rig.transport;
    rig.editor->loadCurrent();
    ASSERT_TRUE(rig.f.finishLoading(*rig.editor));
    rig.editor->togglePlayback();

    // Pressing the slider down both pauses playback and starts scrubbing, even though the clip was
    // playing.
    t.slider().setSliderDown(true);
    EXPECT_TRUE(rig.editor->isScrubbing());
    EXPECT_FALSE(rig.editor->isPlaying());
    t.slider().setValue(2500);
    EXPECT_EQ(rig.editor->playhead(), 2.5);
    // 2.5 s reads as 0:03, which fits rounding to the nearest second.
    EXPECT_EQ(t.timeLabel().text(), QStringLiteral("0:03"));
    // The periodic updates leave the thumb and the label alone while it is held.
    rig.editor->observeTime(0.2);
    EXPECT_EQ(t.slider().value(), 2500);
    EXPECT_EQ(t.timeLabel().text(), QStringLiteral("0:03"));
    t.slider().setValue(3100);
    // The frame shown follows the scrub. 3.1 s gives frame 31, in line with ten frames a second.
    EXPECT_TRUE(waitUntil([&] { return frameNumberOf(rig.editor->videoFrame()) == 31; }));
    t.slider().setSliderDown(false);
    EXPECT_FALSE(rig.editor->isScrubbing());
    EXPECT_FALSE(rig.editor->isPlaying());
    // Releasing the slider keeps playback paused at the last scrubbed position.
    EXPECT_EQ(rig.editor->playhead(), 3.1);
}

TEST(EditorTransport, ASaveShowsItsProgressWithCancel)
{
    TransportRig rig;
    EditorTransport& t = *rig.transport;
    rig.editor->loadCurrent();
    ASSERT_TRUE(rig.f.finishLoading(*rig.editor));
    EXPECT_FALSE(t.saveProgress().isVisibleTo(&t));

    rig.editor->setShapes({zone({0.1, 0.1, 0.3, 0.3})});
    rig.editor->save();
    EXPECT_TRUE(t.saveProgress().isVisibleTo(&t));
    rig.save->setProgressValue(600);
    ASSERT_TRUE(waitUntil([&] { return t.saveProgress().value() == 600; }));
    // Nothing in the row is disabled while the clip is saved.
    EXPECT_TRUE(t.playButton().isEnabled());
    EXPECT_TRUE(t.slider().isEnabled());

    QTest::mouseClick(&t.cancelSave(), Qt::LeftButton);
    // Cancel reaches the promise through its future. The test then finishes the promise so the
    // editor can leave its working state and hide the bar.
    EXPECT_TRUE(rig.save->isCanceled());
    rig.save->finish();
    ASSERT_TRUE(waitUntil([&] { return !rig.editor->working(); }));
    EXPECT_FALSE(t.saveProgress().isVisibleTo(&t));
}

TEST(ScreenEditorWindow, AClipThatOnlyPlaysHasItsOwnPlayerOverTheCanvas)
{
    EditorFixture f;
    const QString clip = f.path(QStringLiteral("01.mov"));
    // The clip has 20 frames, which the duration label later shows as 0:02.
    writeNumberedClip(clip, 20, 10);
    ScreenEditorHost host;
    host.onClose = [] {};
    ScreenEditorWindow window(f.editor({clip, f.writeStill(QStringLiteral("02.png"))}, host));
    window.show();
    ClipPlayerView& view = window.clipPlayer();
    // Waits until a player exists and has decoded a frame, since the view's player is created
    // while the window loads.
    ASSERT_TRUE(waitUntil([&] { return view.player() && !view.player()->frame().isNull(); }));
    EXPECT_TRUE(view.isVisible());
    // The view covers the canvas area exactly.
    EXPECT_EQ(view.geometry(), window.canvas().rect());
    EXPECT_EQ(view.player()->path(), clip);
    // No tools, no transport, no player of the editor's own.
    EXPECT_FALSE(window.toolColumn().isVisible());
    EXPECT_FALSE(window.transportRow().isVisible());
    // A play-only clip has no editor-side player. Playback belongs to the view alone.
    EXPECT_EQ(window.editor().player(), nullptr);
    EXPECT_EQ(view.durationLabel().text(), QStringLiteral("0:02"));

    // Nothing plays until asked.
    EXPECT_FALSE(view.player()->isPlaying());
    QTest::mouseClick(&view.playButton(), Qt::LeftButton);
    EXPECT_TRUE(view.player()->isPlaying());
    EXPECT_EQ(view.playButton().toolTip(), QStringLiteral("Pause"));
    view.slider().setValue(1500);
    // Setting 1500 on the slider seeks to at least frame 15.
    EXPECT_TRUE(waitUntil([&] { return frameNumberOf(view.player()->frame()) >= 15; }));
    QTest::mouseClick(&view.playButton(), Qt::LeftButton);
    EXPECT_FALSE(view.player()->isPlaying());
    tourGrab(window, QStringLiteral("editor-clip-play-only"));

    // A still: the player goes.
    window.editor().setIndex(1);
    EXPECT_EQ(view.player(), nullptr);
    EXPECT_FALSE(view.isVisible());
}
