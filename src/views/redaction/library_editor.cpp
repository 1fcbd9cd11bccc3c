#include "views/redaction/library_editor.h"

#include "editor/library_comment_actions.h"
#include "editor/screen_editor.h"
#include "library/flow_busy_error.h"
#include "library/flow_library.h"
#include "views/redaction/screen_editor_window.h"
#include "editor/editor_target.h"
#include "library/library_change.h"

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
    // Where the editor's screens are now: it follows what other windows do to the flow.
    auto target = std::make_shared<EditorTarget>(EditorTarget{folderName, files, {}});
    target->seen.resize(size_t(files.size()));
    const auto file = [target](int i) {
        return target->files.at(std::clamp(i, 0, int(target->files.size()) - 1));
    };
    const auto folderOf = [target] { return target->folder; };
    // What a still's file held when the editor loaded it; a save or revert names those bytes.
    const auto seenOf = [target](int i) -> std::optional<FileIdentity> {
        return i >= 0 && size_t(i) < target->seen.size() ? target->seen[size_t(i)] : std::nullopt;
    };
    const auto remember = [lib, target, file](int i) {
        if (lib && i >= 0 && size_t(i) < target->seen.size())
            target->seen[size_t(i)] = FileIdentity::of(lib->imageURL(target->folder, file(i)));
    };
    ScreenEditorHost host;
    host.editingSource = [lib, folderOf, file](int i) {
        return lib ? lib->editingSourceURL(folderOf(), file(i)) : QString();
    };
    host.loadEdits = [lib, folderOf, file, remember](int i) {
        remember(i);
        return lib ? lib->edits(folderOf(), file(i)) : ScreenEditorHost::Edits{};
    };
    host.hasOriginal = [lib, folderOf, file](int i) { return lib && lib->hasOriginal(folderOf(), file(i)); };
    host.loadThreads = [lib, folderOf, file](int i) {
        return lib ? lib->figmaThreads(folderOf(), file(i)) : std::vector<FigmaThread>{};
    };
    // The band's thumbnail follows each screen file rewritten, and the editor's own rewrite
    // becomes what it saw. The editor gets the library's own future, not a follow-on step: its
    // progress and its cancel must reach the encoder.
    const auto announce = [saved = hooks.saved, remember](QFuture<bool> done, int i, const QString& filename) {
        auto* watcher = new QFutureWatcher<bool>(QCoreApplication::instance());
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, saved, remember, i, filename] {
            watcher->deleteLater();
            QFuture<bool> f = watcher->future();
            try {
                if (!f.isCanceled() && f.resultCount() > 0 && f.result()) {
                    remember(i);
                    if (saved)
                        saved(filename);
                }
            } catch (const std::exception&) {
                // A failed save rewrote nothing.
            }
        });
        watcher->setFuture(done);
        return done;
    };
    host.persist = [lib, folderOf, file, seenOf, announce](int i, const std::vector<RedactShape>& shapes,
                                                           const RedactStyle& style,
                                                           const std::vector<PatchDraft>& patches) {
        if (!lib)
            return QtFuture::makeReadyFuture(false);
        return announce(lib->saveEditsInBackground(folderOf(), file(i), shapes, style, patches, seenOf(i)), i, file(i));
    };
    host.persistVideo = [lib, folderOf, file, announce](int i, const std::vector<RedactShape>& shapes,
                                                        const RedactStyle& style) {
        if (!lib)
            return QtFuture::makeReadyFuture(false);
        return announce(lib->saveVideoEdits(folderOf(), file(i), shapes, style), i, file(i));
    };
    host.revert = [lib, folderOf, file, seenOf, remember, saved = hooks.saved](int i) {
        if (!lib)
            return false;
        // The bake under way would put its result back over the restored capture.
        if (ScreenEditor::isClipPath(file(i)) && lib->isSavingClip(folderOf()))
            throw FlowBusyError(FlowBusyError::Kind::clipBeingSaved, folderOf());
        const bool ok = lib->revertScreen(folderOf(), file(i), seenOf(i));
        if (ok)
            remember(i);
        if (ok && saved)
            saved(file(i));
        return ok;
    };
    host.renameScreen = [lib, folderOf, file](int i, const std::optional<QString>& name) {
        return lib && lib->renameScreen(folderOf(), file(i), name);
    };
    host.loadTextLines = [lib, folderOf, file](int i) {
        return lib ? lib->textLines(folderOf(), file(i)) : std::nullopt;
    };
    host.saveTextLines = [lib, folderOf, file](int i, const RecognisedText& text) {
        return lib && lib->saveTextLines(text, folderOf(), file(i));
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
    QObject::connect(&library, &FlowLibrary::changedElsewhere, window,
                     [target, root = library.store().root()](const LibraryChange& change) {
                         target->follow(change, root);
                     });
    window->show();
    // Only now is an editor open on the flow: one that never came up holds nothing of it.
    if (hooks.opened)
        hooks.opened();
    return window;
}

}  // namespace zembra
