/*
 * Runs the plug-in download item. Without an address for this version it shows the failure alert
 * at once; otherwise it asks where to save and starts the download. A watcher then reveals the
 * file, or shows the failure with the error's text. The dialogs are shared into that continuation,
 * while the parent is held only by a weak pointer.
 */
#include "app/figma_plugin_prompt.h"

#include "app/root_dialogs.h"
#include "models/error_text.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>

namespace zembra {

QString FigmaPluginPrompt::failureMessage() { return QStringLiteral("Couldn’t download the Figma plugin"); }

QString FigmaPluginPrompt::noLocationText()
{
    return QStringLiteral("This copy of Zembra was built without an address to download the plugin from.");
}

void FigmaPluginPrompt::run(QWidget* parent, std::shared_ptr<RootDialogs> dialogs, HttpSession& session) const
{
    const QUrl url = FigmaPluginDownload::address(location, version);
    if (url.isEmpty()) {
        RootDialogs::Alert alert;
        alert.message = failureMessage();
        alert.informative = noLocationText();
        dialogs->alert(parent, alert);
        return;
    }
    QString proposed = FigmaPluginDownload::fileName(version);
    // A slash would turn the proposed name into a path, so it becomes a dash.
    proposed.replace(QLatin1Char('/'), QLatin1Char('-'));
    const std::optional<QString> destination = dialogs->saveDownload(parent, proposed);
    if (!destination)
        return;

    auto* watcher = new QFutureWatcher<void>;
    QPointer<QWidget> anchor(parent);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, anchor, dialogs, path = *destination] {
        watcher->deleteLater();
        try {
            // Waiting on the finished future rethrows whatever exception the download stored; that
            // is how a failure reaches the catch.
            QFuture<void>(watcher->future()).waitForFinished();
        } catch (...) {
            RootDialogs::Alert alert;
            alert.message = failureMessage();
            alert.informative = errorText(std::current_exception());
            dialogs->alert(anchor, alert);
            return;
        }
        dialogs->reveal(path);
    });
    watcher->setFuture(FigmaPluginDownload::start(session, url, *destination, options));
}

}  // namespace zembra
