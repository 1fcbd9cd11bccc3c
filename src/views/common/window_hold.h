#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

namespace zembra {

// Holds the window under a dialog while the dialog is up, as window modality would: no click,
// key, wheel, drop or shortcut reaches the window, and a click on it brings the dialog
// forward. Unlike modality it lets through what ends the window, for the window to decide what
// its close waits for: the window system's close (which a window-modal dialog would make
// vanish) and the window's Quit (its action with the quit role), which the dialog carries too.
class WindowHold : public QObject {
public:
    // Made the dialog's child; holds its parent's window whenever the dialog is shown.
    static void install(QWidget& dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowHold(QWidget& dialog);
    void hold(bool on);
    bool inWindow(QObject* target) const;

    QWidget& dialog_;
    QPointer<QWidget> window_;
    QList<QPointer<QAction>> carried_;
    bool holding_ = false;
};

}  // namespace zembra
