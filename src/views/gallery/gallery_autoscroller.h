#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>
#include <functional>

class QWidget;

namespace zembra {

class GallerySelection;

// Scrolls the scroll areas of a window near their edges while a screen is dragged: runs
// from the moment the selection's drag is set until it is cleared.
class GalleryAutoscroller : public QObject {
    Q_OBJECT
public:
    // `host` reaches the window; the pointer is read from the cursor unless `pointer` is set.
    GalleryAutoscroller(QWidget& host, GallerySelection& selection, QObject* parent = nullptr);

    void setPointer(std::function<QPoint()> globalPointer) { pointer_ = std::move(globalPointer); }
    bool isRunning() const { return timer_.isActive(); }
    // One step for the pointer where it is now.
    void tick();

private:
    QWidget& host_;
    GallerySelection& selection_;
    std::function<QPoint()> pointer_;
    QTimer timer_;
};

}  // namespace zembra
