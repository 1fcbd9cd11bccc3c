#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <vector>

#include <memory>

class QMessageBox;
class QVBoxLayout;
class QHBoxLayout;

namespace zembra {

class ClipPlayerView;
class EditorCanvas;
class EditorFilmstrip;
class EditorTitleField;
class EditorToolColumn;
class EditorTopBar;
class EditorTransport;
class EditorCommentLayer;
class EditorTranslationControls;
class ScreenEditor;

// The screen editor's window, over its host's window, which it holds while it is up. It lays out the editor's regions
// — top bar, canvas area, transport row, title, tool column and filmstrip — each its own
// widget over the one editor model, which owns every piece of state.
class ScreenEditorWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize minimumEditorSize{900, 720};
    static constexpr QSize idealEditorSize{1040, 940};

    // Takes the editor; loads its current screen once shown.
    explicit ScreenEditorWindow(std::unique_ptr<ScreenEditor> editor, QWidget* parent = nullptr);
    ~ScreenEditorWindow() override;

    ScreenEditor& editor() const { return *editor_; }
    EditorCanvas& canvas() const { return *canvas_; }
    EditorCommentLayer& commentLayer() const { return *commentLayer_; }
    EditorTranslationControls& translation() const { return *translation_; }

    // The regions other parts of the editor fill in.
    EditorTopBar& topBar() const { return *topBar_; }
    // Where the translation menu goes in the top bar.
    QWidget& translationSlot() const;
    QWidget& transportRow() const { return *transportRow_; }
    EditorTransport& transport() const { return *transport_; }
    // The player of a clip that only plays, over the canvas.
    ClipPlayerView& clipPlayer() const { return *clipPlayer_; }
    EditorTitleField& titleRow() const { return *titleRow_; }
    EditorToolColumn& toolColumn() const { return *toolColumn_; }
    EditorFilmstrip& filmstrip() const { return *filmstrip_; }

    QSize sizeHint() const override { return idealEditorSize; }

public Q_SLOTS:
    // Escape, the close button and the window's own close: the editor asks about unsaved
    // changes, then the host's close action ends it.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The editor's single keys, for this window only and never while a text field has the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyBackground();
    void updateRegions();
    void showDialogs();
    void showProblem();
    void addShortcuts();
    // A question or alert over the editor, answered through `answer` with the clicked button's role.
    QMessageBox* ask(const QString& name, QMessageBox::Icon icon, const QString& title, const QString& text,
                     const std::vector<std::pair<QString, int>>& buttons, std::function<void(int role)> answer);

    std::unique_ptr<ScreenEditor> editor_;
    EditorCanvas* canvas_ = nullptr;
    EditorCommentLayer* commentLayer_ = nullptr;
    EditorTranslationControls* translation_ = nullptr;
    EditorTopBar* topBar_ = nullptr;
    QWidget* transportRow_ = nullptr;
    EditorTransport* transport_ = nullptr;
    ClipPlayerView* clipPlayer_ = nullptr;
    EditorTitleField* titleRow_ = nullptr;
    EditorToolColumn* toolColumn_ = nullptr;
    QPointer<QMessageBox> moveBox_;
    QPointer<QMessageBox> closeBox_;
    QPointer<QMessageBox> revertBox_;
    QPointer<QMessageBox> videoBox_;
    QPointer<QMessageBox> problemBox_;
    QPointer<QMessageBox> reloadBox_;
    EditorFilmstrip* filmstrip_ = nullptr;
    bool loaded_ = false;
};

}  // namespace zembra
