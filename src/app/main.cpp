#include "app/application_shell.h"
#include "app/first_paint_mark.h"
#include "app/main_window.h"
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
#include <QMessageBox>
#include <QSettings>
#include <QStyleFactory>

int main(int argc, char** argv)
{
    zembra::FirstPaintMark::noteStart();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zembra"));
    QApplication::setOrganizationName(QStringLiteral("Zembra"));
    QApplication::setApplicationVersion(QStringLiteral(ZEMBRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("zembra"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    zembra::ImageLimit::apply();

    // A second launch opens a window in the running program and ends here; it never runs a
    // second program on the same library beside one that doesn't answer.
    zembra::SingleInstance instance(zembra::SingleInstance::defaultSocketPath());
    switch (instance.claim()) {
    case zembra::SingleInstance::Claim::first:
        break;
    case zembra::SingleInstance::Claim::handedOver:
        return 0;
    case zembra::SingleInstance::Claim::notAnswering: {
        qWarning().noquote() << zembra::SingleInstance::notAnsweringText();
        // In the user's appearance: no window of this process has set it yet.
        QSettings store;
        const zembra::AppSettings settings(store);
        zembra::Theme theme;
        theme.setAppearance(settings.appearance());
        theme.setAccent(settings.accent());
        if (!zembra::forcedScheme(settings.appearance()))
            theme.setSystemScheme(zembra::PortalColorScheme().scheme());
        QApplication::setPalette(theme.palette());
        QMessageBox::warning(nullptr, QStringLiteral("Zembra"), zembra::SingleInstance::notAnsweringText() +
                                          QStringLiteral("\n\nWait for it, or end it in a system monitor, then start Zembra again."));
        return 1;
    }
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
    QObject::connect(&instance, &zembra::SingleInstance::newWindowRequested, &shell,
                     [&shell] { shell.openMainWindow(); });
    zembra::FirstPaintMark::watch(*shell.openMainWindow());
    return QApplication::exec();
}
