/*
 * Builds an editor window over a flow's screens whose host closures only read from the library.
 * The one exception is recognised text lines, which are written back. The file list, paths and
 * names are taken once from `meta`, and nothing here follows later changes that other windows make
 * to the flow. Each closure holds the library through a QPointer and returns an empty or false
 * result once the library is gone.
 */
#include "views/redaction/read_only_editor.h"

#include "editor/library_comment_actions.h"
#include "editor/screen_editor.h"
#include "library/flow_library.h"
#include "views/redaction/screen_editor_window.h"

#include <QDesktopServices>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace zembra {

ScreenEditorWindow* openReadOnlyEditor(FlowLibrary& library, AppSettings& settings, const QString& folderName,
                                       const FlowMeta& meta, int index, QWidget* parent)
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
    // An index out of range falls back to the nearest end: with three files, 5 reads files.at(2)
    // and -1 reads files.at(0).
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
    host.loadTextLines = [lib, folderName, file](int i) {
        return lib ? lib->textLines(folderName, file(i)) : std::nullopt;
    };
    host.saveTextLines = [lib, folderName, file](int i, const std::vector<TextLine>& lines) {
        return lib && lib->saveTextLines(lines, folderName, file(i));
    };

    // Comment actions are given the folder and the file list as they stood at opening, so they too
    // stay on those names.
    addLibraryCommentActions(host, library, folderName, files, FigmaThreadActions::standard(),
                             [](const QUrl& url) { QDesktopServices::openUrl(url); });

    // The window is made from the editor, so its close action learns of it afterwards.
    auto closing = std::make_shared<QPointer<ScreenEditorWindow>>();
    // Closing only ends the dialog; no hook is told about it.
    host.onClose = [closing] {
        if (*closing)
            (*closing)->done(QDialog::Rejected);
    };
    // The starting index is clamped into the list, so 10 with four screens opens the last one.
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
