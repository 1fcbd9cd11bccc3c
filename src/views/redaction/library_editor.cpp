#include "views/redaction/library_editor.h"

#include "editor/library_comment_actions.h"
#include "editor/screen_editor.h"
#include "library/flow_busy_error.h"
#include "library/flow_library.h"
#include "storage/stale_target_error.h"
#include "views/common/plain_text.h"
#include "views/redaction/screen_editor_window.h"
#include "editor/editor_target.h"
#include "library/library_change.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QFutureWatcher>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace zembra {

namespace {

// A flow's record as it is, without waiting for this window's own record writes: they change
// no order. Absent when it can't be read.
std::optional<FlowMeta> recordOf(FlowLibrary& library, const QString& folder)
{
    try {
        return library.store().readMetaIfReadable(folder);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Where the screen the editor shows went when another window moved it out of its flow: the
// file, in a flow the change names, that holds the bytes the editor loaded.
struct MovedScreen {
    QString folder;
    FlowMeta meta;
    QString file;
};
std::optional<MovedScreen> movedTo(FlowLibrary& library, const LibraryChange& change, const QString& left,
                                   const FileIdentity& seen)
{
    for (const QString& folder : change.flows) {
        if (folder == left)
            continue;
        std::optional<FlowMeta> meta = recordOf(library, folder);
        for (const ScreenRef& screen : meta ? meta->screens : std::vector<ScreenRef>{}) {
            const QString path = library.imageURL(folder, screen.filename);
            if (!path.isEmpty() && FileIdentity::of(path) == seen)
                return MovedScreen{folder, std::move(*meta), screen.filename};
        }
    }
    return std::nullopt;
}

// The editor's screens after another window's change: the screens its target follows, put in
// the flow's order as the flow's record `meta` has it now (when the change touched it), with the
// screens that joined it and the names the record gives them.
std::vector<ScreenEditor::FollowedScreen> followed(EditorTarget& target, FlowLibrary& library,
                                                   const std::optional<FlowMeta>& meta)
{
    std::vector<int> from;
    if (meta) {
        QStringList files;
        for (const ScreenRef& screen : meta->screens)
            files << screen.filename;
        from = target.arrange(files);
    } else {
        for (size_t i = 0; i < target.screens.size(); ++i)
            from.push_back(int(i));
    }
    std::vector<ScreenEditor::FollowedScreen> screens;
    for (size_t i = 0; i < target.screens.size(); ++i) {
        const QString& file = target.screens[i]->file;
        ScreenEditor::FollowedScreen screen;
        screen.from = from[i];
        if (!file.isEmpty())
            screen.imageURL = library.imageURL(target.folder, file);
        // Names given elsewhere show too.
        if (meta && !file.isEmpty()) {
            for (const ScreenRef& listed : meta->screens) {
                if (listed.filename == file) {
                    screen.name = listed.name;
                    screen.named = true;
                }
            }
        }
        screens.push_back(std::move(screen));
    }
    return screens;
}

QString flowGoneText(const QString& screen, const QString& flow)
{
    return QStringLiteral("\"%1\" was deleted with the flow \"%2\" in another window.").arg(screen, flow);
}

QString screenGoneText(const QString& screen, const QString& flow)
{
    return QStringLiteral("\"%1\" was deleted from \"%2\" in another window.").arg(screen, flow);
}

// Said over the window the editor was opened from, once the editor has closed.
void showGoneNote(QWidget* parent, const QString& text, bool unsaved)
{
    auto* box = new QMessageBox(QMessageBox::Information, parent ? parent->windowTitle() : QString(), text,
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("editorGoneNote"));
    if (unsaved)
        box->setInformativeText(QStringLiteral("The changes you hadn't saved to it couldn't be kept."));
    PlainText::apply(*box);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace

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
    auto target = std::make_shared<EditorTarget>(
        folderName, meta.id.isEmpty() ? std::nullopt : std::optional<QString>(meta.id), files);
    const auto file = [target](int i) { return target->at(i)->file; };
    const auto folderOf = [target] { return target->folder; };
    // A screen removed elsewhere, still open in the editor, takes nothing.
    const auto present = [file](int i, StaleTargetError::Action action) {
        if (file(i).isEmpty())
            throw StaleTargetError(StaleTargetError::Kind::screenChanged, action);
        return file(i);
    };
    // What a screen's file held when the editor loaded it; a save or revert names those bytes.
    const auto seenOf = [target](int i) { return target->at(i)->seen; };
    const auto remember = [lib, target](int i) {
        const std::shared_ptr<EditorTarget::Screen> screen = target->at(i);
        // Kept with the screen, not its position: the list may shift before a save answers.
        return [lib, target, screen] {
            if (lib && !screen->file.isEmpty())
                screen->seen = FileIdentity::of(lib->imageURL(target->folder, screen->file));
        };
    };
    ScreenEditorHost host;
    host.editingSource = [lib, folderOf, file](int i) {
        return lib ? lib->editingSourceURL(folderOf(), file(i)) : QString();
    };
    host.loadEdits = [lib, folderOf, file, remember](int i) {
        remember(i)();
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
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                         [watcher, saved, remember = remember(i), filename] {
            watcher->deleteLater();
            QFuture<bool> f = watcher->future();
            try {
                if (!f.isCanceled() && f.resultCount() > 0 && f.result()) {
                    remember();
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
    host.persist = [lib, folderOf, present, seenOf, announce](int i, const std::vector<RedactShape>& shapes,
                                                              const RedactStyle& style,
                                                              const std::vector<PatchDraft>& patches) {
        if (!lib)
            return QtFuture::makeReadyFuture(false);
        const QString file = present(i, StaleTargetError::Action::saved);
        return announce(lib->saveEditsInBackground(folderOf(), file, shapes, style, patches, seenOf(i)), i, file);
    };
    // The clip the user loaded, as for a still: a file that holds another clip by now is left alone.
    host.persistVideo = [lib, folderOf, present, seenOf, announce](int i, const std::vector<RedactShape>& shapes,
                                                                   const RedactStyle& style) {
        if (!lib)
            return QtFuture::makeReadyFuture(false);
        const QString file = present(i, StaleTargetError::Action::saved);
        return announce(lib->saveVideoEdits(folderOf(), file, shapes, style, seenOf(i)), i, file);
    };
    host.revert = [lib, folderOf, present, seenOf, remember, saved = hooks.saved](int i) {
        if (!lib)
            return false;
        const QString file = present(i, StaleTargetError::Action::reverted);
        // The bake under way would put its result back over the restored capture.
        if (ScreenEditor::isClipPath(file) && lib->isSavingClip(folderOf()))
            throw FlowBusyError(FlowBusyError::Kind::clipBeingSaved, folderOf());
        const bool ok = lib->revertScreen(folderOf(), file, seenOf(i));
        if (ok)
            remember(i)();
        if (ok && saved)
            saved(file);
        return ok;
    };
    // A name goes to the screen the user saw, or nowhere (the stale text).
    host.renameScreen = [lib, target, folderOf, present](int i, const std::optional<QString>& name) {
        return lib && lib->renameScreen(folderOf(), present(i, StaleTargetError::Action::saved), name, target->seenAt(i));
    };
    host.loadTextLines = [lib, folderOf, file](int i) {
        return lib ? lib->textLines(folderOf(), file(i)) : std::nullopt;
    };
    host.saveTextLines = [lib, folderOf, file](int i, const RecognisedText& text) {
        return lib && !file(i).isEmpty() && lib->saveTextLines(text, folderOf(), file(i));
    };

    addLibraryCommentActions(host, library, target, hooks.figma.value_or(FigmaThreadActions::standard()),
                             [](const QUrl& url) { QDesktopServices::openUrl(url); }, hooks.replySettled,
                             hooks.threadDeleted);

    // The window is made from the editor, so its close action learns of it afterwards.
    auto closing = std::make_shared<QPointer<ScreenEditorWindow>>();
    // Once closed, the window only waits for the event loop to delete it: it follows no more.
    auto ended = std::make_shared<bool>(false);
    const auto close = [closing, ended, closed = hooks.closed] {
        *ended = true;
        if (*closing)
            (*closing)->done(QDialog::Rejected);
        if (closed)
            closed();
    };
    host.onClose = close;
    auto* window = new ScreenEditorWindow(
        std::make_unique<ScreenEditor>(paths, names, std::clamp(index, 0, int(files.size()) - 1), std::move(host),
                                       settings),
        parent);
    *closing = window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(meta.name);
    // The editor's list follows too: its strip shows, and its moves open, the screens as they
    // are now; a screen it drops leaves the target at the same position.
    ScreenEditor& editor = window->editor();
    QObject::connect(&editor, &ScreenEditor::screenDropped, window, [target](int i) { target->erase(i); });
    QObject::connect(&library, &FlowLibrary::changedElsewhere, window,
                     [target, lib, &editor, window, close, ended,
                      root = library.store().root()](const LibraryChange& change) {
        if (!lib || *ended)
            return;
        const std::shared_ptr<EditorTarget::Screen> current = target->at(editor.index());
        target->follow(change, root);
        std::optional<FlowMeta> meta;
        if (current && current->file.isEmpty()) {
            // Moved into another flow: the editor goes with it, its work too. Deleted, alone or
            // with its flow: the editor closes and says so.
            const auto moved = current->seen ? movedTo(*lib, change, target->folder, *current->seen) : std::nullopt;
            if (!moved) {
                const QString flow = window->windowTitle();
                const bool flowGone = !recordOf(*lib, target->folder);
                const auto names = editor.displayNames();
                const int i = editor.index();
                const QString screen =
                    ScreenEditor::displayTitle(size_t(i) < names.size() ? names[size_t(i)] : std::nullopt, i);
                const bool unsaved = editor.hasUnsavedChanges();
                const QPointer<QWidget> over = window->parentWidget();
                close();
                showGoneNote(over, flowGone ? flowGoneText(screen, flow) : screenGoneText(screen, flow), unsaved);
                return;
            }
            meta = moved->meta;
            target->moveInto(moved->folder, meta->id.isEmpty() ? std::nullopt : std::optional(meta->id), current,
                             moved->file);
        } else if (change.touches(target->folder)) {
            meta = recordOf(*lib, target->folder);
        }
        if (meta)
            window->setWindowTitle(meta->name);
        editor.followScreens(followed(*target, *lib, meta));

        // Screens saved or reverted there: their thumbnails are made again, and the one shown
        // is shown as it is now, unless it holds what the editor loaded (or last saved).
        for (const QString& path : change.rewritten) {
            for (int i = 0; i < editor.imageURLs().size(); ++i) {
                if (i != editor.index() && editor.imageURLs().at(i) == path)
                    editor.bumpThumbnailReload(path);
            }
        }
        const std::shared_ptr<EditorTarget::Screen> shown = target->at(editor.index());
        const QString path = shown && !shown->file.isEmpty() ? lib->imageURL(target->folder, shown->file) : QString();
        const bool rewritten =
            std::find(change.rewritten.begin(), change.rewritten.end(), path) != change.rewritten.end();
        if (!path.isEmpty() && rewritten && FileIdentity::of(path) != shown->seen)
            editor.currentChangedElsewhere();
    });
    window->show();
    // Only now is an editor open on the flow: one that never came up holds nothing of it.
    if (hooks.opened)
        hooks.opened();
    return window;
}

}  // namespace zembra
