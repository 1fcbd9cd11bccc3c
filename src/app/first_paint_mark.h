#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace zembra {

// Notes, for a launch benchmark, when the program started and when its first window was first
// painted and shown: two CLOCK_MONOTONIC times in nanoseconds, on one line, in the file
// named by ZEMBRA_FIRST_PAINT_MARK. Inert without that variable.
class FirstPaintMark : public QObject {
public:
    // At the top of main: the time the program's own code began (libraries loaded).
    static void noteStart();
    // Watches `window` when the variable asks for a mark.
    static void watch(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FirstPaintMark(QString path, QObject* parent);
    void write();

    QString path_;
    bool painted_ = false;
};

}  // namespace zembra
