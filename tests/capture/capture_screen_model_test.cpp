/*
 * Drives CaptureScreenModel through whole capture sessions, built by ModelFixture over a temporary
 * library, test settings and a CaptureRig that provides camera, window devices, sound, scheduling
 * and clock services. A test first makes the model appear and feeds it a frame, then presses keys
 * and calls actions such as startSession, spaceKey, startVideo, toggleVideo, captureScreen, stop
 * and finishSession. Stills, clips and saves finish asynchronously, so tests wait on screen
 * counts, staged file names, the error line or the list of saved folders. The save callback
 * records each folder name the model reports, which is how a test sees that a flow reached disk.
 */
#include "capture/capture_screen_model.h"
#include "capture/capture_wording.h"
#include "library/library_harness.h"
#include "platform/capture_error.h"
#include "storage/app_settings.h"
#include "storage/flow_store.h"
#include "support/capture_rig.h"
#include "support/future_wait.h"
#include "support/temp_library.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// A capture screen's model over a temporary library with the rig's camera.
struct ModelFixture {
    // Declared before the model, so the library, settings and rig are built first and the model is
    // destroyed first.
    TempLibrary lib;
    // Settings live under the temporary library's root, so remembered values such as the last
    // application stay inside the test.
    TestSettings settings{lib.root()};
    CaptureRig rig;
    QStringList saved;
    std::unique_ptr<CaptureScreenModel> model;

    // Passing build = false lets a test adjust the rig or settings (refused start, permission,
    // devices, frame size, clock) before make constructs the model.
    explicit ModelFixture(std::optional<CaptureAppendTarget> target = std::nullopt, bool build = true)
    {
        QDir().mkpath(lib.root());
        if (build)
            make(std::move(target));
    }
    // Replaces any earlier model. The save callback appends each reported folder name to saved.
    void make(std::optional<CaptureAppendTarget> target = std::nullopt)
    {
        model = std::make_unique<CaptureScreenModel>(
            *settings, std::move(target), [this](const QString& folder) { saved << folder; }, rig.services());
    }
    // Shown, running, with a frame.
    bool ready()
    {
        // Returns false when capture did not start or the rig could not deliver a frame.
        model->appear();
        return model->capture().isRunning() && rig.feed(model->capture());
    }
    // Presses Space and waits until the session holds exactly one more screen. It is false if
    // waitUntil gives up, for example when Space takes no still because no session is running.
    bool still()
    {
        const qint64 before = model->session().screenCount();
        model->spaceKey();
        return waitUntil([&] { return model->session().screenCount() == before + 1; });
    }
    // Bare file names, so tests can compare them without the staging folder's path.
    std::vector<QString> stagedNames() const
    {
        std::vector<QString> out;
        for (const QString& path : model->session().stagedThumbnails())
            out.push_back(QFileInfo(path).fileName());
        return out;
    }
};

// The saved flow's screen file names, in the order its metadata lists them.
std::vector<QString> screenFiles(const FlowMeta& meta)
{
    std::vector<QString> out;
    for (const ScreenRef& s : meta.screens)
        out.push_back(s.filename);
    return out;
}

}  // namespace

// Start, two stills, a clip started and ended by keys, Stop, the sheet's Save: a new flow on
// disk, reported to the host by its folder name.
TEST(CaptureScreenModel, KeyDrivenSessionEndsInASavedFlow)
{
    ModelFixture f;
    ASSERT_TRUE(f.ready());
    EXPECT_EQ(f.model->situation(), CaptureScreenModel::Situation::ready);
    // Before startSession, Space is ignored and nothing is staged.
    f.model->spaceKey();  // no session: nothing
    EXPECT_EQ(f.model->session().screenCount(), 0);

    f.model->startSession();
    ASSERT_EQ(f.model->situation(), CaptureScreenModel::Situation::session);
    ASSERT_TRUE(f.still());
    ASSERT_TRUE(f.rig.feed(f.model->capture()));
    ASSERT_TRUE(f.still());
    // The rig records each sound as name@volume, here the default shutter at full volume.
    EXPECT_EQ(f.rig.played, (QStringList{"Shutter@1", "Shutter@1"}));
    EXPECT_TRUE(f.model->justCaptured());

    f.model->startVideo();
    ASSERT_EQ(f.model->situation(), CaptureScreenModel::Situation::clip);
    EXPECT_TRUE(f.model->capture().isRecordingVideo());
    ASSERT_TRUE(f.rig.feed(f.model->capture(), 5));
    EXPECT_TRUE(waitUntil([&] { return f.model->videoStartedAt().has_value(); })) << "the clip's first frame";
    // Space during a clip only ends it, so the count goes from 2 to 3 with the clip and no extra
    // still.
    f.model->spaceKey();  // during a clip Space ends it and takes no still
    ASSERT_TRUE(waitUntil([&] { return f.model->session().screenCount() == 3; }));
    // Screens are numbered in capture order and named by kind: png for stills, mov for clips.
    EXPECT_EQ(f.stagedNames(), (std::vector<QString>{"01.png", "02.png", "03.mov"}));
    EXPECT_EQ(f.model->situation(), CaptureScreenModel::Situation::session);
    EXPECT_FALSE(f.model->videoStartedAt().has_value());
    EXPECT_EQ(f.rig.played.size(), 3) << "a committed clip sounds too";

    QSignalSpy sheet(f.model.get(), &CaptureScreenModel::finishSheetRequested);
    f.model->stop();
    ASSERT_EQ(sheet.size(), 1);
    f.model->finishSession(QStringLiteral("Shop"), QStringLiteral("Sign up"), QStringLiteral("Onboarding"));
    ASSERT_TRUE(waitUntil([&] { return !f.saved.isEmpty(); }));
    // The folder is built from application, category and name, lower-cased and with spaces as
    // dashes, so "Sign up" becomes "sign-up".
    EXPECT_EQ(f.saved, QStringList{"shop/onboarding/sign-up"});
    const FlowMeta meta = f.lib.store().readMeta(f.saved.front());
    EXPECT_EQ(meta.name, "Sign up");
    EXPECT_EQ(meta.deviceName, std::optional<QString>("Test iPhone"));
    EXPECT_EQ(screenFiles(meta), (std::vector<QString>{"01.png", "02.png", "03.mov"}));
    EXPECT_TRUE(QFile::exists(f.lib.path(QStringLiteral("shop/onboarding/sign-up/03.mov"))));
    // A successful save remembers the application and category for the next sheet.
    EXPECT_EQ(f.settings->lastApplication(), "Shop");
    EXPECT_EQ(f.settings->lastCategory(), "Onboarding");
    EXPECT_FALSE(f.model->session().isRecording());
    EXPECT_FALSE(f.model->errorMessage().has_value());
}

// Stop while a clip runs ends the clip; the save waits for it, so the flow keeps it.
TEST(CaptureScreenModel, StopDuringAClipKeepsTheClip)
{
    ModelFixture f;
    ASSERT_TRUE(f.ready());
    f.model->startSession();
    f.model->toggleVideo();
    ASSERT_TRUE(f.rig.feed(f.model->capture(), 4));
    f.model->stop();
    // With no application or category, the flow goes under "uncategorized" for both, and the
    // folder name is derived from the name.
    f.model->finishSession(std::nullopt, QStringLiteral("Clip only"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !f.saved.isEmpty(); }));
    EXPECT_EQ(screenFiles(f.lib.store().readMeta(f.saved.front())), std::vector<QString>{"01.mov"});
    EXPECT_EQ(f.saved.front(), "uncategorized/uncategorized/clip-only");
}

// The global still shortcut takes a still during a clip and the clip goes on; the clip
// shortcut ends it. Without a session both do nothing, silently.
TEST(CaptureScreenModel, GlobalShortcutActionsFollowTheSession)
{
    ModelFixture f;
    ASSERT_TRUE(f.ready());
    // Without a session, both shortcuts do nothing: no clip, no sound and no scheduled badge end.
    f.model->captureScreen();
    f.model->toggleVideo();
    EXPECT_FALSE(f.model->capture().isRecordingVideo());
    EXPECT_TRUE(f.rig.played.isEmpty());
    EXPECT_TRUE(f.rig.scheduled.empty()) << "no badge";

    f.model->startSession();
    f.model->toggleVideo();
    ASSERT_TRUE(f.model->session().isRecordingVideo());
    // startVideo during a running clip is declined, so the clip already started goes on.
    f.model->startVideo();  // Alt+Space during a clip declines
    f.model->captureScreen();
    ASSERT_TRUE(waitUntil([&] { return f.model->session().screenCount() == 1; }));
    EXPECT_TRUE(f.model->session().isRecordingVideo()) << "the clip goes on";
    ASSERT_TRUE(f.rig.feed(f.model->capture(), 3));
    f.model->toggleVideo();
    // The clip took number 01 when it started and the still took 02, but staging follows
    // completion order, so the still is listed first.
    ASSERT_TRUE(waitUntil([&] { return f.model->session().screenCount() == 2; }));
    // Joined in order: the still when written, the clip when it ended.
    EXPECT_EQ(f.stagedNames(), (std::vector<QString>{"02.png", "01.mov"}));
}

// A lost source says so until a new listing (Refresh) finds its device again and starts it.
TEST(CaptureScreenModel, ALostSourceIsStartedAgainByTheNextListing)
{
    ModelFixture f;
    ASSERT_TRUE(f.ready());
    // The rig's source fails as if unplugged. The model stops capture, keeps the reason and drops
    // the last live frame.
    f.rig.source()->failNow(QStringLiteral("The camera was unplugged."));
    ASSERT_TRUE(waitUntil([&] { return !f.model->capture().isRunning(); }));
    EXPECT_EQ(f.model->sourceStopped(), std::optional<QString>("The camera was unplugged."));
    EXPECT_TRUE(f.model->capture().liveFrame().isNull());

    // A new listing finds the device again and starts it with a fresh source, the rig's second.
    f.model->devices().refresh();
    ASSERT_TRUE(waitUntil([&] { return f.model->capture().isRunning(); }));
    EXPECT_EQ(f.rig.sourcesMade, 2);
    EXPECT_FALSE(f.model->sourceStopped().has_value());
    ASSERT_TRUE(f.rig.feed(f.model->capture()));
    EXPECT_TRUE(f.model->connected());
}

// The REC clock counts from the clip's first frame, not from when the key was pressed.
TEST(CaptureScreenModel, TheClipClockStartsAtTheClipsFirstFrame)
{
    // The model is built here by hand so that its clock can be replaced.
    ModelFixture f(std::nullopt, false);
    Date clock = Date::fromUnixSeconds(1000);
    CaptureScreenServices services = f.rig.services();
    // The lambda reads clock by reference, so every later assignment moves the model's time.
    services.now = [&] { return clock; };
    f.model = std::make_unique<CaptureScreenModel>(*f.settings, std::nullopt, [](const QString&) {}, services);
    ASSERT_TRUE(f.ready());
    f.model->startSession();
    f.model->startVideo();
    ASSERT_TRUE(f.model->session().isRecordingVideo());
    EXPECT_FALSE(f.model->videoStartedAt().has_value()) << "no frame yet: REC without a clock";

    // Time moves to 1001.5 s before any clip frame arrives, so the clip's start is stamped with
    // the first frame's time, not the key press at 1000 s.
    clock = Date::fromUnixSeconds(1001.5);
    ASSERT_TRUE(f.rig.feed(f.model->capture(), 2));
    ASSERT_TRUE(waitUntil([&] { return f.model->videoStartedAt().has_value(); }));
    EXPECT_EQ(*f.model->videoStartedAt(), Date::fromUnixSeconds(1001.5));
    // 1003.0 − 1001.5 = 1.5 s, which truncates to "00:01".
    EXPECT_EQ(CaptureWording::clock(f.model->videoStartedAt(), Date::fromUnixSeconds(1003.0)), "00:01");

    f.model->spaceKey();
    ASSERT_TRUE(waitUntil([&] { return !f.model->session().isRecordingVideo(); }));
    EXPECT_FALSE(f.model->videoStartedAt().has_value());
}

// Every failure ends in the error line with its own text; Start clears it.
TEST(CaptureScreenModel, ErrorLines)
{
    {
        SCOPED_TRACE("camera refuses");
        ModelFixture f(std::nullopt, false);
        // refuseStart must be set before make, since the model tries the camera when it appears.
        f.rig.refuseStart = true;
        f.make();
        f.model->appear();
        EXPECT_EQ(f.model->errorMessage(),
                  QStringLiteral("Couldn't switch device: ") +
                      CaptureError(CaptureError::Kind::cameraUnavailable, QStringLiteral("refused by the test")).text());
    }
    {
        SCOPED_TRACE("window stream refuses");
        ModelFixture f(std::nullopt, false);
        // With no cameras and simulators included, the window stream is the only device. Its
        // refused start shows a window-specific error line.
        f.rig.cameras.clear();
        f.rig.windows = {DeviceInfo{QStringLiteral("window:42"), QStringLiteral("Pixel 8 — scrcpy"), true, {}}};
        f.rig.refuseStart = true;
        f.settings->setIncludeSimulator(true);
        f.make();
        f.model->appear();
        ASSERT_TRUE(waitUntil([&] { return f.model->hasDevice(); }));
        ASSERT_TRUE(waitUntil([&] { return f.model->errorMessage().has_value(); }));
        EXPECT_TRUE(f.model->errorMessage()->startsWith("Couldn't start capturing the window: The camera"));
        // Starting a session clears any earlier error line.
        f.model->startSession();
        EXPECT_FALSE(f.model->errorMessage().has_value()) << "Start clears the line";
    }
    {
        SCOPED_TRACE("session can't start");
        ModelFixture f;
        ASSERT_TRUE(f.ready());
        // A plain file at the staging folder's path makes startSession fail, and no session runs.
        f.lib.writeFile(QStringLiteral(".inprogress"), "a file where the staging folder goes");
        f.model->startSession();
        ASSERT_TRUE(f.model->errorMessage().has_value());
        EXPECT_TRUE(f.model->errorMessage()->startsWith("Couldn't start session: "));
        EXPECT_FALSE(f.model->session().isRecording());
    }
    {
        SCOPED_TRACE("nothing to save");
        ModelFixture f;
        ASSERT_TRUE(f.ready());
        f.model->startSession();
        ASSERT_TRUE(f.still());
        // Deleting the only staged still leaves the session empty, so saving reports that there is
        // nothing to save.
        f.model->session().deleteStaged(QStringLiteral("01.png"));
        f.model->stop();
        f.model->finishSession(std::nullopt, QString(), std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return f.model->errorMessage().has_value(); }));
        EXPECT_EQ(*f.model->errorMessage(), "No screens captured — nothing to save.");
        EXPECT_TRUE(f.saved.isEmpty());
        EXPECT_FALSE(f.model->session().isRecording());
    }
    {
        SCOPED_TRACE("save fails");
        ModelFixture f;
        ASSERT_TRUE(f.ready());
        f.model->startSession();
        ASSERT_TRUE(f.still());
        // A directory where index.json should be makes the save fail.
        QDir().mkpath(f.lib.path(QStringLiteral("index.json")));  // unreadable as a file
        f.model->stop();
        f.model->finishSession(QStringLiteral("Shop"), QStringLiteral("Broken"), std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return f.model->errorMessage().has_value(); }));
        EXPECT_TRUE(f.model->errorMessage()->startsWith("Couldn't save: "));
        EXPECT_TRUE(f.saved.isEmpty());
        // On a failed save the session and its one staged screen survive, so the user can save
        // again.
        EXPECT_TRUE(f.model->session().isRecording()) << "the staged screens stay for another try";
        EXPECT_EQ(f.model->session().screenCount(), 1);
    }
    {
        SCOPED_TRACE("nothing appended");
        // The target flow exists with one screen, but nothing is captured. Stop then reports that
        // no screens were added.
        ModelFixture f(CaptureAppendTarget{QStringLiteral("shop/x/flow"), QStringLiteral("Flow"), QString()});
        f.lib.addFlow(QStringLiteral("shop/x/flow"), QStringLiteral("Flow"), QStringLiteral("Shop"), QStringLiteral("X"), 1);
        ASSERT_TRUE(f.ready());
        f.model->startSession();
        f.model->stop();
        ASSERT_TRUE(waitUntil([&] { return f.model->errorMessage().has_value(); }));
        EXPECT_EQ(*f.model->errorMessage(), "No screens added.");
    }
    {
        SCOPED_TRACE("append fails");
        // The target folder was never created, so appending the still fails with its own error
        // line and nothing is reported to the host.
        ModelFixture f(CaptureAppendTarget{QStringLiteral("shop/x/gone"), QStringLiteral("Gone"), QString()});
        ASSERT_TRUE(f.ready());
        f.model->startSession();
        ASSERT_TRUE(f.still());
        f.model->stop();
        ASSERT_TRUE(waitUntil([&] { return f.model->errorMessage().has_value(); }));
        EXPECT_TRUE(f.model->errorMessage()->startsWith("Couldn't add screens: "));
        EXPECT_TRUE(f.saved.isEmpty());
    }
}

// Append mode: the banner names the flow, Stop saves at once without the sheet and the host
// hears the target's folder name.
TEST(CaptureScreenModel, AppendModeSavesWithoutTheSheet)
{
    ModelFixture f(CaptureAppendTarget{QStringLiteral("shop/checkout/pay"), QStringLiteral("Pay with card"), QString()});
    f.lib.addFlow(QStringLiteral("shop/checkout/pay"), QStringLiteral("Pay with card"), QStringLiteral("Shop"),
                  QStringLiteral("Checkout"), 2);
    // The banner depends only on the append target, so it is set before the model appears.
    EXPECT_EQ(f.model->bannerText(), std::optional<QString>("Adding screens to: Pay with card"));
    ASSERT_TRUE(f.ready());
    f.model->startSession();
    ASSERT_TRUE(f.still());
    QSignalSpy sheet(f.model.get(), &CaptureScreenModel::finishSheetRequested);
    // In append mode Stop saves at once. The spy confirms the finish sheet is never requested.
    f.model->stop();
    ASSERT_TRUE(waitUntil([&] { return !f.saved.isEmpty(); }));
    EXPECT_EQ(sheet.size(), 0);
    EXPECT_EQ(f.saved, QStringList{"shop/checkout/pay"});
    // Two existing screens plus the new still make three.
    EXPECT_EQ(f.lib.store().readMeta(QStringLiteral("shop/checkout/pay")).screens.size(), 3u);
}

// Cancel with nothing staged ends at once; with screens it asks, naming how many.
TEST(CaptureScreenModel, CancelAsksOnlyWithStagedScreens)
{
    ModelFixture f;
    ASSERT_TRUE(f.ready());
    QSignalSpy asked(f.model.get(), &CaptureScreenModel::cancelConfirmationRequested);
    f.model->startSession();
    // An empty session ends at once, without a confirmation request.
    f.model->cancelSession();
    EXPECT_EQ(asked.size(), 0);
    EXPECT_FALSE(f.model->session().isRecording());

    f.model->startSession();
    // The staging path is kept so the test can check that discarding removes it.
    const QString staging = *f.model->session().stagingDir();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.still());
    // A clip is started but has not ended, so the question counts only the three stills.
    f.model->toggleVideo();
    f.model->cancelSession();
    ASSERT_EQ(asked.size(), 1);
    // The signal's first argument is the number of staged screens.
    EXPECT_EQ(asked.front().front().toLongLong(), 3);
    EXPECT_TRUE(f.model->session().isRecording()) << "asking changes nothing";
    EXPECT_TRUE(f.model->hasWorkToLose());
    // discardSession ends the session and deletes its staging folder.
    f.model->discardSession();
    EXPECT_FALSE(f.model->session().isRecording());
    EXPECT_FALSE(QFileInfo::exists(staging));
}

// Each badge flash ends on its own time: a second still does not extend the first one's.
TEST(CaptureScreenModel, CapturedBadgeEndsAfterTheFirstFlash)
{
    ModelFixture f;
    ASSERT_TRUE(f.ready());
    f.model->startSession();
    ASSERT_TRUE(f.still());
    ASSERT_TRUE(f.still());
    // Each still schedules its own badge end with the rig instead of moving one shared end.
    ASSERT_EQ(f.rig.scheduled.size(), 2u);
    EXPECT_TRUE(f.model->justCaptured());
    // Running only the first still's scheduled end clears the badge, even though a second still
    // was taken later.
    f.rig.scheduled.front()();
    EXPECT_FALSE(f.model->justCaptured());
}

// The sound follows the preferences at the moment of the capture, clamped by the player.
TEST(CaptureScreenModel, SoundFollowsThePreferences)
{
    ModelFixture f;
    ASSERT_TRUE(f.ready());
    // Sound name and volume are read at each capture, not when the session starts.
    f.settings->setShutterSoundName(QStringLiteral("bell"));
    f.settings->setShutterVolume(0.25);
    f.model->startSession();
    ASSERT_TRUE(f.still());
    // Turning the sound off in settings silences the second still, so only the first one is
    // recorded.
    f.model->toggleSound();
    EXPECT_FALSE(f.settings->shutterSoundEnabled());
    ASSERT_TRUE(f.still());
    EXPECT_EQ(f.rig.played, QStringList{"bell@0.25"});
}

// Camera access: a refused camera starts nothing and says nothing (the placeholder tells);
// a window needs no access; a camera that fails for want of access shows the placeholder.
TEST(CaptureScreenModel, CameraAccess)
{
    {
        ModelFixture f(std::nullopt, false);
        // With camera access denied, appearing makes no source and shows no error line, because
        // the placeholder explains instead.
        f.rig.permission = CameraPermission::denied;
        f.make();
        f.model->appear();
        EXPECT_FALSE(f.model->capture().isRunning());
        EXPECT_EQ(f.rig.sourcesMade, 0);
        EXPECT_FALSE(f.model->errorMessage().has_value());
        EXPECT_EQ(f.model->effectivePermission(), CameraPermission::denied);
    }
    {
        ModelFixture f(std::nullopt, false);
        f.rig.permission = CameraPermission::denied;
        f.rig.cameras.clear();
        // The only device is a window stream, which starts despite denied camera access and
        // reports access as authorized.
        f.rig.windows = {DeviceInfo{QStringLiteral("window:7"), QStringLiteral("Pixel 7 — scrcpy"), true, {}}};
        f.settings->setIncludeSimulator(true);
        f.make();
        f.model->appear();
        ASSERT_TRUE(waitUntil([&] { return f.model->capture().isRunning(); }));
        EXPECT_EQ(f.model->effectivePermission(), CameraPermission::authorized);
    }
    {
        ModelFixture f(std::nullopt, false);
        // The start is refused, and a new permission check then says denied. The model shows the
        // denied state without an error line.
        f.rig.refuseStart = true;
        f.rig.permissionLater = CameraPermission::denied;
        f.make();
        f.model->appear();
        EXPECT_EQ(f.model->effectivePermission(), CameraPermission::denied);
        EXPECT_FALSE(f.model->errorMessage().has_value());
    }
}

// Derived values: the aspect falls back to a phone's before the first frame; a flow outside
// the library is reported by its whole path.
TEST(CaptureScreenModel, DerivedValues)
{
    // The rig's frame size is set before make, so the resolution comes from the rig's frames.
    ModelFixture f(std::nullopt, false);
    f.rig.frameSize = QSize(1179, 2556);
    f.make();
    // Before any frame the aspect falls back to a phone's 9 : 19.5, and the model counts as not
    // connected.
    EXPECT_DOUBLE_EQ(f.model->aspect(), 9.0 / 19.5);
    EXPECT_FALSE(f.model->connected());
    ASSERT_TRUE(f.ready());
    EXPECT_TRUE(waitUntil([&] { return f.model->capture().resolution() == QSize(1179, 2556); }));
    // Once frames arrive, the aspect is the resolution's width over height: 1179 / 2556.
    EXPECT_DOUBLE_EQ(f.model->aspect(), 1179.0 / 2556.0);
    EXPECT_TRUE(f.model->connected());
    EXPECT_EQ(f.model->deviceName(), std::optional<QString>("Test iPhone"));
    // Paths inside the library are reported relative to its root. Paths outside, including a
    // sibling whose name begins with the root's name, are reported whole.
    EXPECT_EQ(f.model->folderName(f.lib.path(QStringLiteral("a/b/c"))), "a/b/c");
    EXPECT_EQ(f.model->folderName(QStringLiteral("/elsewhere/a/b")), "/elsewhere/a/b");
    EXPECT_EQ(f.model->folderName(f.lib.root() + QStringLiteral("-other/x")), f.lib.root() + QStringLiteral("-other/x"));
}
