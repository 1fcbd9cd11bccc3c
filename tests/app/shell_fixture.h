#pragma once

#include "app/application_shell.h"
#include "app/main_window.h"
#include "app/root_view.h"
#include "library/library_harness.h"
#include "platform/http_session.h"
#include "support/capture_rig.h"
#include "support/scripted_dialogs.h"
#include "update/updater_controller.h"
#include "views/capture/capture_screen.h"

#include <memory>

namespace zembra::test {

// Recognises nothing: window tests read the text their libraries store beside the screens.
class SilentRecognizer : public TextRecognizer {
public:
    std::optional<std::vector<Line>> recognize(QImage) const override { return std::nullopt; }
};

// Hooks whose capture screen is a bare widget handing its saves to `saved`, as a real capture
// screen calls its host once a flow is stored.
inline RootHooks savingCaptureHooks(std::function<void(const QString&)>& saved)
{
    RootHooks hooks;
    hooks.makeCapture = [&saved](AppSettings&, const std::optional<CaptureAppendTarget>&,
                                 std::function<void(const QString&)> onFlowSaved, QWidget* parent) {
        saved = std::move(onFlowSaved);
        return new QWidget(parent);
    };
    return hooks;
}

// Hooks whose capture screen is the real one, with its devices, camera access and sounds from
// `rig`.
inline RootHooks rigCaptureHooks(CaptureRig& rig)
{
    RootHooks hooks;
    hooks.makeCapture = [&rig](AppSettings& settings, const std::optional<CaptureAppendTarget>& target,
                               std::function<void(const QString&)> onSaved, QWidget* parent) {
        CaptureScreenOptions options;
        options.services = rig.services();
        return new CaptureScreen(settings, target, std::move(onSaved), std::move(options), parent);
    };
    return hooks;
}

// The program's shell over a temporary library and preferences, with scripted dialogs, no
// update feed and the light appearance.
struct ShellFixture {
    TempLibrary lib;
    TestSettings settings{lib.root()};
    UpdaterController updater{QUrl(), QStringLiteral("0.1.0"), HttpSession::shared()};
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<ApplicationShell> shell;

    explicit ShellFixture(RootHooks hooks = {})
    {
        settings->setAppearance(AppAppearance::light);
        ApplicationShell::Options options;
        options.hooks = std::move(hooks);
        if (!options.hooks.recognizer)
            options.hooks.recognizer = std::make_shared<SilentRecognizer>();
        options.dialogs = dialogs;
        options.followDesktopScheme = false;
        options.figmaPlugin = FigmaPluginPrompt{};  // no download location, whatever the build says
        shell = std::make_unique<ApplicationShell>(*settings, updater, std::move(options));
    }

    MainWindow* open()
    {
        MainWindow* window = shell->openMainWindow();
        window->resize(RootView::minimumWidth, 860);
        return window;
    }
};

}  // namespace zembra::test
