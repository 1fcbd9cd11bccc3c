/*
 * A small pop-up note that stays hidden until show() gives it text and a warning flag, then sizes
 * itself to that text, shows itself and rises above its siblings. noteFont() feeds both sizeHint()
 * and paintEvent(), so the measured width matches the drawn text. paintEvent draws a surface
 * capsule holding an icon and the text in one ink colour. A left-button release inside the widget
 * emits tapped().
 */
#include "views/gallery/publish_toast.h"

#include "design/contrast.h"
#include "design/palette.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"
#include "views/gallery/surface_capsule.h"
#include "views/common/plain_text.h"

#include <QMouseEvent>
#include <QPainter>

namespace zembra {
namespace {

// Layout constants shared by sizeHint() and paintEvent(); changing one changes both the measured
// size and the drawn layout.
constexpr int iconSize = 12;
constexpr int spacing = 6;
constexpr int padX = 10;
constexpr int padY = 6;
const QColor orange(255, 149, 0);

}  // namespace

PublishToast::PublishToast(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("publishNote"));
    setCursor(Qt::PointingHandCursor);
    // Stays hidden until show() supplies text.
    QWidget::hide();
}

QFont PublishToast::noteFont() const
{
    QFont f = font();
    f.setWeight(QFont::Medium);
    // pointSizeF() is -1 for a font sized in pixels, so such a font keeps its size and only gains
    // the medium weight.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 0.9);
    return f;
}

void PublishToast::show(const QString& text, bool warning)
{
    text_ = text;
    warning_ = warning;
    setToolTip(PlainText::toolTip(text));
    // Resizes before showing so the capsule fits the new text. For text 100 px wide the width is
    // 20 + 12 + 6 + 100 + 2 = 140.
    resize(sizeHint());
    update();
    QWidget::show();
    raise();
}

QSize PublishToast::sizeHint() const
{
    const QFontMetrics m(noteFont());
    // Room for the shadow below.
    return QSize(padX * 2 + iconSize + spacing + m.horizontalAdvance(text_) + 2,
                 padY * 2 + std::max(m.height(), iconSize) + 3);
}

void PublishToast::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = widgetColorScheme(*this);
    // The insets keep the capsule off the spare pixels that sizeHint() adds for the shadow: 2 px
    // across, 3 px down (0.5 at the top, 2.5 at the bottom).
    const QRectF capsule = QRectF(rect()).adjusted(1, 0.5, -1, -2.5);
    paintSurfaceCapsule(p, capsule, scheme);

    // Orange for a warning, grey otherwise, as deep (or as light) as the small note needs on
    // the capsule.
    const QColor ink = Contrast::readableOn(warning_ ? orange : Palette::textSecondary().resolved(scheme),
                                            Palette::surface().resolved(scheme), Contrast::smallTextRatio);
    const QIcon icon = symbolIcon(warning_ ? Symbol::warningFill : Symbol::checkmarkCircle, ink, iconSize);
    const int x = int(capsule.left()) + padX;
    icon.paint(&p, QRect(x, int(capsule.center().y()) - iconSize / 2, iconSize, iconSize));
    p.setFont(noteFont());
    p.setPen(ink);
    // The text box starts past the icon and its spacing and runs to the capsule's right edge,
    // vertically centred.
    p.drawText(QRectF(x + iconSize + spacing, capsule.top(), capsule.right() - x - iconSize - spacing, capsule.height()),
               Qt::AlignVCenter | Qt::AlignLeft, text_);
}

void PublishToast::mouseReleaseEvent(QMouseEvent* event)
{
    // A release that ends outside the widget emits nothing, so dragging off the note cancels the
    // tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

}  // namespace zembra
