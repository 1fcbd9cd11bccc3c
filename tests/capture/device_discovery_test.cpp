/*
 * Checks how capture sources are found and chosen: the pure selection rule, how emulator and
 * mirroring windows become named devices, and how DeviceManager merges cameras with windows,
 * stores a preferred camera in settings and keeps a held selection on its window.
 * DeviceManagerTest builds each manager over a temporary INI settings file and a shared
 * FakeSystem, whose camera and window lists the tests rewrite between refreshes. Window listing
 * runs asynchronously, so every step that lists windows is followed by waitForListings before its
 * results are read.
 */
#include "capture/device_manager.h"
#include "capture/device_windows.h"
#include "support/future_wait.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace zembra;
using zembra::test::waitUntil;

namespace {

// Fixture devices: two cameras and one device window. The window's last field joins instance,
// class and title with newlines, the same key the window test builds and the held-selection test
// uses to recognise a reopened window.
const DeviceInfo camA{"cam-a", "Capture Card", false, {}};
const DeviceInfo camB{"cam-b", "Loopback", false, {}};
const DeviceInfo win7{"window:7", "Pixel 7 — scrcpy", true, "scrcpy\nscrcpy\nPixel 7"};

// The attached devices, changed by the test between listings.
struct FakeSystem {
    std::vector<DeviceInfo> cameras;
    std::vector<DeviceInfo> windows;
    // Counts calls of the window lister, so a test can prove that windows were, or were not, asked
    // for.
    int windowListings = 0;
};

class DeviceManagerTest : public ::testing::Test {
protected:
    // Builds a manager over the fixture's settings and FakeSystem, then waits out any window
    // listing it started, so callers begin from a settled device list.
    std::unique_ptr<DeviceManager> make()
    {
        // The camera lister captures this, but the window lister copies the shared_ptr, so a
        // listing that finishes late still holds FakeSystem alive.
        auto manager = std::make_unique<DeviceManager>(
            settings, [this] { return system->cameras; },
            [system = system] {
                ++system->windowListings;
                return system->windows;
            });
        waitForListings(*manager);
        return manager;
    }
    // Polls with waitUntil until no window listing is running. An ASSERT inside a helper only
    // returns from the helper, so the calling test keeps going after a failure.
    static void waitForListings(const DeviceManager& manager)
    {
        ASSERT_TRUE(waitUntil([&] { return manager.windowListingsRunning() == 0; }));
    }

    QTemporaryDir dir;
    // Declared after dir so the directory exists when the file path is built; each test starts
    // with an empty settings file of its own.
    QSettings settings{dir.filePath("settings.ini"), QSettings::IniFormat};
    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
};

}  // namespace

// resolveSelection is pure: a listed user pick wins, then a listed preferred camera, then a listed
// current id (before any pick), then the first device, else nullopt.
TEST(DeviceSelection, ResolvesByPickThenPreferenceThenCurrentThenFirst)
{
    const std::vector<DeviceInfo> all{camA, camB, win7};
    struct Row {
        const char* why;
        std::vector<DeviceInfo> devices;
        std::optional<QString> current;
        std::optional<QString> preferred;
        bool userPicked;
        std::optional<QString> expected;
    };
    // Traces: row two's pick window:7 is no longer listed, so the listed preferred cam-b is
    // chosen; row three's preferred "gone" is unlisted too, so the first device cam-a is chosen;
    // row five has no pick and an unlisted preferred id, so the current window:7 stays; in the
    // last row neither "CAM-A" nor "cam-a " equals "cam-a", so the first device is chosen.
    const Row rows[] = {
        {"a listed pick stays", all, "window:7", "cam-a", true, "window:7"},
        {"a pick no longer listed falls back to the preferred camera", {camA, camB}, "window:7", "cam-b", true, "cam-b"},
        {"an unlisted pick without preferred camera gives the first", {camA, camB}, "window:7", "gone", true, "cam-a"},
        {"before any pick the preferred camera wins", all, "cam-a", "cam-b", false, "cam-b"},
        {"an unlisted preferred camera keeps the current one", all, "window:7", "gone", false, "window:7"},
        {"nothing current or preferred gives the first", all, std::nullopt, std::nullopt, false, "cam-a"},
        {"nothing listed gives nothing", {}, "cam-a", "cam-a", true, std::nullopt},
        {"matching is exact", {camA}, "CAM-A", "cam-a ", false, "cam-a"},
    };
    for (const Row& row : rows) {
        // Labels any failure with the row's reason, so a failing case is named in the output.
        SCOPED_TRACE(row.why);
        EXPECT_EQ(DeviceManager::resolveSelection(row.devices, row.current, row.preferred, row.userPicked), row.expected);
    }
}

// Listed under their own title and program, as the user knows them.
TEST(DeviceWindows, ListsEmulatorAndMirroringWindowsWithUsableTitles)
{
    struct Row {
        X11WindowInfo window;
        const char* name;  // null: not listed
    };
    // Listed names put the title, an em dash and the instance. Rows 3 and 6 show a window with an
    // empty instance listed by its title alone. The null rows (a title differing only in case, an
    // empty title, other programs, a browser whose title mentions a program) must be rejected by
    // isDeviceWindow and left out by devicesFrom.
    const Row rows[] = {
        {{1, "scrcpy", "scrcpy", "Pixel 7", {}}, "Pixel 7 — scrcpy"},
        {{2, "uxplay", "UxPlay", "iPhone", {}}, "iPhone — uxplay"},
        {{3, "", "", "UxPlay@laptop", {}}, "UxPlay@laptop"},  // receiver window known only by its title
        {{4, "qemu-system-x86_64", "Qemu-system-x86_64", "Android Emulator - Pixel_8:5554", {}},
         "Android Emulator - Pixel_8:5554 — qemu-system-x86_64"},
        {{5, "emulator", "Emulator", "Android", {}}, "Android — emulator"},
        {{6, "", "uxplay", "UxPlay", {}}, "UxPlay"},  // the title is the program's name
        {{7, "scrcpy", "scrcpy", "Remote Pixel", {}}, nullptr},
        {{8, "scrcpy", "scrcpy", "remote pixel", {}}, "remote pixel — scrcpy"},
        {{9, "scrcpy", "scrcpy", "", {}}, nullptr},
        {{10, "simulator", "SimulatorX", "iPhone", {}}, nullptr},
        {{11, "firefox", "Firefox", "scrcpy docs", {}}, nullptr},
        {{12, "qemu-system", "qemu", "VM", {}}, nullptr},
    };
    std::vector<X11WindowInfo> windows;
    std::vector<DeviceInfo> expected;
    // Builds the expected devices in input order, with id "window:<id>" and the instance, class
    // and title key, so devicesFrom must keep the order and drop every unlisted window.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.window.id);
        EXPECT_EQ(DeviceWindows::isDeviceWindow(row.window), row.name != nullptr);
        windows.push_back(row.window);
        if (row.name)
            expected.push_back(
                DeviceInfo{"window:" + QString::number(row.window.id), QString::fromUtf8(row.name), true,
                           row.window.instance + '\n' + row.window.className + '\n' + row.window.title});
    }
    EXPECT_EQ(DeviceWindows::devicesFrom(windows), expected);
    // windowId reads the number after "window:". The largest 32-bit unsigned value parses, while a
    // non-numeric suffix or any other prefix gives nullopt.
    EXPECT_EQ(DeviceWindows::windowId("window:4294967295"), 4294967295u);
    EXPECT_EQ(DeviceWindows::windowId("window:x"), std::nullopt);
    EXPECT_EQ(DeviceWindows::windowId("cam-a"), std::nullopt);
}

// Windows that would be listed under one name are told apart by their size, and by a number
// when the size is the same too; a window with a name of its own keeps it as it is.
TEST(DeviceWindows, WindowsOfTheSameNameAreToldApart)
{
    // Windows 1 and 4 share a name and a size, so both get the size plus a counter (1, 2) in list
    // order. Window 3 shares the name but not the size and gets the size alone. Windows 2 and 5
    // have names of their own and keep them unchanged.
    const std::vector<X11WindowInfo> windows = {
        {1, "scrcpy", "scrcpy", "Pixel 7", QSize(451, 901)},
        {2, "scrcpy", "scrcpy", "Pixel 8", QSize(451, 901)},
        {3, "scrcpy", "scrcpy", "Pixel 7", QSize(540, 1200)},
        {4, "scrcpy", "scrcpy", "Pixel 7", QSize(451, 901)},
        {5, "uxplay", "UxPlay", "Pixel 7", QSize(451, 901)},  // another program: another name
    };
    QStringList names;
    for (const DeviceInfo& device : DeviceWindows::devicesFrom(windows))
        names << device.name;
    EXPECT_EQ(names, QStringList({"Pixel 7 — scrcpy (451×901, 1)", "Pixel 8 — scrcpy", "Pixel 7 — scrcpy (540×1200)",
                                  "Pixel 7 — scrcpy (451×901, 2)", "Pixel 7 — uxplay"}));
}

// cam-b is preferred but absent at the first listing, so the first camera is chosen without
// touching the stored preference.
TEST_F(DeviceManagerTest, ThePreferredCameraWinsUntilTheUserPicksAndOnlyCamerasArePreferred)
{
    settings.setValue(DeviceManager::kPreferredKey, "cam-b");
    system->cameras = {camA};
    auto manager = make();
    EXPECT_EQ(manager->selectedID(), QStringLiteral("cam-a")) << "the preferred camera is not attached";
    EXPECT_EQ(settings.value(DeviceManager::kPreferredKey).toString(), "cam-b") << "an automatic choice writes nothing";

    // Counts selectedIDChanged emissions from here on; the switch to cam-b must emit exactly once.
    QSignalSpy selected(manager.get(), &DeviceManager::selectedIDChanged);
    system->cameras = {camA, camB};
    manager->refresh();
    EXPECT_EQ(manager->selectedID(), QStringLiteral("cam-b")) << "attached later, it takes over";
    EXPECT_EQ(selected.count(), 1);

    // An explicit select, unlike an automatic choice, writes the preferred key, and a later
    // refresh keeps it.
    manager->select("cam-a");
    manager->refresh();
    EXPECT_EQ(manager->selectedID(), QStringLiteral("cam-a"));
    EXPECT_EQ(settings.value(DeviceManager::kPreferredKey).toString(), "cam-a");
    EXPECT_EQ(manager->selectedCameraID(), QStringLiteral("cam-a"));

    // With no refresh, selectedCameraID still reports nullopt, so it checks the current camera
    // list and not only the last one read.
    system->cameras = {camB};
    EXPECT_EQ(manager->selectedCameraID(), std::nullopt) << "unplugged since the last listing";
}

TEST_F(DeviceManagerTest, WindowsAreListedAfterCamerasOnlyWhenIncluded)
{
    // cam-a is attached twice to show that duplicate ids collapse into a single record.
    system->cameras = {camA, camA, camB};
    system->windows = {win7};
    auto manager = make();
    // make() ran one listing pass, yet the window lister was never called, because simulator
    // windows are excluded by default.
    EXPECT_EQ(system->windowListings, 0) << "windows are not asked for while excluded";
    manager->setIncludeSimulator(true);
    waitForListings(*manager);
    EXPECT_EQ(manager->devices(), (std::vector<DeviceInfo>{camA, camB, win7})) << "a camera id listed twice gives one record";

    manager->select("window:7");
    EXPECT_EQ(manager->selectedWindowID(), 7u);
    EXPECT_EQ(manager->selectedCameraID(), std::nullopt);
    // Selecting a window gives a window id and no camera id, and leaves the preferred key
    // unwritten.
    EXPECT_FALSE(settings.contains(DeviceManager::kPreferredKey)) << "a window is never the preferred device";

    const int listings = system->windowListings;
    // Setting the flag to the value it already has must not start another listing.
    manager->setIncludeSimulator(true);
    EXPECT_EQ(system->windowListings, listings) << "the same value lists nothing";

    system->windows.clear();
    manager->refresh();
    waitForListings(*manager);
    // Not held, a selection whose window vanished falls back to the first source at the next
    // refresh.
    EXPECT_EQ(manager->selectedID(), QStringLiteral("cam-a")) << "the closed window falls back to the first source";
    manager->setIncludeSimulator(false);
    EXPECT_EQ(manager->devices(), (std::vector<DeviceInfo>{camA, camB}));
}

// While a session holds the selection, it stays with its device: a closed window stays selected
// and listed, with nothing to start, and neither a window of another title nor one of the same
// class and title open all along is taken instead; the window opened again under a new id is.
// Released, the list is the listing's again; unheld, a listing also takes up a window opened again.
TEST_F(DeviceManagerTest, AHeldSelectionFollowsItsWindowToANewId)
{
    // twin has win7's key under another id, pixel8 has another title, and reopened has win7's key
    // under a new id; only reopened may take over the held selection.
    const DeviceInfo twin{"window:8", "Pixel 7 — scrcpy", true, win7.windowKey};
    const DeviceInfo pixel8{"window:9", "Pixel 8 — scrcpy", true, "scrcpy\nscrcpy\nPixel 8"};
    const DeviceInfo reopened{"window:12", "Pixel 7 — scrcpy", true, win7.windowKey};
    system->cameras = {camA};
    system->windows = {win7, twin, pixel8};
    auto manager = make();
    manager->setIncludeSimulator(true);
    waitForListings(*manager);
    manager->select("window:7");
    manager->holdSelection(true);
    QSignalSpy selected(manager.get(), &DeviceManager::selectedIDChanged);
    // Replaces the listed windows, asks for a window-only refresh and waits for it to settle.
    const auto listWindows = [&](std::vector<DeviceInfo> windows) {
        system->windows = std::move(windows);
        manager->refreshWindows();
        waitForListings(*manager);
    };

    // win7 is gone while held: the selection stays on window:7, win7 stays listed after the live
    // windows, and selectedDevice is null so nothing is started.
    listWindows({twin, pixel8});
    EXPECT_EQ(manager->selectedID(), QStringLiteral("window:7"));
    EXPECT_EQ(manager->devices(), (std::vector<DeviceInfo>{camA, twin, pixel8, win7}));
    EXPECT_EQ(manager->selectedDevice(), nullptr) << "nothing to start while it is gone";
    // A second listing of the same windows changes nothing, and no signal has fired so far.
    listWindows({twin, pixel8});
    EXPECT_EQ(selected.count(), 0);

    // The window reappears as window:12 with win7's key, so the held selection moves to it, the
    // stale record is dropped, and one signal fires.
    listWindows({twin, pixel8, reopened});
    EXPECT_EQ(manager->selectedID(), QStringLiteral("window:12"));
    ASSERT_NE(manager->selectedDevice(), nullptr);
    EXPECT_EQ(manager->selectedDevice()->id, "window:12");
    EXPECT_EQ(manager->devices(), (std::vector<DeviceInfo>{camA, twin, pixel8, reopened}));
    EXPECT_EQ(selected.count(), 1);

    // Releasing the hold while window:12 is gone makes the list the listing's own again and moves
    // the selection to the first source, cam-a.
    listWindows({twin, pixel8});
    manager->holdSelection(false);
    EXPECT_EQ(manager->devices(), (std::vector<DeviceInfo>{camA, twin, pixel8}));
    EXPECT_EQ(manager->selectedID(), QStringLiteral("cam-a")) << "the first source, as at a Refresh";

    // Unheld, window:8 is replaced by window:13 carrying the same key, and the next listing takes
    // the selection to window:13.
    manager->select("window:8");
    listWindows({pixel8, DeviceInfo{"window:13", "Pixel 7 — scrcpy", true, win7.windowKey}});
    EXPECT_EQ(manager->selectedID(), QStringLiteral("window:13"));
}
