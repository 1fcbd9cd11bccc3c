#include "app/settings_window.h"
#include "app/shell_fixture.h"
#include "capture/capture_screen_model.h"
#include "capture/device_windows.h"
#include "support/capture_rig.h"
#include "support/widget_texts.h"
#include "views/capture/capture_preview.h"
#include "views/capture/capture_screen.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// Words and keys of another desktop that a Linux user must not meet.
const QStringList foreignWords = {QStringLiteral("Simulator"), QStringLiteral("iPhone"), QStringLiteral("Finder"),
                                  QStringLiteral("⌘"), QStringLiteral("⌥")};

// The texts of `widget` holding one of the foreign words, each with where it was found.
QStringList foreignTexts(QWidget& widget, const QString& where)
{
    QStringList found;
    for (const QString& text : userTexts(widget)) {
        for (const QString& word : foreignWords) {
            if (text.contains(word))
                found << where + QStringLiteral(": ") + text;
        }
    }
    found.removeDuplicates();
    return found;
}

// A main window whose capture screen takes its devices and camera access from `rig`.
struct CaptureShell {
    CaptureRig rig;
    std::unique_ptr<ShellFixture> shell;
    MainWindow* window = nullptr;

    CaptureScreen* open()
    {
        shell = std::make_unique<ShellFixture>(rigCaptureHooks(rig));
        shell->settings->setIncludeSimulator(true);
        window = shell->open();
        window->action(QStringLiteral("showCapture"))->trigger();
        QApplication::processEvents();
        return window->root().findChild<CaptureScreen*>();
    }
};

}  // namespace

// What the capture screen says in each of its states (no source, camera access refused, device
// windows listed and one that won't start), every menu of the window, and every Settings tab:
// no text, tooltip, placeholder or menu item carries a word or key of another desktop.
TEST(LinuxWords, NoForeignWordInCaptureSettingsOrMenus)
{
    QStringList found;
    {
        CaptureShell f;
        f.rig.cameras.clear();
        CaptureScreen* screen = f.open();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->preview()->messageTitle(), CapturePreview::noDeviceTitle);
        found << foreignTexts(*f.window, QStringLiteral("no source"));

        // Every tab of Settings, each painted in turn.
        f.window->action(QStringLiteral("settings"))->trigger();
        SettingsWindow* settings = f.shell->shell->settingsWindow();
        ASSERT_NE(settings, nullptr);
        for (const SettingsTab tab : allSettingsTabs) {
            settings->setCurrentTab(tab);
            QApplication::processEvents();
            found << foreignTexts(*settings, QStringLiteral("Settings ") + rawValue(tab));
        }
    }
    {
        CaptureShell f;
        f.rig.cameras = {DeviceInfo{QStringLiteral("synthetic:0"), QStringLiteral("USB capture card"), false, {}}};
        f.rig.permission = CameraPermission::denied;
        CaptureScreen* screen = f.open();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->preview()->messageTitle(), CapturePreview::accessTitle);
        found << foreignTexts(*f.window, QStringLiteral("camera refused"));
    }
    {
        // Device windows named as the program names them, the first one refusing to start.
        CaptureShell f;
        f.rig.cameras.clear();
        f.rig.refuseStart = true;
        f.rig.windows = DeviceWindows::devicesFrom({{7, "scrcpy", "scrcpy", QStringLiteral("Pixel 7"), QSize(451, 901)},
                                                    {8, "emulator", "Emulator", QStringLiteral("Android"), {}}});
        CaptureScreen* screen = f.open();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitUntil([&] { return screen->model().errorMessage().has_value(); }));
        EXPECT_TRUE(screen->model().errorMessage()->startsWith("Couldn't start capturing the window: "));
        QApplication::processEvents();
        found << foreignTexts(*f.window, QStringLiteral("device windows"));
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
