#pragma once

#include <QEvent>
#include <QObject>

namespace zembra::bench {

// Installed on a widget: notes its first paint.
class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

}  // namespace zembra::bench
