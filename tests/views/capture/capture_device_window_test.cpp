// The capture screen on a real device window of a private X server: the window is minimised,
// resized, closed and opened again while a session and a clip run.
#include "capture/capture_screen_model.h"
#include "capture/device_windows.h"
#include "library/library_harness.h"
#include "platform/video_reader.h"
#include "platform/x11_window_source.h"
#include "platform/x11_windows.h"
#include "support/capture_rig.h"
#include "support/future_wait.h"
#include "support/temp_library.h"
#include "support/test_clips.h"
#include "support/x11_test_window.h"
#include "support/xvfb_server.h"
#include "views/capture/capture_badge.h"
#include "views/capture/capture_preview.h"
#include "views/capture/capture_screen.h"
#include "views/capture/device_selector.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

const QSize kPhone(300, 640);
const QRgb kRed = qRgb(220, 30, 30);
const QRgb kBlue = qRgb(30, 40, 220);
const QRgb kGreen = qRgb(30, 200, 60);

// A colour through a lossy encoding: each channel within a few steps.
bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 40;
}

class CaptureDeviceWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new XvfbServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << server->errorOutput().toStdString();
        QDir().mkpath(lib.root());
        phone = std::make_unique<X11TestWindow>(server->display(), kPhone, "scrcpy", "scrcpy", QStringLiteral("Pixel 7"));
        ASSERT_TRUE(phone->isValid());
        phone->repaintSolid(kRed);
    }

    // The screen, shown and active, on the phone window. Frames are live for `liveMs`, and a
    // lost window is looked for every 100 ms.
    void open(int liveMs = 300)
    {
        settings->setIncludeSimulator(true);
        CaptureScreenOptions options;
        options.services = rig.services();
        const QByteArray display = server->display();
        options.services.cameras = [] { return std::vector<DeviceInfo>{}; };
        options.services.windows = [display] { return DeviceWindows::devicesFrom(X11Windows::list(display)); };
        options.services.makeSource = [display](const DeviceInfo& d) {
            return std::make_unique<X11WindowSource>(*DeviceWindows::windowId(d.id), 30, display);
        };
        options.services.capture = CaptureService::Options{};
        options.services.capture.liveMilliseconds = liveMs;
        options.services.relistMilliseconds = 100;
        options.confirm = [this](QWidget*, const CaptureConfirmation& q) {
            asked.push_back(q);
            return false;
        };
        screen = std::make_unique<CaptureScreen>(
            *settings, std::nullopt, [this](const QString& f) { saved << f; }, std::move(options));
        screen->resize(700, 1000);
        screen->show();
        QApplication::setActiveWindow(screen.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        ASSERT_TRUE(waitUntil([&] { return model().devices().selectedWindowID().has_value(); }));
        model().devices().select(DeviceWindows::kIdPrefix + QString::number(phone->id()));
        ASSERT_TRUE(waitUntil([&] { return model().connected() && !model().capture().liveFrame().isNull(); }));
    }

    CaptureScreenModel& model() { return screen->model(); }
    const SessionController& session() { return model().session(); }
    void key(int key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(screen.get(), Qt::Key(key), mods); }
    bool recBadgeShown() const { return screen->preview()->recordingBadge()->isVisible(); }
    int framesTaken() { return model().capture().clipFramesTaken(); }
    // Waits until the clip took `count` frames more than `since`: a busy machine drops frames,
    // so a clip's content is waited for, not a time.
    bool clipTakes(int since, int count)
    {
        return waitUntil([&] { return framesTaken() >= since + count; });
    }
    // The latest live frame shows `colour` at its centre.
    bool liveShows(QRgb colour)
    {
        const QImage frame = model().capture().liveFrame();
        return !frame.isNull() && near(frame.pixel(frame.width() / 2, frame.height() / 2), colour);
    }

    static XvfbServer* server;
    TempLibrary lib;
    TestSettings settings{lib.root()};
    CaptureRig rig;
    std::unique_ptr<X11TestWindow> phone;
    std::unique_ptr<CaptureScreen> screen;
    std::vector<CaptureConfirmation> asked;
    QStringList saved;
};

XvfbServer* CaptureDeviceWindowTest::server = nullptr;

}  // namespace

// Minimised for much longer than a frame stays live during a clip: the clip pauses and the
// screen keeps its REC badge; restored, the clip goes on with the window as it is now, also
// through a resize, and Space then ends it. The file's time runs on: the picture from before
// the pause is held no longer than the pause lasted, and the clip is as long as the take.
TEST_F(CaptureDeviceWindowTest, AMinimisedWindowPausesTheClipWhichGoesOnWhenItIsRestored)
{
    open();
    key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(session().isRecording());
    const int beforeClip = framesTaken();
    key(Qt::Key_Space, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return model().videoStartedAt().has_value(); }));
    QElapsedTimer take;
    take.start();
    ASSERT_TRUE(clipTakes(beforeClip, 8));

    QElapsedTimer pause;
    phone->unmap();
    pause.start();
    ASSERT_TRUE(waitUntil([&] { return model().sourceStopped().has_value(); }));
    EXPECT_EQ(screen->preview()->messageTitle(), CaptureScreenModel::sourceStoppedTitle);
    EXPECT_TRUE(session().isRecordingVideo());
    EXPECT_TRUE(model().capture().isRecordingVideo()) << "the clip is paused, not ended";
    EXPECT_TRUE(recBadgeShown());
    phone->repaintSolid(kBlue);
    QTest::qWait(std::max(0, 1500 - int(pause.elapsed())));
    const qint64 mappedAt = pause.elapsed();
    phone->map();
    ASSERT_TRUE(waitUntil([&] { return liveShows(kBlue); }));
    const qint64 liveAgainAt = pause.elapsed();
    EXPECT_TRUE(session().isRecordingVideo());
    EXPECT_TRUE(recBadgeShown());
    ASSERT_TRUE(clipTakes(framesTaken(), 6)) << "the clip goes on after the pause";

    phone->resize(QSize(360, 700), 2);
    ASSERT_TRUE(waitUntil([&] { return model().capture().liveFrame().size() == QSize(360, 700); }));
    ASSERT_TRUE(clipTakes(framesTaken(), 6)) << "and after the resize";
    EXPECT_TRUE(session().isRecordingVideo()) << "a resize goes on in the same clip";

    const double takeSeconds = take.elapsed() / 1000.0;
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !session().isRecordingVideo(); }));
    QTest::qWait(100);
    ASSERT_EQ(session().screenCount(), 1) << "Space ended the clip and took no still";
    const QString clip = session().stagedThumbnails().front();
    ASSERT_TRUE(clip.endsWith("01.mov"));
    EXPECT_FALSE(recBadgeShown());

    const ClipFacts facts = clipFacts(clip);
    ASSERT_GE(facts.framePts.size(), 20u);
    EXPECT_EQ(facts.size, kPhone) << "the clip keeps the size it began with";
    EXPECT_NEAR(facts.framePts.back(), takeSeconds, 0.5) << "the clip runs to the end of the take";
    size_t gapAt = 1;
    for (size_t i = 1; i < facts.framePts.size(); ++i) {
        if (facts.framePts[i] - facts.framePts[i - 1] > facts.framePts[gapAt] - facts.framePts[gapAt - 1])
            gapAt = i;
    }
    const double held = facts.framePts[gapAt] - facts.framePts[gapAt - 1];
    EXPECT_GE(held, mappedAt / 1000.0 - 0.1) << "the pause is in the clip's time";
    EXPECT_LE(held, liveAgainAt / 1000.0 + 0.25) << "no frozen gap longer than the pause";

    // Before the pause the red window, after it the blue one.
    VideoReader reader(clip);
    int before = 0;
    int after = 0;
    while (const std::optional<VideoReader::Frame> frame = reader.nextFrame()) {
        const QRgb centre = frame->image.pixel(frame->image.width() / 2, frame->image.height() / 2);
        if (frame->time < facts.framePts[gapAt] - 0.001) {
            before += 1;
            EXPECT_TRUE(near(centre, kRed)) << "at " << frame->time;
        } else if (frame->time < facts.framePts[gapAt] + 0.15) {
            after += 1;
            EXPECT_TRUE(near(centre, kBlue)) << "at " << frame->time;
        }
    }
    EXPECT_GE(before, 5);
    EXPECT_GE(after, 2);
}

// The device window closes during a clip, as a mirroring receiver's does when the phone
// disconnects: the clip ends and the screen shows it ended, Space stages nothing while the
// window is gone, and the selector, disabled, still names the device. The receiver opens a new
// window of the same class and title: the session takes it up by itself, and the next still
// is of it. A window of the same class and title open all along is not taken instead.
TEST_F(CaptureDeviceWindowTest, AClosedWindowEndsTheClipAndIsTakenUpAgainWhenItReopens)
{
    X11TestWindow twin(server->display(), kPhone, "scrcpy", "scrcpy", QStringLiteral("Pixel 7"));
    X11TestWindow other(server->display(), kPhone, "scrcpy", "scrcpy", QStringLiteral("Pixel 8"));
    ASSERT_TRUE(twin.isValid() && other.isValid());
    open();
    const QString deviceLabel = screen->deviceSelector()->label();
    key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return session().screenCount() == 1; }));
    const int beforeClip = framesTaken();
    key(Qt::Key_Space, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return model().videoStartedAt().has_value(); }));
    ASSERT_TRUE(clipTakes(beforeClip, 5));

    const QString lostID = DeviceWindows::kIdPrefix + QString::number(phone->id());
    phone->destroy();
    ASSERT_TRUE(waitUntil([&] { return !session().isRecordingVideo(); }));
    ASSERT_EQ(session().screenCount(), 2) << "the clip ended and joined";
    EXPECT_TRUE(session().stagedThumbnails().back().endsWith("02.mov"));
    EXPECT_FALSE(recBadgeShown());
    EXPECT_FALSE(model().videoStartedAt().has_value()) << "no REC clock";
    EXPECT_EQ(screen->preview()->messageTitle(), CaptureScreenModel::sourceStoppedTitle);
    EXPECT_FALSE(screen->deviceSelector()->isEnabled());
    EXPECT_EQ(screen->deviceSelector()->label(), deviceLabel);
    key(Qt::Key_Space);
    QTest::qWait(400);  // a few listings of the windows
    EXPECT_EQ(session().screenCount(), 2) << "nothing staged while the window is gone";
    EXPECT_FALSE(model().connected()) << "neither the twin nor another window is taken instead";
    EXPECT_EQ(model().devices().selectedID(), lostID);

    X11TestWindow reopened(server->display(), kPhone, "scrcpy", "scrcpy", QStringLiteral("Pixel 7"));
    reopened.repaintSolid(kGreen);
    ASSERT_TRUE(waitUntil([&] { return model().connected() && liveShows(kGreen); }));
    EXPECT_EQ(model().devices().selectedWindowID(), std::optional<quint32>(reopened.id()));
    EXPECT_TRUE(session().isRecording());
    EXPECT_FALSE(model().sourceStopped().has_value());
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return session().screenCount() == 3; }));
    const QImage still(session().stagedThumbnails().back());
    EXPECT_EQ(still.size(), kPhone);
    EXPECT_TRUE(near(still.pixel(150, 320), kGreen));
}

// The report's window: 452 × 902 when the clip starts, then made 600 × 1000 during it. The
// clip keeps its first size and shows the larger window whole, in its own proportions, with
// black bars above and below; nothing is stretched.
TEST_F(CaptureDeviceWindowTest, AWindowResizedDuringAClipKeepsItsProportionsInTheClip)
{
    const QSize first(452, 902);
    const QSize resized(600, 1000);
    phone->resize(first);
    phone->repaintSolid(kRed);
    open();
    ASSERT_TRUE(waitUntil([&] { return model().capture().liveFrame().size() == first && liveShows(kRed); }));
    key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(session().isRecording());
    const int beforeClip = framesTaken();
    key(Qt::Key_Space, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return model().videoStartedAt().has_value(); }));
    ASSERT_TRUE(clipTakes(beforeClip, 3)) << "frames of the first size";

    phone->resize(resized);
    phone->repaintSolid(kGreen);
    ASSERT_TRUE(waitUntil([&] { return model().capture().liveFrame().size() == resized && liveShows(kGreen); }));
    // Every frame the clip takes from now on is of the new picture.
    ASSERT_TRUE(clipTakes(framesTaken(), 5)) << "frames of the new picture";
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !session().isRecordingVideo(); }));
    ASSERT_EQ(session().screenCount(), 1);
    const QString clip = session().stagedThumbnails().front();
    EXPECT_EQ(clipFacts(clip).size, first) << "the clip keeps the size it began with";

    // The larger window fills the width: 452 × 753 of green, centred, black above and below.
    const int contentHeight = first.width() * resized.height() / resized.width();
    const int bar = (first.height() - contentHeight) / 2;
    VideoReader reader(clip);
    int reds = 0;
    int greens = 0;
    while (const std::optional<VideoReader::Frame> frame = reader.nextFrame()) {
        const QImage& image = frame->image;
        ASSERT_EQ(image.size(), first);
        const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
        if (near(centre, kRed)) {
            // Before the resize the window fills the frame (after it, the window may show red
            // for a frame before its new picture).
            if (++reds == 1) {
                EXPECT_TRUE(near(image.pixel(image.width() / 2, 2), kRed)) << "the first size fills the frame";
            }
            continue;
        }
        if (!near(centre, kGreen))
            continue;  // the frame the resize happened in
        ++greens;
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            if (near(image.pixel(image.width() / 2, y), kGreen)) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        SCOPED_TRACE(testing::Message() << "frame at " << frame->time);
        EXPECT_NEAR(top, bar, 4);
        EXPECT_NEAR(bottom - top + 1, contentHeight, 6) << "the window's own proportions";
        EXPECT_TRUE(near(image.pixel(image.width() / 2, bar / 2), qRgb(0, 0, 0))) << "a black bar above";
        EXPECT_TRUE(near(image.pixel(image.width() / 2, image.height() - bar / 2), qRgb(0, 0, 0))) << "and below";
        EXPECT_TRUE(near(image.pixel(3, image.height() / 2), kGreen)) << "the width is filled";
        EXPECT_TRUE(near(image.pixel(image.width() - 4, image.height() / 2), kGreen));
    }
    EXPECT_GE(reds, 3);
    EXPECT_GE(greens, 5);
}
