/*
 * Draws a comment pin as a small widget and turns left-button presses on its square into tap or
 * drag signals. The constructor sizes the widget to the square plus the reach margins. placeAt
 * moves the widget so the square's bottom-left lands on a parent point, and square() gives that
 * square in widget coordinates, which both painting and mousePressEvent use. A press records its
 * global position, and moves past the threshold switch to dragging and emit translations. The
 * release then emits either dragEnded or tapped and clears the press.
 */
#include "views/comments/comment_pin_shape.h"

#include "views/comments/comment_glyphs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zembra {

namespace {

// Straight-line distance a press must travel before moves count as a drag; a release before that
// is a tap.
constexpr double dragThreshold = 4;

// Three corners rounded by 14, the bottom-left one square: the pin's point.
QPainterPath outline(const QRectF& s)
{
    const double rad = 14;
    QPainterPath path;
    // Runs up the left edge and round the top-left, top-right and bottom-right corners;
    // closeSubpath draws the bottom edge straight back, so that corner stays square.
    path.moveTo(s.bottomLeft());
    path.lineTo(s.left(), s.top() + rad);
    path.arcTo(QRectF(s.left(), s.top(), 2 * rad, 2 * rad), 180, -90);
    path.lineTo(s.right() - rad, s.top());
    path.arcTo(QRectF(s.right() - 2 * rad, s.top(), 2 * rad, 2 * rad), 90, -90);
    path.lineTo(s.right(), s.bottom() - rad);
    path.arcTo(QRectF(s.right() - 2 * rad, s.bottom() - 2 * rad, 2 * rad, 2 * rad), 0, -90);
    path.closeSubpath();
    return path;
}

}  // namespace

CommentPinShape::CommentPinShape(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // With size 28 and reach {4, 8, 8, 6}, the widget is 4 + 28 + 8 = 40 wide and 8 + 28 + 6 = 42
    // tall.
    resize(int(size) + reach.left() + reach.right(), int(size) + reach.top() + reach.bottom());
    setCursor(Qt::PointingHandCursor);
    // Moves over the pin reach the canvas below, which shows the pin's card while it is hovered.
    setMouseTracking(true);
}

void CommentPinShape::setPublished(bool published)
{
    if (published == published_)
        return;
    published_ = published;
    update();
}

void CommentPinShape::setAvatar(std::optional<QImage> avatar)
{
    // Skips the repaint only when both the old and the new avatar are absent; any given image
    // replaces the stored one and repaints.
    if (!avatar && !avatar_)
        return;
    avatar_ = std::move(avatar);
    update();
}

void CommentPinShape::placeAt(const QPointF& point)
{
    // Subtracts size so the square's bottom edge lands on the point, then the reach so the square
    // rather than the widget's corner is placed: the point (100.4, 200) puts the widget at (100 -
    // 4, 172 - 8) = (96, 164).
    move(int(std::lround(point.x())) - reach.left(), int(std::lround(point.y() - size)) - reach.top());
}

QRectF CommentPinShape::square() const
{
    // The square is inset by the left and top reach, so it sits at (4, 8) with side 28.
    return {double(reach.left()), double(reach.top()), size, size};
}

void CommentPinShape::paint(QPainter& p, const QRectF& s, bool published, const QImage* avatar)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath path = outline(s);

    // A soft shadow one point down.
    p.fillPath(path.translated(0, 1.5), QColor(0, 0, 0, 40));
    // The avatar is clipped to the outline and scaled to cover it, with its shorter side filling
    // 28 and the rest centred and cut off: a 56 × 40 image is drawn at 39.2 × 28.
    if (avatar && !avatar->isNull()) {
        p.save();
        p.setClipPath(path);
        const QSizeF scaled = QSizeF(avatar->size()).scaled(s.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(s.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), *avatar);
        p.restore();
    } else {
        QColor fill = CommentGlyphs::figmaBlue();
        fill.setAlphaF(published ? 0.55f : 1.0f);
        p.fillPath(path, fill);
    }
    // The white outline is drawn after the fill, so it lies over the avatar's edge as well.
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);

    if (published) {
        // With an avatar, the check goes in a blue badge over the top-right corner; without one,
        // it is drawn in the middle of the fill.
        if (avatar && !avatar->isNull()) {
            // The badge stands out over the top-right corner.
            const QRectF badge(s.right() - 13 + 4, s.top() - 4, 13, 13);
            p.setPen(QPen(Qt::white, 1.5));
            p.setBrush(CommentGlyphs::figmaBlue());
            p.drawEllipse(badge);
            CommentGlyphs::draw(p, CommentGlyphs::Glyph::checkmark, badge.adjusted(3, 3, -3, -3), Qt::white, 1.6);
        } else {
            CommentGlyphs::draw(p, CommentGlyphs::Glyph::checkmark,
                                QRectF(s.center() - QPointF(5.5, 5.5), QSizeF(11, 11)), Qt::white, 1.6);
        }
    }
    p.restore();
}

void CommentPinShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, square(), published_, avatar_ ? &*avatar_ : nullptr);
}

void CommentPinShape::mousePressEvent(QMouseEvent* event)
{
    // Presses on the reach or with other buttons are ignored, so they pass to the parent.
    if (event->button() != Qt::LeftButton || !square().contains(event->position())) {
        event->ignore();
        return;
    }
    pressGlobal_ = event->globalPosition();
    dragging_ = false;
}

void CommentPinShape::mouseMoveEvent(QMouseEvent* event)
{
    // Only moves that follow an accepted press are handled; pressGlobal_ is set only by
    // mousePressEvent.
    if (!pressGlobal_) {
        // Hovering belongs to the canvas below.
        event->ignore();
        return;
    }
    const QPointF translation = event->globalPosition() - *pressGlobal_;
    // The translation is measured from the press, not from the last move: a press at (10, 10)
    // moved to (13, 14) has length 5 ≥ 4 and emits (3, 4). Once dragging, every move emits, even
    // one back inside the threshold.
    if (!dragging_ && std::hypot(translation.x(), translation.y()) < dragThreshold)
        return;
    dragging_ = true;
    Q_EMIT dragged(translation);
}

void CommentPinShape::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressGlobal_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Clearing the press makes later moves be ignored until the next press.
    pressGlobal_.reset();
    if (dragging_) {
        dragging_ = false;
        Q_EMIT dragEnded();
    } else {
        Q_EMIT tapped();
    }
}

}  // namespace zembra
