#include "capture/capture_screen_model.h"
#include "library/library_harness.h"
#include "platform/x11_window_source.h"
#include "storage/app_settings.h"
#include "support/capture_rig.h"
#include "support/future_wait.h"
#include "support/temp_library.h"
#include "support/x11_test_window.h"
#include "support/xvfb_server.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

const QSize kPhone(300, 640);

// The capture screen's model capturing a real device window on a private X server, with the
// source's real timing: a frame is live for a second.
class SourceLossTest : public ::testing::Test {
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
        window = std::make_unique<X11TestWindow>(server->display(), kPhone, "scrcpy", "scrcpy", QStringLiteral("Pixel"));
        ASSERT_TRUE(window->isValid());
        settings->setIncludeSimulator(true);
        CaptureScreenServices services = rig.services();
        const DeviceInfo device{"window:" + QString::number(window->id()), QStringLiteral("Pixel — scrcpy"), true, {}};
        services.cameras = [] { return std::vector<DeviceInfo>{}; };
        services.windows = [device] { return std::vector<DeviceInfo>{device}; };
        services.makeSource = [](const DeviceInfo& d) {
            return std::make_unique<X11WindowSource>(d.id.mid(7).toUInt(), 30, server->display());
        };
        services.capture = CaptureService::Options{};
        model = std::make_unique<CaptureScreenModel>(
            *settings, std::nullopt, [this](const QString& folder) { saved << folder; }, services);
        model->appear();
        ASSERT_TRUE(waitUntil([&] { return model->capture().isRunning() && !model->capture().liveFrame().isNull(); }));
        ASSERT_TRUE(model->connected());
    }

    CaptureService& capture() { return model->capture(); }
    const SessionController& session() { return model->session(); }

    static XvfbServer* server;
    TempLibrary lib;
    TestSettings settings{lib.root()};
    CaptureRig rig;
    std::unique_ptr<X11TestWindow> window;
    std::unique_ptr<CaptureScreenModel> model;
    QStringList saved;
};

XvfbServer* SourceLossTest::server = nullptr;

}  // namespace

// The window goes away for good during a session: the screen says the source stopped and
// why, Space stages nothing, a clip asked for then ends at once with its number skipped, and
// Stop and Save still save what was staged before.
TEST_F(SourceLossTest, ALostWindowEndsTheClipAndTheSessionCanStillBeSaved)
{
    model->startSession();
    model->spaceKey();
    ASSERT_TRUE(waitUntil([&] { return session().screenCount() == 1; }));

    window->destroy();
    ASSERT_TRUE(waitUntil([&] { return !capture().isRunning(); }));
    ASSERT_TRUE(model->sourceStopped().has_value());
    EXPECT_TRUE(model->sourceStopped()->contains("no longer available")) << model->sourceStopped()->toStdString();
    EXPECT_FALSE(model->connected());

    const QStringList soundsBefore = rig.played;
    model->spaceKey();
    model->toggleVideo();  // the clip shortcut
    ASSERT_TRUE(waitUntil([&] { return !session().isRecordingVideo(); })) << "a clip that can't start has ended";
    EXPECT_EQ(session().nextIndex(), 3) << "its number is used up";
    model->spaceKey();
    QCoreApplication::processEvents();
    EXPECT_TRUE(session().isRecording());
    EXPECT_EQ(session().screenCount(), 1) << "no still from a lost source";
    EXPECT_EQ(rig.played, soundsBefore) << "nothing staged, nothing heard";

    QSignalSpy sheet(model.get(), &CaptureScreenModel::finishSheetRequested);
    model->stop();
    ASSERT_EQ(sheet.count(), 1);
    model->finishSession(QStringLiteral("Shop"), QStringLiteral("Before the loss"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }));
    EXPECT_EQ(lib.store().readMeta(saved.front()).screens.size(), 1u);
    EXPECT_FALSE(session().isRecording());
}

// Minimised during a clip: the clip pauses, stills stop, the screen says the source stopped.
// Restored: the picture is live again, the clip goes on until Space ends it, and the next
// still is the window as it is now; then resized, the stills follow the new size.
TEST_F(SourceLossTest, AMinimisedWindowStopsStagingAndIsPickedUpWhenRestored)
{
    model->startSession();
    model->toggleVideo();
    ASSERT_TRUE(waitUntil([&] { return model->videoStartedAt().has_value(); }));

    window->unmap();
    ASSERT_TRUE(waitUntil([&] { return model->sourceStopped().has_value(); }));
    EXPECT_EQ(*model->sourceStopped(), CaptureScreenModel::stalledDetail);
    EXPECT_FALSE(model->connected());
    EXPECT_TRUE(session().isRecordingVideo()) << "the clip pauses";
    const QStringList soundsBefore = rig.played;
    model->captureScreen();  // the still shortcut
    QCoreApplication::processEvents();
    EXPECT_EQ(session().screenCount(), 0) << "the picture from before minimising is not staged";
    EXPECT_EQ(rig.played, soundsBefore);

    window->repaint(4);
    window->map();
    ASSERT_TRUE(waitUntil([&] { return !model->sourceStopped().has_value(); }));
    EXPECT_TRUE(model->connected());
    EXPECT_TRUE(session().isRecordingVideo());
    model->spaceKey();
    ASSERT_TRUE(waitUntil([&] { return session().screenCount() == 1 && !session().isRecordingVideo(); }))
        << "Space ended the clip";
    EXPECT_TRUE(QFile::exists(session().stagedThumbnails().front()));
    model->spaceKey();
    ASSERT_TRUE(waitUntil([&] { return session().screenCount() == 2; }));
    QImage still(session().stagedThumbnails().back());
    EXPECT_EQ(still.convertToFormat(QImage::Format_RGB32).pixel(17, 23), window->picture().pixel(17, 23));
    EXPECT_EQ(still.convertToFormat(QImage::Format_RGB32).pixel(250, 600), window->picture().pixel(250, 600));

    window->resize(QSize(360, 700), 5);
    ASSERT_TRUE(waitUntil([&] { return capture().liveFrame().size() == QSize(360, 700); }));
    ASSERT_TRUE(waitUntil([&] { return capture().liveFrame().pixel(300, 650) == window->picture().pixel(300, 650); }));
    model->spaceKey();
    ASSERT_TRUE(waitUntil([&] { return session().screenCount() == 3; }));
    EXPECT_EQ(QImageReader(session().stagedThumbnails().back()).size(), QSize(360, 700));
}
