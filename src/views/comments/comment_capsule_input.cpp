/*
 * Implements the floating comment input: a translucent widget that paints a white card around a
 * multi-line text field, a round submit button and an optional corner delete button. Every text
 * change runs relayout(). It recomputes the card from the measured text height and places the
 * children on its bottom line. It then resizes the widget with shadow room on every side and, once
 * setAnchor has been called, recentres it on the anchor. An event filter on the field turns Return
 * into submitted() and Shift+Return into a new line, and it reports focus changes. setText writes
 * text from outside without emitting textEdited.
 */
#include "views/comments/comment_capsule_input.h"

#include "editor/comment_pin_math.h"
#include "views/comments/comment_glyphs.h"
#include "views/comments/round_glyph_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace zembra {

namespace {

using CommentGlyphs::shadowRoom;
using CommentGlyphs::withAlpha;
// Horizontal and vertical gaps between the card's edge and the field and button.
constexpr int padH = 12;
constexpr int padV = 8;

// The small delete button at the capsule's corner.
class CornerDeleteButton : public QAbstractButton {
public:
    explicit CornerDeleteButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("Delete comment"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 18-point circle sits one point in and half a point down, leaving room in the
        // 20-point button for the shadow ellipse drawn one point lower.
        const QRectF circle(1, 0.5, 18, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawEllipse(circle.translated(0, 1));
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(withAlpha(CommentGlyphs::grey(), 0.55));
        p.drawEllipse(circle);
        // Inset by 4.5 on each side, the trash glyph gets a 9-point box inside the circle.
        CommentGlyphs::draw(p, CommentGlyphs::Glyph::trash, circle.adjusted(4.5, 4.5, -4.5, -4.5), Qt::white, 1.4);
    }
};

}  // namespace

CommentCapsuleInput::CommentCapsuleInput(QWidget* parent) : QWidget(parent)
{
    // Only the card is painted, so the shadow room around it stays see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks on the capsule are its own, never a tap on the canvas below.
    setAttribute(Qt::WA_NoMousePropagation);

    field_ = new QPlainTextEdit(this);
    field_->setFrameShape(QFrame::NoFrame);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->setFont(CommentPinMath::font());
    field_->setPlaceholderText(QStringLiteral("Add a comment"));
    // Tab moves focus on instead of inserting a tab character.
    field_->setTabChangesFocus(true);
    field_->document()->setDocumentMargin(4);
    field_->setAutoFillBackground(false);
    field_->viewport()->setAutoFillBackground(false);
    CommentGlyphs::useCardFieldColors(*field_);
    // With the filter installed, eventFilter sees the field's key presses before the field does.
    field_->installEventFilter(this);

    submit_ = new RoundGlyphButton(CommentGlyphs::Glyph::arrowUp, 24, CommentGlyphs::figmaBlue(),
                                   withAlpha(CommentGlyphs::grey(), 0.4), this);
    submit_->setToolTip(QStringLiteral("Add comment"));
    connect(submit_, &QAbstractButton::clicked, this, [this] {
        // The same trimmed-text check as in eventFilter, so submitted() only fires for text with
        // something left after trimming.
        if (submittable())
            Q_EMIT submitted();
    });

    delete_ = new CornerDeleteButton(this);
    delete_->hide();
    // The cast selects QAbstractButton::clicked, since delete_ is stored as a plain QWidget
    // pointer.
    connect(static_cast<QAbstractButton*>(delete_), &QAbstractButton::clicked, this, &CommentCapsuleInput::dismissed);

    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        relayout();
        Q_EMIT textEdited(field_->toPlainText());
    });
    // The initial layout sizes the empty one-line capsule before any text arrives.
    relayout();
}

void CommentCapsuleInput::setText(const QString& text)
{
    // Unchanged text returns early, so a host that sets back the text it just got from textEdited
    // keeps the cursor where the user is typing.
    if (text == field_->toPlainText())
        return;
    // With the field's signals blocked, textChanged triggers neither relayout nor textEdited, so
    // relayout is called here by hand.
    const QSignalBlocker block(field_);
    field_->setPlainText(text);
    relayout();
    // Typing goes on at the end, but the text reads from its first line: placing the cursor
    // scrolled a field still one line high down to it.
    field_->moveCursor(QTextCursor::End);
    field_->verticalScrollBar()->setValue(0);
}

QString CommentCapsuleInput::text() const
{
    return field_->toPlainText();
}

void CommentCapsuleInput::setDismissible(bool dismissible)
{
    delete_->setVisible(dismissible);
}

bool CommentCapsuleInput::isDismissible() const
{
    // isHidden reads the button's own flag, so the answer holds even while the capsule itself is
    // not shown.
    return !delete_->isHidden();
}

bool CommentCapsuleInput::submittable() const
{
    return !text().trimmed().isEmpty();
}

void CommentCapsuleInput::setAnchor(const QPointF& point)
{
    anchor_ = point;
    anchored_ = true;
    relayout();
}

void CommentCapsuleInput::focusField()
{
    field_->setFocus(Qt::OtherFocusReason);
}

int CommentCapsuleInput::fieldHeight() const
{
    const double lh = CommentPinMath::lineHeight();
    const double m = CommentPinMath::measuredTextHeight(text(), 194, CommentPinMath::font());
    // The measured height at 194 points wide is clamped between one and three line heights, plus
    // 8. For example, with a 16-point line a measured 40 gives 48, while 70 clamps to 48 and gives
    // 56.
    return int(std::ceil(std::min(std::max(m, lh), 3 * lh) + 8));
}

bool CommentCapsuleInput::fullyRounded() const
{
    // Up to 1.1 line heights still counts as one line, allowing a little excess in the
    // measurement.
    return CommentPinMath::measuredTextHeight(text(), 194, CommentPinMath::font()) <= 1.1 * CommentPinMath::lineHeight();
}

QRectF CommentCapsuleInput::capsuleRect() const
{
    // The card is at least 24 high, the submit button's size, plus vertical padding on both sides;
    // it starts at shadowRoom so the shadow has room above and to the left.
    const int h = std::max(fieldHeight(), 24) + 2 * padV;
    return {double(shadowRoom), double(shadowRoom), double(width), double(h)};
}

void CommentCapsuleInput::relayout()
{
    const QRectF c = capsuleRect();
    const int fh = fieldHeight();
    // The field and the button stand on the capsule's bottom line.
    field_->setGeometry(int(c.left()) + padH, int(c.bottom()) - padV - fh, fieldWidth, fh);
    submit_->move(int(c.right()) - padH - 24, int(c.bottom()) - padV - 24);
    // The delete button sits 7 left of and 6 above the card's corner, overlapping it; the 10
    // points of shadow room keep it inside the widget.
    delete_->move(int(c.left()) - 6 - 1, int(c.top()) - 6);
    submit_->setEnabled(submittable());
    // The widget is the card plus shadowRoom on each side: 256 + 20 = 276 wide.
    const QSize total(int(c.width()) + 2 * shadowRoom, int(c.height()) + 2 * shadowRoom);
    if (size() != total)
        resize(total);
    if (anchored_)
        move(int(std::lround(anchor_.x() - total.width() / 2.0)), int(std::lround(anchor_.y() - total.height() / 2.0)));
    update();
}

bool CommentCapsuleInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Shift+Return is a new line; any other Return submits and never adds one.
                if (key->modifiers().testFlag(Qt::ShiftModifier)) {
                    field_->insertPlainText(QStringLiteral("\n"));
                    return true;
                }
                if (submittable())
                    Q_EMIT submitted();
                // Return is consumed even when nothing can be submitted, so it never reaches the
                // field as a new line.
                return true;
            }
        } else if (event->type() == QEvent::FocusIn) {
            Q_EMIT focusChanged(true);
        } else if (event->type() == QEvent::FocusOut) {
            Q_EMIT focusChanged(false);
        }
    }
    // Focus events are reported but not consumed, so the field still handles them.
    return QWidget::eventFilter(watched, event);
}

void CommentCapsuleInput::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF c = capsuleRect();
    // A radius of half the height turns a one-line card's ends into semicircles; taller cards use
    // 18.
    CommentGlyphs::paintCard(p, c, fullyRounded() ? c.height() / 2 : 18);
}

}  // namespace zembra
