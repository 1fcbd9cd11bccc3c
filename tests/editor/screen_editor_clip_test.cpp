/*
 * Checks how ScreenEditor handles video clips: the time label format, opening a clip into a paused
 * player, frame sizes that follow zoom and pixel ratio, scrubbing, play and pause, the time
 * observer, and delayed, generation-counted rebuilds of the blur composition. It also covers
 * screen switches, unopenable files, and save progress and cancelling. clipHost stands in for the
 * library's storage, and numbered writes clips whose frames carry their own numbers so the frame
 * on show can be read back. Each test builds an editor through EditorFixture, calls loadCurrent,
 * and waits on finishLoading before it touches the player.
 */
#include "editor/editor_time_label.h"
#include "editor/screen_editor.h"

#include "platform/clip_player.h"
#include "redaction/video_composition.h"
#include "storage/app_settings.h"
#include "support/editor_fixture.h"
#include "support/future_wait.h"
#include "support/numbered_clip.h"

#include <QPromise>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>

using namespace zembra;
using namespace zembra::test;

namespace {

// Hosts a clip as the library does: zones stored with it, re-encoded on save.
ScreenEditorHost clipHost(std::vector<RedactShape> stored = {})
{
    // Every index loads the same stored zones with the other edit parts empty, and every video
    // save resolves true at once.
    ScreenEditorHost host;
    host.loadEdits = [stored](int) { return ScreenEditorHost::Edits{stored, std::nullopt, {}}; };
    host.persistVideo = [](int, const std::vector<RedactShape>&, const RedactStyle&) {
        return QtFuture::makeReadyFuture(true);
    };
    return host;
}

// A numbered clip of 40 frames at 10 a second (4 s).
QString numbered(EditorFixture& f, const QString& name = QStringLiteral("01.mov"), QSize size = {48, 96})
{
    const QString path = f.path(name);
    // 40 frames at 10 per second gives the 4.0 s duration checked later; frame n covers n/10 to
    // (n+1)/10 s.
    writeNumberedClip(path, 40, 10, size);
    return path;
}

}  // namespace

// Seconds round to the nearest whole, with a half rounding up (59.5 gives 1:00, 9.5 gives 0:10).
// Minutes don't roll into hours (3600 gives 60:00), and negative, NaN and infinite input all print
// 0:00.
TEST(EditorTimeLabel, MinutesAndRoundedSeconds)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},         {59.4, "0:59"},    {59.5, "1:00"},
        {125.2, "2:05"},     {3600, "60:00"},   {0.49, "0:00"},
        {9.5, "0:10"},       {-0.4, "0:00"},    {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditorTimeLabel::format(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(ScreenEditorClip, OpensPausedAtTheStartWithTheStoredZonesBlurredAtOnce)
{
    EditorFixture f;
    auto e = f.editor({numbered(f)}, clipHost({zone({0.1, 0.1, 0.5, 0.3})}));
    // With an hour's delay no delayed rebuild can fire during the test, so any composition seen
    // below comes from the load itself.
    e->setCompositionDelay(std::chrono::hours(1));  // only the load may install it
    e->loadCurrent();
    EXPECT_EQ(e->player(), nullptr) << "no player while loading";
    ASSERT_TRUE(f.finishLoading(*e));

    ASSERT_NE(e->player(), nullptr);
    EXPECT_EQ(e->videoSize(), QSizeF(48, 96));
    EXPECT_NEAR(e->videoDuration(), 4.0, 1e-6);
    EXPECT_EQ(e->playhead(), 0);
    EXPECT_FALSE(e->isPlaying());
    EXPECT_FALSE(e->player()->isPlaying());
    ASSERT_TRUE(e->videoComposition());
    // Generation 1 means the load installed exactly one composition.
    EXPECT_EQ(e->player()->compositionGeneration(), 1u);
}

// Frames are made at the picture's size in device pixels, following the zoom up to the clip's
// own size; and opening installs one composition, not a second one after the pause.
TEST(ScreenEditorClip, FramesFollowThePicturesSizeInPixels)
{
    EditorFixture f;
    auto e = f.editor({numbered(f, QStringLiteral("01.mov"), {200, 400})}, clipHost({zone({0.1, 0.1, 0.5, 0.3})}));
    // Longer than opening takes, so a pause begun by the load would end after it.
    e->setCompositionDelay(std::chrono::milliseconds(400));
    // The 200 × 400 clip is drawn smaller than its size at ratio 2. If the picture were drawn 60 ×
    // 120, frames would be 120 × 240, still under the clip's 200 width, as the ASSERT below
    // requires.
    e->setContainerSize({60, 300});
    e->setDevicePixelRatio(2);
    e->loadCurrent();
    ASSERT_TRUE(f.finishLoading(*e));
    const QSize shown = (e->imageRect().size() * 2).toSize();
    EXPECT_EQ(e->imagePixelSize(), shown);
    ASSERT_LT(shown.width(), 200);
    EXPECT_TRUE(waitUntil([&] { return e->videoFrame().size() == shown; }));

    // A zoom of 4 would ask for more than the clip holds, so frames stop at the clip's own 200 ×
    // 400.
    e->setZoom(4);
    EXPECT_TRUE(waitUntil([&] { return e->videoFrame().size() == QSize(200, 400); }));
    e->fit();
    EXPECT_TRUE(waitUntil([&] { return e->videoFrame().size() == shown; }));

    // 450 ms outlasts the 400 ms delay, so a pause begun by the load would have fired by now and
    // bumped the generation.
    QTest::qWait(450);
    f.tasks().runAll();
    EXPECT_FALSE(e->compositionRefreshPending());
    EXPECT_EQ(e->player()->compositionGeneration(), 1u);
}

TEST(ScreenEditorClip, TheFrameShownAfterAScrubIsTheOneAskedFor)
{
    EditorFixture f;
    auto e = f.editor({numbered(f)}, clipHost());
    e->loadCurrent();
    ASSERT_TRUE(f.finishLoading(*e));
    // Scrubbing to 2.55 s must show frame 25, the frame whose tenth of a second holds that time;
    // 0.7 shows 7 and 3.61 shows 36.
    for (const auto& [seconds, frame] : {std::pair{2.55, 25}, std::pair{0.7, 7}, std::pair{3.61, 36}}) {
        e->scrub(seconds);
        // The playhead keeps the exact seconds asked for, not the start of the frame.
        EXPECT_EQ(e->playhead(), seconds);
        EXPECT_TRUE(waitUntil([&] { return frameNumberOf(e->videoFrame()) == frame; })) << seconds;
    }
}

TEST(ScreenEditorClip, PlayRestartsAtTheEndAndResumesElsewhere)
{
    EditorFixture f;
    auto e = f.editor({numbered(f)}, clipHost());
    e->loadCurrent();
    ASSERT_TRUE(f.finishLoading(*e));

    // Mid-clip, play resumes from the playhead rather than from zero.
    e->scrub(1.5);
    e->togglePlayback();
    EXPECT_TRUE(e->isPlaying());
    EXPECT_TRUE(e->player()->isPlaying());
    EXPECT_GE(e->player()->currentTime(), 1.5) << "resumed where the playhead was";
    e->togglePlayback();
    EXPECT_FALSE(e->isPlaying());
    EXPECT_FALSE(e->player()->isPlaying());

    // Within the last 0.05 s: Play starts from the beginning.
    e->scrub(3.96);
    // 3.96 s lies within 0.05 s of the 4.0 s end, so play rewinds to the start before playing.
    e->togglePlayback();
    EXPECT_TRUE(e->isPlaying());
    EXPECT_LT(e->player()->currentTime(), 0.5);
    EXPECT_LT(e->playhead(), 0.5);

    // Space asks the same.
    Q_EMIT e->playbackToggleRequested();
    EXPECT_FALSE(e->isPlaying());
}

TEST(ScreenEditorClip, TheObserverMovesThePlayheadUnlessTheSliderIsHeldAndStopsAtTheEnd)
{
    EditorFixture f;
    auto e = f.editor({numbered(f)}, clipHost());
    e->loadCurrent();
    ASSERT_TRUE(f.finishLoading(*e));

    e->togglePlayback();
    // While playing, the observed time moves the playhead; a NaN time resets it to 0 and leaves
    // playback running.
    e->observeTime(1.25);
    EXPECT_EQ(e->playhead(), 1.25);
    EXPECT_TRUE(e->isPlaying());
    e->observeTime(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(e->playhead(), 0);

    // Dragging the slider pauses; its value rules the playhead until it is let go.
    e->setScrubbing(true);
    EXPECT_FALSE(e->isPlaying());
    EXPECT_FALSE(e->player()->isPlaying());
    e->scrub(2.0);
    // While the slider is held, observed times are ignored and the scrubbed 2.0 stays.
    e->observeTime(0.4);
    EXPECT_EQ(e->playhead(), 2.0);
    e->setScrubbing(false);
    EXPECT_FALSE(e->isPlaying()) << "letting go doesn't resume";
    EXPECT_FALSE(e->isScrubbing());

    // Reaching the last 0.05 s ends playing in the editor's eyes.
    e->togglePlayback();
    // 3.94 s is still 0.06 s from the end and keeps playing; 3.95 s reaches the last 0.05 s and
    // stops.
    e->observeTime(3.94);
    EXPECT_TRUE(e->isPlaying());
    e->observeTime(3.95);
    EXPECT_FALSE(e->isPlaying());

    // Played through for real, the player pauses on its own and the button follows.
    e->scrub(3.5);
    // From 3.5 s, real playback runs about 0.5 s to the end; the player's own pause must reach the
    // editor with the playhead near 4.0.
    e->togglePlayback();
    ASSERT_TRUE(waitUntil([&] { return !e->isPlaying(); }));
    EXPECT_NEAR(e->playhead(), 4.0, 0.06);
}

TEST(ScreenEditorClip, WithoutAPlayerTheControlsOnlyMoveThePlayhead)
{
    EditorFixture f;
    auto e = f.editor({numbered(f)}, clipHost());
    // Without finishLoading there is no player: toggling doesn't start playback, scrubbing only
    // sets the playhead, and a refresh installs no composition.
    e->loadCurrent();  // not opened yet
    e->togglePlayback();
    EXPECT_FALSE(e->isPlaying());
    e->scrub(1.0);
    EXPECT_EQ(e->playhead(), 1.0);
    e->refreshVideoComposition();
    EXPECT_FALSE(e->videoComposition());
}

TEST(ScreenEditorClip, ThePreviewFollowsZonesAndTheOriginalSwitchAfterThePause)
{
    EditorFixture f;
    auto e = f.editor({numbered(f)}, clipHost({zone({0.1, 0.1, 0.5, 0.3})}));
    e->setCompositionDelay(std::chrono::milliseconds(20));
    e->loadCurrent();
    ASSERT_TRUE(f.finishLoading(*e));
    // Runs queued tasks repeatedly until no refresh is pending and the queue is empty; the result
    // is false if that never happens.
    const auto settled = [&] {
        return waitUntil([&] {
            f.tasks().runAll();
            return !e->compositionRefreshPending() && f.tasks().pending() == 0;
        });
    };
    ASSERT_TRUE(settled());
    ASSERT_TRUE(e->videoComposition());

    // The original: outlines go at once (the canvas's business), the blur after the pause.
    e->setShowOriginal(true);
    // Showing the original only marks a refresh pending; the blurred composition stays until the
    // 20 ms pause has passed.
    EXPECT_TRUE(e->compositionRefreshPending());
    EXPECT_TRUE(e->videoComposition()) << "not before the pause";
    ASSERT_TRUE(settled());
    EXPECT_FALSE(e->videoComposition());
    e->setShowOriginal(false);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(e->videoComposition());

    // A burst of edits rebuilds once.
    const quint64 before = e->player()->compositionGeneration();
    for (int i = 0; i < 5; ++i)
        e->setShapes({zone({0.1 + 0.01 * i, 0.1, 0.5, 0.3})});
    ASSERT_TRUE(settled());
    EXPECT_EQ(e->player()->compositionGeneration(), before + 1);

    // Without zones there is nothing to compose.
    e->setShapes({});
    ASSERT_TRUE(settled());
    EXPECT_FALSE(e->videoComposition());

    // A new style shows at once.
    e->setShapes({zone({0.1, 0.1, 0.5, 0.3})});
    ASSERT_TRUE(settled());
    const auto light = e->videoComposition();
    // Flips whichever preset is current, so the style always changes; the new composition appears
    // without waiting out the pause.
    f.settings().setRedactPreset(f.settings().redactPreset() == RedactPreset::dark ? RedactPreset::light
                                                                                  : RedactPreset::dark);
    EXPECT_FALSE(e->compositionRefreshPending());
    f.tasks().runAll();
    QCoreApplication::processEvents();
    EXPECT_NE(e->videoComposition(), light);
}

TEST(ScreenEditorClip, AnOlderRefreshNeverLandsAfterANewerOne)
{
    EditorFixture f;
    auto e = f.editor({numbered(f)}, clipHost());
    e->loadCurrent();
    ASSERT_TRUE(f.finishLoading(*e));
    // Drops the load's own pending refresh so only the two explicit refreshes below sit in the
    // queue.
    e->cancelCompositionRefresh();
    const quint64 installed = e->player()->compositionGeneration();

    e->setShapes({zone({0.1, 0.1, 0.2, 0.2})});
    e->refreshVideoComposition();
    e->setShapes({zone({0.5, 0.5, 0.2, 0.2})});
    e->refreshVideoComposition();
    e->cancelCompositionRefresh();
    // The two refreshes are queued in call order; running index 1 first lands the newer one, and
    // the older one at index 0 must then be discarded.
    ASSERT_EQ(f.tasks().pending(), 2u);
    f.tasks().run(1);  // the newer first
    const auto newer = e->videoComposition();
    ASSERT_TRUE(newer);
    f.tasks().run(0);
    EXPECT_EQ(e->videoComposition(), newer);
    // Only the newer refresh bumped the generation; the stale one installed nothing.
    EXPECT_EQ(e->player()->compositionGeneration(), installed + 1);

    // A refresh made for a clip since left is dropped too.
    e->refreshVideoComposition();
    // The queued refresh runs after the player is gone, so it finds no clip to install on.
    e->tearDownPlayer();
    f.tasks().runAll();
    EXPECT_FALSE(e->videoComposition());
}

TEST(ScreenEditorClip, OnlyTheLoadOfTheScreenShownInstallsItsPlayer)
{
    EditorFixture f;
    const QString wide = numbered(f, QStringLiteral("01.mov"), {96, 48});
    const QString tall = numbered(f, QStringLiteral("02.mov"), {48, 96});
    const QString still = f.writeStill(QStringLiteral("03.png"));
    auto e = f.editor({wide, tall, still}, clipHost());
    e->loadCurrent();
    // The switch to index 1 comes before the first load finishes; only the tall clip's load may
    // install a player.
    e->setIndex(1);  // overtakes the first load
    ASSERT_TRUE(f.finishLoading(*e));
    // Gives a late load of the wide clip time to land, so the size check below would catch it.
    QTest::qWait(100);
    EXPECT_EQ(e->videoSize(), QSizeF(48, 96));
    EXPECT_EQ(e->player()->path(), tall);

    // Playing, then another screen: the player goes at once.
    e->togglePlayback();
    // Leaving a playing clip clears the player, the playing flag, the playhead and the duration at
    // once, before the next load runs.
    e->setIndex(2);
    EXPECT_EQ(e->player(), nullptr);
    EXPECT_FALSE(e->isPlaying());
    EXPECT_EQ(e->playhead(), 0);
    EXPECT_EQ(e->videoDuration(), 0);
    ASSERT_TRUE(f.finishLoading(*e));
    // The still image has no video size.
    EXPECT_FALSE(e->videoSize());

    // Back on the clip: paused at the start again.
    e->setIndex(1);
    ASSERT_TRUE(f.finishLoading(*e));
    EXPECT_FALSE(e->isPlaying());
    EXPECT_EQ(e->playhead(), 0);
}

TEST(ScreenEditorClip, AClipThatCantBeOpenedSaysSo)
{
    EditorFixture f;
    // The file was never written, so the load ends in the failed state with the missing-file text
    // and an uneditable canvas.
    auto e = f.editor({f.path(QStringLiteral("gone.mov"))}, clipHost());
    e->loadCurrent();
    ASSERT_TRUE(f.finishLoading(*e));
    EXPECT_EQ(e->loadState(), ScreenEditor::LoadState::failed);
    EXPECT_EQ(e->loadFailure(), ScreenEditor::missingFileText());
    EXPECT_EQ(e->player(), nullptr);
    EXPECT_FALSE(e->canvasEditable());
}

TEST(ScreenEditorClip, ASaveShowsItsProgressAndCanBeStopped)
{
    EditorFixture f;
    auto promise = std::make_shared<QPromise<bool>>();
    ScreenEditorHost host = clipHost();
    // The test drives the save's future by hand: a 0 to 1000 progress range, so a value of 250
    // reads as 0.25.
    host.persistVideo = [promise](int, const std::vector<RedactShape>&, const RedactStyle&) {
        promise->start();
        promise->setProgressRange(0, 1000);
        return promise->future();
    };
    auto e = f.editor({numbered(f)}, host);
    e->loadCurrent();
    ASSERT_TRUE(f.finishLoading(*e));
    e->setShapes({zone({0.1, 0.1, 0.2, 0.2})});
    const QString baseline = e->baselineSig();

    e->save();
    EXPECT_TRUE(e->working());
    // Before any value is reported, progress reads 0.0 rather than empty.
    EXPECT_EQ(e->videoSaveProgress(), 0.0);
    promise->setProgressValue(250);
    ASSERT_TRUE(waitUntil([&] { return e->videoSaveProgress() == 0.25; }));

    // Playback goes on while the clip is encoded.
    e->togglePlayback();
    EXPECT_TRUE(e->isPlaying());

    // Cancelling must reach the promise the host returned; the test then finishes it as an encoder
    // would.
    e->cancelVideoSave();
    EXPECT_TRUE(promise->isCanceled()) << "the stop reaches the encoder";
    promise->finish();
    ASSERT_TRUE(waitUntil([&] { return !e->working(); }));
    EXPECT_FALSE(e->videoSaveProgress());
    EXPECT_FALSE(e->videoSaveFailed()) << "a stop the user asked for is no failure";
    // A stopped save doesn't move the baseline, so the edits still count as unsaved.
    EXPECT_EQ(e->baselineSig(), baseline);
    EXPECT_TRUE(e->hasUnsavedChanges());
}
