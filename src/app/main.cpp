#include "app/application_shell.h"
#include "app/first_paint_mark.h"
#include "app/launch_intake.h"
#include "app/launch_wait.h"
#include "app/main_window.h"
#include "app/program_end.h"
#include "audio/shutter_sound.h"
#include "design/theme.h"
#include "hotkeys/global_shortcuts.h"
#include "platform/image_limit.h"
#include "settings/shortcut_services.h"
#include "platform/portal_color_scheme.h"
#include "platform/single_instance.h"
#include "storage/app_settings.h"
#include "platform/file_system.h"
#include "storage/library_location.h"
#include "update/updater_controller.h"
#include "views/capture/capture_screen.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSettings>
#include <QStyleFactory>

namespace {

// The palette of the user's appearance, for what a launch says before any window has set it.
void applySavedAppearance()
{
    QSettings store;
    const zembra::AppSettings settings(store);
    zembra::Theme theme;
    theme.setAppearance(settings.appearance());
    theme.setAccent(settings.accent());
    if (!zembra::forcedScheme(settings.appearance()))
        theme.setSystemScheme(zembra::PortalColorScheme().scheme());
    QApplication::setPalette(theme.palette());
}

// Everything the program is, up to its event loop's end: what it owns is gone, and what that
// writes is on disk, when this returns.
int runProgram(int& argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zembra"));
    QApplication::setOrganizationName(QStringLiteral("Zembra"));
    QApplication::setApplicationVersion(QStringLiteral(ZEMBRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("zembra"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    zembra::ImageLimit::apply();

    // A second launch opens a window in the running program and ends here; it never runs a
    // second program on the same library beside one that doesn't answer, or that is ending.
    zembra::SingleInstance instance(zembra::SingleInstance::defaultSocketPath());
    QElapsedTimer asking;
    asking.start();
    zembra::SingleInstance::Claim claim = instance.claim();
    if (claim == zembra::SingleInstance::Claim::ending) {
        applySavedAppearance();
        const int noteAfter = zembra::launchWaitNoteAfterMs - int(asking.elapsed());
        const std::optional<zembra::SingleInstance::Claim> after = zembra::waitForEndingProgram(instance, noteAfter);
        if (!after)
            return 0;
        claim = *after;
    }
    switch (claim) {
    case zembra::SingleInstance::Claim::first:
        break;
    case zembra::SingleInstance::Claim::handedOver:
        return 0;
    case zembra::SingleInstance::Claim::notAnswering:
    case zembra::SingleInstance::Claim::ending:
        qWarning().noquote() << zembra::SingleInstance::notAnsweringText();
        applySavedAppearance();
        QMessageBox::warning(nullptr, QStringLiteral("Zembra"), zembra::SingleInstance::notAnsweringText() +
                                          QStringLiteral("\n\nWait for it, or end it in a system monitor, then start Zembra again."));
        return 1;
    }

    // One settings store for the whole run; every preference is written when it changes.
    QSettings store;
    zembra::AppSettings settings(store);

    // The default library folder is made on first use; a folder the user chose is never
    // made behind their back (the window says what is wrong with it instead).
    const QString root = settings.rootFolderPath();
    if (QDir::cleanPath(root) == QDir::cleanPath(zembra::defaultLibraryFolder())) {
        try {
            zembra::FileSystem::createDirectory(root, true);
        } catch (const std::exception& e) {
            qWarning().noquote() << e.what();
        }
    }

    // The named global shortcuts, grabbed on the X server for the whole run (inert without one).
    zembra::GlobalShortcuts shortcuts(store, std::make_unique<zembra::X11KeyGrab>());

    zembra::ApplicationShell::Options options;
    options.hooks.makeCapture = [&shortcuts](zembra::AppSettings& settings,
                                             const std::optional<zembra::CaptureAppendTarget>& target,
                                             std::function<void(const QString&)> onFlowSaved, QWidget* parent) {
        zembra::CaptureScreenOptions capture;
        capture.shortcuts = &shortcuts;
        return new zembra::CaptureScreen(settings, target, std::move(onFlowSaved), std::move(capture), parent);
    };

    zembra::bindShortcutServices(options.captureSettings, shortcuts);
    for (const zembra::ShutterSoundOption& option : zembra::ShutterSound::options())
        options.captureSettings.soundOptions.append({option.id, option.label});
    options.captureSettings.playSound = [](const QString& name, double volume) {
        zembra::ShutterSound::shared().play(name, volume);
    };

    zembra::UpdaterController updater;
    zembra::ApplicationShell shell(settings, updater, std::move(options));
    zembra::takeLaunches(instance, shell);
    zembra::FirstPaintMark::watch(*shell.openMainWindow());
    const int code = QApplication::exec();
    // What is left to end (the windows' libraries, their work) ends before the process does: a
    // launch meanwhile waits for it rather than starting beside it.
    instance.holdUntilExit();
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    zembra::FirstPaintMark::noteStart();
    return zembra::endProgram(runProgram(argc, argv));
}
