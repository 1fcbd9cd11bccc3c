#include "views/capture/capture_lightbox.h"

#include "editor/screen_editor.h"
#include "views/redaction/screen_editor_window.h"

#include <QPointer>

namespace zembra {

// Opens the staged files in a screen editor window whose host can only close it, and returns the
// window, which deletes itself when closed.
ScreenEditorWindow* openCaptureLightbox(QWidget* parent, AppSettings& settings, const QStringList& stagedFiles,
                                        int index, std::function<void(const QString& path)> saved)
{
    // Filled after the window exists, because the close handler is built first; the QPointer reads
    // null once the window is gone, so a later close request does nothing.
    auto closing = std::make_shared<QPointer<ScreenEditorWindow>>();
    // Only the way out: no edit record, original, pins, threads, text or clip encoding.
    ScreenEditorHost host;
    host.onClose = [closing] {
        if (*closing)
            (*closing)->done(QDialog::Rejected);
    };
    // One empty name per staged file.
    std::vector<std::optional<QString>> names(size_t(stagedFiles.size()));
    auto editor = std::make_unique<ScreenEditor>(stagedFiles, std::move(names), index, std::move(host), settings);
    // Each thumbnail reload the editor requests is passed to saved with its path; the int argument
    // is dropped.
    if (saved)
        QObject::connect(editor.get(), &ScreenEditor::thumbnailReloadRequested, editor.get(),
                         [saved = std::move(saved)](const QString& path, int) { saved(path); });
    auto* window = new ScreenEditorWindow(std::move(editor), parent);
    *closing = window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Captured screens"));
    window->show();
    return window;
}

}  // namespace zembra
