#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

namespace zembra {

// The glyph of one comment pin: a 28 × 28 tear with its square corner at the bottom left on
// the comment's point, filled blue or showing its author's avatar, marked once published.
// The widget reaches a little beyond the square for the badge and the shadow; only the square
// takes clicks. Gestures belong to the host, which connects to the signals.
class CommentPinShape : public QWidget {
    Q_OBJECT
public:
    static constexpr double size = 28;
    // Room around the square: the badge sticks out 4 up and right, the shadow falls below.
    static constexpr QMargins reach{4, 8, 8, 6};

    explicit CommentPinShape(QWidget* parent = nullptr);

    void setPublished(bool published);
    void setAvatar(std::optional<QImage> avatar);
    bool published() const { return published_; }
    bool hasAvatar() const { return avatar_.has_value(); }

    // Places the square's bottom-left corner on `point` of the parent.
    void placeAt(const QPointF& point);
    QRectF square() const;

    // The glyph into the 28 × 28 `square`.
    static void paint(QPainter& p, const QRectF& square, bool published, const QImage* avatar);

Q_SIGNALS:
    void tapped();
    // A press moved 4 points or more: the global translation since the press.
    void dragged(QPointF translation);
    void dragEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool published_ = false;
    std::optional<QImage> avatar_;
    std::optional<QPointF> pressGlobal_;
    bool dragging_ = false;
};

}  // namespace zembra
