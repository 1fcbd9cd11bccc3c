/*
 * Paints the translation overlay over its parent widget and lets all mouse input fall through. An
 * event filter on the parent keeps the overlay the same size as the parent. Two fades drive the
 * drawing, one for the hovered line and one for the Shift reveal, and model changes start them.
 * While shown, an application-wide filter turns every key press or release into the model's
 * revealAll. Hiding removes that filter and clears revealAll. Each paint draws faint outlines of
 * every zone, then the hovered line's outline and its translation bubble with a shadow, then an
 * optional note capsule near the bottom of the frame.
 */
#include "views/redaction/translation_overlay_view.h"

#include "translation/translation_box_style.h"
#include "translation/translation_bubble.h"
#include "translation/translation_overlay_model.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace zembra {

namespace {

QFont bubbleFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    return font;
}

}  // namespace

TranslationOverlayView::TranslationOverlayView(TranslationOverlayModel& model, QWidget* parent)
    : QWidget(parent), model_(model), hoverFade_(new QVariantAnimation(this)), revealFade_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&model_, &TranslationOverlayModel::changed, this, &TranslationOverlayView::modelChanged);
    // Both fades last 120 ms and repaint on every step, so painting reads their current values.
    for (QVariantAnimation* fade : {hoverFade_, revealFade_}) {
        fade->setDuration(120);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        connect(fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    // The hover fade always runs 0 to 1; modelChanged sets the reveal fade's ends on each change.
    hoverFade_->setStartValue(0.0);
    hoverFade_->setEndValue(1.0);
    // Laid over the whole of its parent, whatever its size.
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

void TranslationOverlayView::modelChanged()
{
    // A newly pointed line and the Shift outlines ease in (and the outlines out).
    const std::optional<int> hovered = model_.hoveredIndex();
    // Restarting from 0 on every change, including from one line straight to another, eases each
    // new outline in. When the hover clears, the fade still runs, but paintEvent draws nothing for
    // it.
    if (hovered != shownHover_) {
        shownHover_ = hovered;
        hoverFade_->stop();
        hoverFade_->start();
    }
    if (model_.revealAll() != shownReveal_) {
        shownReveal_ = model_.revealAll();
        // Starting from the running value lets a quick Shift tap reverse smoothly: let go at 0.4
        // and it runs from 0.4 to 0 instead of jumping. Before the first run the value is invalid
        // and is taken as 0.
        const double now = revealFade_->currentValue().isValid() ? revealFade_->currentValue().toDouble() : 0.0;
        revealFade_->stop();
        revealFade_->setStartValue(now);
        revealFade_->setEndValue(shownReveal_ ? 1.0 : 0.0);
        revealFade_->start();
    }
    update();
}

bool TranslationOverlayView::animating() const
{
    return hoverFade_->state() == QAbstractAnimation::Running || revealFade_->state() == QAbstractAnimation::Running;
}

double TranslationOverlayView::level(const QVariantAnimation& fade, double resting)
{
    // Once settled, the caller's resting value applies: the model's 1 or 0 for the reveal, 1 for
    // the hover.
    return fade.state() == QAbstractAnimation::Running ? fade.currentValue().toDouble() : resting;
}

TranslationOverlayView::~TranslationOverlayView()
{
    // Covers destruction while still shown, when hideEvent has not removed the application filter.
    if (watching_)
        qApp->removeEventFilter(this);
}

void TranslationOverlayView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Reads the live modifier state, because Shift may already be down when the overlay appears
    // and no key event would report it.
    model_.setRevealAll(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
    if (!watching_) {
        // The application filter sees keys wherever the focus is; watching_ keeps it from being
        // installed twice.
        qApp->installEventFilter(this);
        watching_ = true;
    }
}

void TranslationOverlayView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (watching_) {
        qApp->removeEventFilter(this);
        watching_ = false;
    }
    // With the filter gone no Shift release would arrive, so the reveal is cleared here.
    model_.setRevealAll(false);
}

bool TranslationOverlayView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // On the Shift key itself the event type decides, press or release. Any other key reports
        // Shift through the modifiers it carries. The event is never consumed.
        if (key->key() == Qt::Key_Shift)
            model_.setRevealAll(event->type() == QEvent::KeyPress);
        else
            model_.setRevealAll(key->modifiers().testFlag(Qt::ShiftModifier));
    }
    return QWidget::eventFilter(watched, event);
}

void TranslationOverlayView::drawZone(QPainter& painter, int index, bool active, double level) const
{
    QColor accent = palette().color(QPalette::Highlight);
    // Active outlines use full alpha and the others 0.3, both times the fade level. Example:
    // outlines at reveal 0.5 get alpha 0.15.
    accent.setAlphaF((active ? 1.0 : 0.3) * level);
    QPen pen(accent, active ? 1.5 : 1.0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (active && model_.inFlight() == index)
        pen.setDashPattern({3 / 1.5, 2 / 1.5});  // in pen widths
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(model_.lineRect(index), 4, 4);
}

void TranslationOverlayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // While Shift's release fades out the model already says false, but the running fade is still
    // above 0, so the outlines keep being drawn.
    if (const double reveal = level(*revealFade_, model_.revealAll() ? 1 : 0); reveal > 0) {
        // Drawn from the lines while they fade out, after Shift is let go.
        for (int index : TranslationBoxStyle::zones(model_.lines(), model_.blurZones()))
            drawZone(painter, index, false, reveal);
    }

    const std::optional<int> hovered = model_.hoveredIndex();
    const double hover = level(*hoverFade_, 1);
    if (hovered)
        drawZone(painter, *hovered, true, hover);

    if (hovered) {
        // Paired with the restore below under the same hovered check; the opacity applies only to
        // the bubble.
        painter.save();
        painter.setOpacity(hover);
        if (const std::optional<QString> text = model_.hoveredTranslation()) {
            const QFont font = bubbleFont();
            const QFontMetricsF metrics(font);
            const QRectF anchor = model_.lineRect(*hovered);
            const auto layout = TranslationBubble::layout(
                [&](qreal limit) {
                    // The text is measured wrapped at the width limit that layout passes in. The
                    // 1e6 height keeps the measured height from being cut off.
                    return metrics.boundingRect(QRectF(0, 0, limit, 1e6), Qt::TextWordWrap | Qt::AlignCenter, *text)
                        .size();
                },
                anchor, model_.frame());
            // The path is built at the origin and then moved to the layout rectangle.
            const QPainterPath shape =
                TranslationBubble::path(layout.rect.size(), layout.tailX, layout.tailBelow).translated(layout.rect.topLeft());
            // Shadow: black at 0.22, blurred over 5 points, 2 points down.
            const SoftShadow shadow = shadow_.shadow(shape.translated(0, 2), 5, 0.22, devicePixelRatioF());
            painter.drawImage(shadow.origin, shadow.image);
            painter.setBrush(palette().color(QPalette::Window));
            painter.setPen(QPen(palette().color(QPalette::Mid), 1));
            painter.drawPath(shape);
            QRectF textRect = layout.rect;
            // The tail's height comes off the side the tail is on, so the text centres in the
            // bubble's body.
            if (layout.tailBelow)
                textRect.adjust(0, 0, 0, -TranslationBubble::tail.height());
            else
                textRect.adjust(0, TranslationBubble::tail.height(), 0, 0);
            painter.setFont(font);
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, *text);
        }
    }

    if (hovered)
        painter.restore();

    if (const std::optional<QString> note = model_.note()) {
        QFont font = QApplication::font();
        font.setPixelSize(11);
        const QFontMetricsF metrics(font);
        // Example: text 80 wide and 15 high gives a 100 by 25 capsule. Its centre sits 22 px above
        // the frame's bottom, and its 12.5 radius makes it a pill.
        const QSizeF size(metrics.horizontalAdvance(*note) + 20, metrics.height() + 10);
        const QRectF frame = model_.frame();
        const QRectF capsule(frame.center().x() - size.width() / 2, frame.bottom() - 22 - size.height() / 2,
                             size.width(), size.height());
        painter.setPen(Qt::NoPen);
        // 0.72 × 255 is truncated to 183 alpha.
        painter.setBrush(QColor(0, 0, 0, int(0.72 * 255)));
        painter.drawRoundedRect(capsule, size.height() / 2, size.height() / 2);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(capsule, Qt::AlignCenter, *note);
    }
}

}  // namespace zembra
