#include "views/redaction/translation_overlay_view.h"

#include "translation/translation_bubble.h"
#include "translation/translation_overlay_model.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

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
    : QWidget(parent), model_(model)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&model_, &TranslationOverlayModel::changed, this, qOverload<>(&QWidget::update));
    // Laid over the whole of its parent, whatever its size.
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

TranslationOverlayView::~TranslationOverlayView()
{
    if (watching_)
        qApp->removeEventFilter(this);
}

void TranslationOverlayView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    model_.setRevealAll(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
    if (!watching_) {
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
    model_.setRevealAll(false);
}

bool TranslationOverlayView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Shift)
            model_.setRevealAll(event->type() == QEvent::KeyPress);
        else
            model_.setRevealAll(key->modifiers().testFlag(Qt::ShiftModifier));
    }
    return QWidget::eventFilter(watched, event);
}

void TranslationOverlayView::drawZone(QPainter& painter, int index, bool active) const
{
    QColor accent = palette().color(QPalette::Highlight);
    accent.setAlphaF(active ? 1.0 : 0.3);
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

    for (int index : model_.revealedZones())
        drawZone(painter, index, false);

    const std::optional<int> hovered = model_.hoveredIndex();
    if (hovered)
        drawZone(painter, *hovered, true);

    if (hovered) {
        if (const std::optional<QString> text = model_.hoveredTranslation()) {
            const QFont font = bubbleFont();
            const QFontMetricsF metrics(font);
            const QRectF anchor = model_.lineRect(*hovered);
            const auto layout = TranslationBubble::layout(
                [&](qreal limit) {
                    return metrics.boundingRect(QRectF(0, 0, limit, 1e6), Qt::TextWordWrap | Qt::AlignCenter, *text)
                        .size();
                },
                anchor, model_.frame());
            const QPainterPath shape =
                TranslationBubble::path(layout.rect.size(), layout.tailX, layout.tailBelow).translated(layout.rect.topLeft());
            // Shadow: black at 0.22, 2 points down.
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, int(0.22 * 255)));
            painter.drawPath(shape.translated(0, 2));
            painter.setBrush(palette().color(QPalette::Window));
            painter.setPen(QPen(palette().color(QPalette::Mid), 1));
            painter.drawPath(shape);
            QRectF textRect = layout.rect;
            if (layout.tailBelow)
                textRect.adjust(0, 0, 0, -TranslationBubble::tail.height());
            else
                textRect.adjust(0, TranslationBubble::tail.height(), 0, 0);
            painter.setFont(font);
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, *text);
        }
    }

    if (const std::optional<QString> note = model_.note()) {
        QFont font = QApplication::font();
        font.setPixelSize(11);
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(*note) + 20, metrics.height() + 10);
        const QRectF frame = model_.frame();
        const QRectF capsule(frame.center().x() - size.width() / 2, frame.bottom() - 22 - size.height() / 2,
                             size.width(), size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.72 * 255)));
        painter.drawRoundedRect(capsule, size.height() / 2, size.height() / 2);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(capsule, Qt::AlignCenter, *note);
    }
}

}  // namespace zembra
