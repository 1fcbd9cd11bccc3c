#pragma once

#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QDrag;
class QMimeData;
class QVBoxLayout;

namespace zembra {

// A chip the user drags out of the window to hand a file to another application: the file
// travels as a file URL under a picture of the chip. The whole chip is one drag handle; its
// content never sees the mouse. Copy only; the completion runs in a later turn of the event
// loop, and only when the target accepted the drop.
class DraggableFigmaChip : public QWidget {
    Q_OBJECT
public:
    // Runs the drag and answers the action the target took; QDrag::exec unless replaced.
    using DragRunner = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions allowed)>;

    explicit DraggableFigmaChip(QWidget* parent = nullptr);

    // The file to drag; nothing is dragged while it is empty.
    void setUrl(const QUrl& url) { url_ = url; }
    const QUrl& url() const { return url_; }
    void setOnDropCompleted(std::function<void()> action) { onDropCompleted_ = std::move(action); }
    // What the chip looks like; the chip takes it over and drops the previous content.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // The drag's payload: the file URL, or null without one.
    QMimeData* createMimeData() const;
    // The chip as drawn now; a null picture when it has no area.
    QPixmap snapshot() const;

    DragRunner dragRunner;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startDrag(const QPoint& hotSpot);

    QUrl url_;
    std::function<void()> onDropCompleted_;
    QPointer<QWidget> content_;
    QVBoxLayout* layout_;
    std::optional<QPoint> pressPos_;
};

}  // namespace zembra
