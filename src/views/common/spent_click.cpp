#include "views/common/spent_click.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>

namespace zembra::SpentClick {
namespace {

// Watches the application's input until the next press has come, or could no longer be the
// rest of the double click. Judged by the events' own times: a busy main thread that runs
// them late doesn't shorten the interval.
class Swallower : public QObject {
public:
    Swallower(const QPointF& at, quint64 time) : at_(at), time_(time)
    {
        qApp->installEventFilter(this);
        // Taken away in any case once no press could belong to the double click any more,
        // with room for events the main thread has not run yet.
        QTimer::singleShot(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 5000, this,
                           [this] { deleteLater(); });
    }

    static QPointer<Swallower>& current()
    {
        static QPointer<Swallower> swallower;
        return swallower;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            break;
        default:
            return false;
        }
        if (!watched->isWidgetType())
            return false;  // the window's event, handed on to its widgets as their own
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonRelease) {
            if (!swallowing_)
                return false;
            if (mouse->button() == Qt::LeftButton)
                done();
            return true;
        }
        if (swallowing_)
            return true;  // the double click's own, after its press
        // The second press comes as a press, as a double click, or as both.
        const qint64 after = qint64(mouse->timestamp()) - qint64(time_);
        const bool rest = mouse->button() == Qt::LeftButton && after >= 0 &&
            after <= QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
            (mouse->globalPosition() - at_).manhattanLength() <= QApplication::startDragDistance();
        if (!rest) {
            done();
            return false;
        }
        swallowing_ = true;
        return true;
    }

private:
    void done()
    {
        qApp->removeEventFilter(this);
        deleteLater();
    }

    QPointF at_;
    quint64 time_;
    bool swallowing_ = false;
};

}  // namespace

void spend(const QPointF& globalPosition, quint64 timestamp)
{
    delete Swallower::current().data();
    Swallower::current() = new Swallower(globalPosition, timestamp);
}

}  // namespace zembra::SpentClick
