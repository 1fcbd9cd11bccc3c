#pragma once

#include <QWidget>

class QButtonGroup;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QToolButton;

namespace zembra {

class ScreenEditor;

// The editor's top row: close, the position in the list, and for a screen that can be edited
// reveal, the original toggle, a place for the translation menu, revert, the blur theme, the
// busy and saved marks and Save. It keeps no state: it draws the editor's and forwards clicks.
// Where the window is narrow (a small screen, a large scale factor) the row closes up before
// any control is squeezed, and then leaves out the theme's label (the segments keep its tip).
class EditorTopBar : public QWidget {
    Q_OBJECT
public:
    explicit EditorTopBar(ScreenEditor& editor, QWidget* parent = nullptr);

    // Where the translation menu goes (between Original and Revert); shown for stills once it
    // holds a widget.
    QWidget& translationSlot() const { return *translationSlot_; }

    void refresh();
    // Colours of the window's appearance; the window calls it when that changes.
    void applyColors();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showSaved(bool shown);
    // "Saved", or "Not saved" after a save the user stopped, in its colours.
    void showSavedMark();
    void fitRow();

    ScreenEditor& editor_;
    QToolButton* close_ = nullptr;
    QLabel* counter_ = nullptr;
    QPushButton* reveal_ = nullptr;
    QPushButton* original_ = nullptr;
    QWidget* translationSlot_ = nullptr;
    QPushButton* revert_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QLabel* themeLabel_ = nullptr;
    bool themeLabelWanted_ = false;
    QWidget* theme_ = nullptr;
    QPushButton* light_ = nullptr;
    QPushButton* dark_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QToolButton* saved_ = nullptr;
    QGraphicsOpacityEffect* savedOpacity_ = nullptr;
    QPropertyAnimation* savedFade_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace zembra
