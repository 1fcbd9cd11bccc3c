#pragma once

#include "editor/editor_tool.h"
#include "views/common/symbol_icon.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zembra {

class ScreenEditor;

// The narrow column right of the canvas: the tools, then undo, redo, delete, copy, paste and
// clear, then the zoom commands. Every control is enabled from the editor's state each time
// that changes; a press runs the editor's command. Where the window is too short for all of
// them (a small screen, a large scale factor) the controls scroll inside the column, which
// widens by its scroll bar.
class EditorToolColumn : public QWidget {
    Q_OBJECT
public:
    explicit EditorToolColumn(ScreenEditor& editor, QWidget* parent = nullptr);

    // "Name (Key)", or the name alone without a key.
    static QString tip(const QString& name, const QString& key);

    QToolButton* toolButton(EditorTool tool) const { return tools_.value(tool); }
    void refresh();
    // Colours of the window's appearance; the window calls it when that changes.
    void applyColors();
    QScrollArea& scroller() const { return *scroller_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Command {
        QToolButton* button;
        Symbol symbol;
    };
    QToolButton* addButton(Symbol symbol, const QString& name, int height);
    void addDivider();
    void fitWidth();

    ScreenEditor& editor_;
    QScrollArea* scroller_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QHash<EditorTool, QToolButton*> tools_;
    std::vector<Command> icons_;
    QToolButton* undo_ = nullptr;
    QToolButton* redo_ = nullptr;
    QToolButton* delete_ = nullptr;
    QToolButton* copy_ = nullptr;
    QToolButton* paste_ = nullptr;
    QToolButton* clear_ = nullptr;
    QToolButton* zoomOut_ = nullptr;
    QToolButton* zoomIn_ = nullptr;
    QToolButton* fit_ = nullptr;
    std::vector<QWidget*> dividers_;
};

}  // namespace zembra
