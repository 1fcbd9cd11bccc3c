#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace zembra {

class ScreenEditor;

// The current screen's title under the canvas. When the host can rename screens a click
// turns it into a text field; typing renames after a pause, and Return, Escape or leaving
// the field hand the name over at once.
class EditorTitleField : public QWidget {
    Q_OBJECT
public:
    // The widest a title's text is shown; the rest of a longer name is cut short.
    static constexpr int maximumTitleWidth = 480;

    explicit EditorTitleField(ScreenEditor& editor, QWidget* parent = nullptr);

    QLabel& label() const { return *label_; }
    QLineEdit& field() const { return *field_; }
    bool highlighted() const { return hovered_ || editing_; }
    void refresh();
    // Colours of the window's appearance; the window calls it when that changes.
    void applyColors();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ScreenEditor& editor_;
    QLabel* label_ = nullptr;
    QLineEdit* field_ = nullptr;
    bool hovered_ = false;
    bool editing_ = false;
};

}  // namespace zembra
