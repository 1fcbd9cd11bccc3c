#include "app/first_paint_mark.h"

#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <ctime>

namespace zembra {
namespace {

qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<qint64>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

qint64 startNs = 0;

}  // namespace

void FirstPaintMark::noteStart() { startNs = monotonicNs(); }

void FirstPaintMark::watch(QWidget& window)
{
    const QString path = qEnvironmentVariable("ZEMBRA_FIRST_PAINT_MARK");
    if (!path.isEmpty())
        window.installEventFilter(new FirstPaintMark(path, &window));
}

FirstPaintMark::FirstPaintMark(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) {}

bool FirstPaintMark::eventFilter(QObject*, QEvent* event)
{
    // The window's paint comes first in a repaint; the turn after it, every child is painted
    // and the picture is on the screen.
    if (event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        QTimer::singleShot(0, this, &FirstPaintMark::write);
    }
    return false;
}

void FirstPaintMark::write()
{
    const qint64 paintedNs = monotonicNs();
    QFile file(path_);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(startNs) + ' ' + QByteArray::number(paintedNs) + '\n');
    deleteLater();
}

}  // namespace zembra
