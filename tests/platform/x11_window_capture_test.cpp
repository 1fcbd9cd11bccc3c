/*
 * Tests how X11 windows on an Xvfb display are listed as capture devices, picked in the capture
 * screen, and captured frame by frame. One server serves the whole suite, and each test creates
 * windows on it with a size, two name strings and a title. DeviceWindows turns the X11Windows
 * listing into DeviceInfo entries, and CaptureScreen's device selector offers them as menu
 * actions. CaptureService runs an X11WindowSource for one window id, and its frames are compared
 * pixel for pixel with the picture the test window painted. Covering, unmapping, repainting,
 * resizing and destroying the window check the stalled, live-frame and failure reporting.
 */
#include "capture/capture_screen_model.h"
#include "capture/capture_service.h"
#include "capture/device_windows.h"
#include "platform/capture_error.h"
#include "platform/x11_window_grabber.h"
#include "platform/x11_window_source.h"
#include "platform/x11_windows.h"
#include "library/library_harness.h"
#include "support/capture_rig.h"
#include "support/future_wait.h"
#include "support/temp_library.h"
#include "support/x11_test_window.h"
#include "support/xvfb_server.h"
#include "views/capture/capture_screen.h"
#include "views/capture/device_selector.h"

#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

class X11CaptureTest : public ::testing::Test {
protected:
    // The server is started once and shared by every test, so each test must undo any X state it
    // changes.
    static void SetUpTestSuite() { server = new XvfbServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    // Each test fails early with the server's error output rather than running against a display
    // that isn't there.
    void SetUp() override { ASSERT_TRUE(server->isRunning()) << "Xvfb did not start: " << server->errorOutput().toStdString(); }

    // With the windows of the first test, this leaves out the xterm window while keeping the
    // scrcpy window and the one titled UxPlay@desk.
    static std::vector<DeviceInfo> devices() { return DeviceWindows::devicesFrom(X11Windows::list(server->display())); }

    static XvfbServer* server;
};

XvfbServer* X11CaptureTest::server = nullptr;

const QSize kPhone(391, 844);

// Pixels that differ between a captured frame and the picture painted.
int mismatches(const QImage& frame, const QImage& picture)
{
    // A null or differently sized frame gives -1, never 0. A wait on "== 0" therefore keeps
    // waiting until a frame of the picture's size arrives.
    if (frame.size() != picture.size())
        return -1;
    int different = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            different += frame.pixel(x, y) != picture.pixel(x, y);
    return different;
}

}  // namespace

TEST_F(X11CaptureTest, DeviceWindowsAreListedFromTheClientListOrTheRootsChildren)
{
    X11TestWindow phone(server->display(), kPhone, "scrcpy", "scrcpy", QStringLiteral("Pixel 7 — Settings"));
    X11TestWindow other(server->display(), QSize(50, 40), "xterm", "XTerm", QStringLiteral("shell"));
    X11TestWindow receiver(server->display(), QSize(60, 40), "", "", QStringLiteral("UxPlay@desk"));
    ASSERT_TRUE(phone.isValid() && other.isValid() && receiver.isValid());
    // The id is "window:" followed by the decimal window id. The description joins the two name
    // strings and the title with newlines. The receiver's empty name strings leave "\n\n" ahead of
    // its title, and its name is the title alone.
    const DeviceInfo phoneDevice{"window:" + QString::number(phone.id()), QStringLiteral("Pixel 7 — Settings — scrcpy"), true,
                                 QStringLiteral("scrcpy\nscrcpy\nPixel 7 — Settings")};
    const DeviceInfo receiverDevice{"window:" + QString::number(receiver.id()), QStringLiteral("UxPlay@desk"), true,
                                    QStringLiteral("\n\nUxPlay@desk")};

    // No window manager: the root's children, in stacking order.
    EXPECT_EQ(devices(), (std::vector<DeviceInfo>{phoneDevice, receiverDevice}));
    // The raw listing is checked too: the window's own size and its instance string.
    const std::vector<X11WindowInfo> all = X11Windows::list(server->display());
    const auto found = std::find_if(all.begin(), all.end(), [&](const X11WindowInfo& w) { return w.id == phone.id(); });
    ASSERT_NE(found, all.end());
    EXPECT_EQ(found->size, kPhone);
    EXPECT_EQ(found->instance, "scrcpy");

    // With a window manager's list, only what it lists.
    phone.publishClientList({other.id(), phone.id()});
    EXPECT_EQ(devices(), (std::vector<DeviceInfo>{phoneDevice}));
    // The empty list is published again because the server outlives this test, and later tests
    // rely on the root's children.
    phone.publishClientList({});
}

// Two phones mirrored by one program show the same title: the capture screen's source picker
// tells their windows apart by size, and two of the same size by a number, and each entry
// picks its own window.
TEST_F(X11CaptureTest, WindowsOfTheSameClassAndTitleAreListedApart)
{
    X11TestWindow first(server->display(), kPhone, "scrcpy", "scrcpy", QStringLiteral("Pixel 7"));
    X11TestWindow second(server->display(), kPhone, "scrcpy", "scrcpy", QStringLiteral("Pixel 7"));
    X11TestWindow tablet(server->display(), QSize(600, 400), "scrcpy", "scrcpy", QStringLiteral("Pixel 7"));
    ASSERT_TRUE(first.isValid() && second.isValid() && tablet.isValid());

    TempLibrary lib;
    QDir().mkpath(lib.root());
    TestSettings settings(lib.root());
    settings->setIncludeSimulator(true);
    CaptureRig rig;
    // Removing the rig's cameras leaves the three windows as the devices the screen finds.
    rig.cameras.clear();
    CaptureScreenOptions options;
    options.services = rig.services();
    // The window listing is pointed at the Xvfb display instead of the default one.
    options.services.windows = [] { return DeviceWindows::devicesFrom(X11Windows::list(server->display())); };
    CaptureScreen screen(*settings, std::nullopt, [](const QString&) {}, std::move(options));
    screen.show();
    DeviceManager& devices = screen.model().devices();
    // Devices are found asynchronously, so the test waits for all three before reading the menu.
    ASSERT_TRUE(waitUntil([&] { return devices.devices().size() == 3; }));

    QStringList entries;
    std::vector<QAction*> items;
    for (QAction* action : screen.deviceSelector()->menu()->actions()) {
        // Separators and the refresh action are skipped, which leaves one entry per device.
        if (!action->isSeparator() && action->objectName() != QLatin1String("refreshDevices")) {
            entries << action->text();
            items.push_back(action);
        }
    }
    // The two 391×844 windows share a title and a size, so they get the numbers 1 and 2. The
    // 600×400 window is told apart by its size alone and gets no number.
    EXPECT_EQ(entries, QStringList({"Pixel 7 — scrcpy (391×844, 1)", "Pixel 7 — scrcpy (391×844, 2)",
                                    "Pixel 7 — scrcpy (600×400)"}));
    const quint32 ids[] = {first.id(), second.id(), tablet.id()};
    // The bound of 3 keeps a short or long menu from reading past ids; the entries check above
    // already reports such a mismatch.
    for (size_t i = 0; i < items.size() && i < 3; ++i) {
        items[i]->trigger();
        EXPECT_EQ(devices.selectedID(), "window:" + QString::number(ids[i])) << entries[int(i)].toStdString();
        EXPECT_EQ(screen.deviceSelector()->label(), entries[int(i)]);
    }
}

TEST_F(X11CaptureTest, AWindowIsCapturedPixelForPixelAndItsDestructionEndsTheSource)
{
    X11TestWindow phone(server->display(), kPhone, "scrcpy", "scrcpy", QStringLiteral("Pixel 7"));
    ASSERT_TRUE(phone.isValid());

    CaptureService service;
    QSignalSpy failed(&service, &CaptureService::sourceFailed);
    QSignalSpy resolution(&service, &CaptureService::resolutionChanged);
    QSignalSpy frames(&service, &CaptureService::frameArrived);
    service.start(std::make_unique<X11WindowSource>(phone.id(), 30, server->display()));
    EXPECT_TRUE(service.isRunning());
    // A first frame arrives before the cover window appears, so the two frames waited for
    // afterwards are grabbed while the window is covered.
    ASSERT_TRUE(waitUntil([&] { return !service.latestFrame().isNull(); }));
    // Covered by another window: the redirected window is still read whole.
    X11TestWindow cover(server->display(), QSize(200, 200), "xterm", "XTerm", QStringLiteral("on top"));
    const qsizetype seen = frames.count();
    ASSERT_TRUE(waitUntil([&] { return frames.count() >= seen + 2; }));

    const QImage frame = service.latestFrame();
    ASSERT_EQ(frame.size(), kPhone);
    EXPECT_EQ(frame.format(), QImage::Format_RGB32);
    int mismatches = 0;
    for (int y = 0; y < kPhone.height(); ++y)
        for (int x = 0; x < kPhone.width(); ++x)
            mismatches += frame.pixel(x, y) != phone.picture().pixel(x, y);
    EXPECT_EQ(mismatches, 0);
    // The first resolutionChanged carries the window's own size.
    ASSERT_TRUE(waitUntil([&] { return resolution.count() >= 1; }));
    EXPECT_EQ(resolution.at(0).at(0).toSize(), kPhone);

    phone.destroy();
    // Destroying the window ends the source exactly once, while the service keeps the last frame.
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(service.latestFrame().size(), kPhone) << "the last frame stays";
    EXPECT_TRUE(failed.at(0).at(0).toString().contains("no longer available"));
}

TEST_F(X11CaptureTest, AWindowThatDoesNotExistCannotBeStarted)
{
    CaptureService service;
    // A window id that doesn't exist makes start throw, and the service stays stopped. Pointing
    // the grabber at a display without a server also throws, while listing windows on it gives an
    // empty list.
    EXPECT_THROW(service.start(std::make_unique<X11WindowSource>(0x7ffffff, 30, server->display())), CaptureError);
    EXPECT_FALSE(service.isRunning());
    EXPECT_THROW(X11WindowGrabber(1, QByteArray(":9999")), CaptureError) << "no X server there";
    EXPECT_TRUE(X11Windows::list(":9999").empty());
}

// Minimised, painted anew, restored, resized: the frames are always the window's current
// pixels, and while it is away nothing is offered as live and the source says it stalled.
TEST_F(X11CaptureTest, FramesFollowTheWindowThroughMinimiseRestoreAndResize)
{
    X11TestWindow phone(server->display(), kPhone, "scrcpy", "scrcpy", QStringLiteral("Pixel 7"));
    ASSERT_TRUE(phone.isValid());
    CaptureService service;
    QSignalSpy failed(&service, &CaptureService::sourceFailed);
    service.start(std::make_unique<X11WindowSource>(phone.id(), 30, server->display()));
    // A null live frame compares as -1, so this waits for a frame that matches the picture.
    ASSERT_TRUE(waitUntil([&] { return mismatches(service.liveFrame(), phone.picture()) == 0; }));
    EXPECT_FALSE(service.isStalled());

    phone.unmap();
    // While the window is unmapped, the stalled flag rises, the live frame goes null and the
    // service keeps running.
    ASSERT_TRUE(waitUntil([&] { return service.isStalled(); }));
    EXPECT_TRUE(service.liveFrame().isNull()) << "a frame older than a second is not live";
    EXPECT_TRUE(service.isRunning()) << "a minimised window is not lost";

    // The repaint comes before the map, so a match afterwards proves the frame is the new picture
    // and not one kept from before.
    phone.repaint(1);
    phone.map();
    ASSERT_TRUE(waitUntil([&] { return mismatches(service.liveFrame(), phone.picture()) == 0; }))
        << "the restored window's new picture, not the one from before minimising";
    ASSERT_TRUE(waitUntil([&] { return !service.isStalled(); }));

    const QSize taller(420, 900);
    // After a resize, the frames take the new size and the new picture, and a later repaint shows
    // up in them too.
    phone.resize(taller, 2);
    ASSERT_TRUE(waitUntil([&] { return mismatches(service.liveFrame(), phone.picture()) == 0; }));
    EXPECT_EQ(service.liveFrame().size(), taller);
    phone.repaint(3);
    ASSERT_TRUE(waitUntil([&] { return mismatches(service.liveFrame(), phone.picture()) == 0; }))
        << "drawing after a resize reaches the frames";

    phone.destroy();
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    EXPECT_FALSE(service.isRunning());
    // After the window is destroyed, the last frame stops counting as live once it has aged.
    EXPECT_TRUE(waitUntil([&] { return service.liveFrame().isNull(); })) << "a lost window's last frame goes stale";
}
