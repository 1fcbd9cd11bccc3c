#include "views/redaction/library_editor.h"

#include "editor/library_comment_actions.h"
#include "editor/screen_editor.h"
#include "library/flow_busy_error.h"
#include "library/flow_library.h"
#include "views/redaction/screen_editor_window.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFutureWatcher>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace zembra {

ScreenEditorWindow* openLibraryEditor(FlowLibrary& library, AppSettings& settings, const QString& folderName,
                                      const FlowMeta& meta, int index, QWidget* parent, LibraryEditorHooks hooks)
{
    QStringList files;
    QStringList paths;
    std::vector<std::optional<QString>> names;
    for (const ScreenRef& screen : meta.screens) {
        files << screen.filename;
        paths << library.imageURL(folderName, screen.filename);
        names.push_back(screen.name);
    }
    if (files.isEmpty())
        return nullptr;

    const QPointer<FlowLibrary> lib(&library);
    const auto file = [files](int i) { return files.at(std::clamp(i, 0, int(files.size()) - 1)); };
    ScreenEditorHost host;
    host.editingSource = [lib, folderName, file](int i) {
        return lib ? lib->editingSourceURL(folderName, file(i)) : QString();
    };
    host.loadEdits = [lib, folderName, file](int i) {
        return lib ? lib->edits(folderName, file(i)) : ScreenEditorHost::Edits{};
    };
    host.hasOriginal = [lib, folderName, file](int i) { return lib && lib->hasOriginal(folderName, file(i)); };
    host.loadThreads = [lib, folderName, file](int i) {
        return lib ? lib->figmaThreads(folderName, file(i)) : std::vector<FigmaThread>{};
    };
    // The band's thumbnail follows each screen file rewritten. The editor gets the library's
    // own future, not a follow-on step: its progress and its cancel must reach the encoder.
    const auto announce = [saved = hooks.saved](QFuture<bool> done, const QString& filename) {
        if (saved) {
            auto* watcher = new QFutureWatcher<bool>(QCoreApplication::instance());
            QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, saved, filename] {
                watcher->deleteLater();
                QFuture<bool> f = watcher->future();
                try {
                    if (!f.isCanceled() && f.resultCount() > 0 && f.result())
                        saved(filename);
                } catch (const std::exception&) {
                    // A failed save rewrote nothing.
                }
            });
            watcher->setFuture(done);
        }
        return done;
    };
    host.persist = [lib, folderName, file, announce](int i, const std::vector<RedactShape>& shapes,
                                                     const RedactStyle& style, const std::vector<PatchDraft>& patches) {
        if (!lib)
            return QtFuture::makeReadyFuture(false);
        return announce(lib->saveEditsInBackground(folderName, file(i), shapes, style, patches), file(i));
    };
    host.persistVideo = [lib, folderName, file, announce](int i, const std::vector<RedactShape>& shapes,
                                                          const RedactStyle& style) {
        if (!lib)
            return QtFuture::makeReadyFuture(false);
        return announce(lib->saveVideoEdits(folderName, file(i), shapes, style), file(i));
    };
    host.revert = [lib, folderName, file, saved = hooks.saved](int i) {
        if (!lib)
            return false;
        // The bake under way would put its result back over the restored capture.
        if (ScreenEditor::isClipPath(file(i)) && lib->isSavingClip(folderName))
            throw FlowBusyError(FlowBusyError::Kind::clipBeingSaved, folderName);
        const bool ok = lib->revertScreen(folderName, file(i));
        if (ok && saved)
            saved(file(i));
        return ok;
    };
    host.renameScreen = [lib, folderName, file](int i, const std::optional<QString>& name) {
        return lib && lib->renameScreen(folderName, file(i), name);
    };
    host.loadTextLines = [lib, folderName, file](int i) {
        return lib ? lib->textLines(folderName, file(i)) : std::nullopt;
    };
    host.saveTextLines = [lib, folderName, file](int i, const RecognisedText& text) {
        return lib && lib->saveTextLines(text, folderName, file(i));
    };

    addLibraryCommentActions(host, library, folderName, files, hooks.figma.value_or(FigmaThreadActions::standard()),
                             [](const QUrl& url) { QDesktopServices::openUrl(url); }, hooks.replySettled,
                             hooks.threadDeleted);

    // The window is made from the editor, so its close action learns of it afterwards.
    auto closing = std::make_shared<QPointer<ScreenEditorWindow>>();
    host.onClose = [closing, closed = hooks.closed] {
        if (*closing)
            (*closing)->done(QDialog::Rejected);
        if (closed)
            closed();
    };
    auto* window = new ScreenEditorWindow(
        std::make_unique<ScreenEditor>(paths, names, std::clamp(index, 0, int(files.size()) - 1), std::move(host),
                                       settings),
        parent);
    *closing = window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(meta.name);
    window->show();
    return window;
}

}  // namespace zembra
