#pragma once

#include <QDialog>

#include <memory>

class QVBoxLayout;
class QHBoxLayout;
class QPushButton;

namespace zembra {

class EditorCanvas;
class EditorCommentLayer;
class EditorTranslationControls;
class ScreenEditor;

// The screen editor's window, modal over its host's window. It lays out the editor's regions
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
    QWidget& topBar() const { return *topBar_; }
    QWidget& transportRow() const { return *transportRow_; }
    QWidget& titleRow() const { return *titleRow_; }
    QWidget& toolColumn() const { return *toolColumn_; }
    QWidget& filmstrip() const { return *filmstrip_; }

    QSize sizeHint() const override { return idealEditorSize; }

public Q_SLOTS:
    // Escape and the close button: the host's close action ends the editor.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyBackground();
    void updateRegions();

    std::unique_ptr<ScreenEditor> editor_;
    EditorCanvas* canvas_ = nullptr;
    EditorCommentLayer* commentLayer_ = nullptr;
    EditorTranslationControls* translation_ = nullptr;
    QWidget* topBar_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QWidget* transportRow_ = nullptr;
    QWidget* titleRow_ = nullptr;
    QWidget* toolColumn_ = nullptr;
    QWidget* filmstrip_ = nullptr;
    bool loaded_ = false;
};

}  // namespace zembra
