/*
 * Draws the row of an empty flow as a fixed-size dashed rounded card with a down-arrow symbol and
 * two lines of text, centred as one block. Untargeted it uses the scheme's elevated surface at 55%
 * and the thumbnail border; targeted it switches to the accent at 12% with a thicker pen.
 * setTargeted repaints only on a change, and mouse events pass through.
 */
#include "views/gallery/empty_drop_target.h"

#include "design/palette.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"

#include <QPainter>
#include <cmath>

namespace zembra {

EmptyDropTarget::EmptyDropTarget(double height, double width, QWidget* parent)
    : QWidget(parent), size_(int(std::lround(width)), int(std::ceil(height)))
{
    setObjectName(QStringLiteral("emptyFlowDropTarget"));
    // The name screen readers announce, as the card draws its text rather than holding a label.
    setAccessibleName(QStringLiteral("Drop screens here"));
    setFixedSize(size_);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize EmptyDropTarget::sizeHint() const { return size_; }

void EmptyDropTarget::setTargeted(bool targeted)
{
    if (targeted == targeted_)
        return;
    targeted_ = targeted;
    update();
}

void EmptyDropTarget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = widgetColorScheme(*this);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor fill = targeted_ ? accent : Palette::surfaceElevated().resolved(scheme);
    fill.setAlphaF(targeted_ ? 0.12 : 0.55);
    // 2 points targeted, 1.5 otherwise.
    const double penWidth = targeted_ ? 2 : 1.5;
    QPen border(targeted_ ? accent : Palette::thumbnailBorder().resolved(scheme), penWidth);
    // Qt measures dash patterns in pen widths, so dividing keeps 7-point dashes and 6-point gaps
    // at either width: 3.5 and 3 at width 2.
    border.setDashPattern({7 / penWidth, 6 / penWidth});
    // Inset by half the pen so the whole stroke stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(penWidth / 2, penWidth / 2, -penWidth / 2, -penWidth / 2);
    p.setPen(border);
    p.setBrush(fill);
    p.drawRoundedRect(r, 10, 10);

    const QColor ink = targeted_ ? accent : Palette::textSecondary().resolved(scheme);
    QFont callout = font();
    callout.setWeight(QFont::Medium);
    p.setFont(callout);
    const QFontMetrics metrics(callout);
    const int symbol = 18;
    const int spacing = 4;
    // Symbol 18 plus two lines each with a 4 gap: a 16-pixel line gives 18 + 2 × 20 = 58.
    const int height = symbol + 2 * (spacing + metrics.height());
    // Top of the block so it is centred; integer division drops a half pixel.
    int y = (this->height() - height) / 2;
    symbolIcon(Symbol::arrowDownToLine, ink, symbol).paint(&p, QRect((width() - symbol) / 2, y, symbol, symbol));
    y += symbol + spacing;
    p.setPen(ink);
    for (const QString& line : {QStringLiteral("Drop screens"), QStringLiteral("here")}) {
        p.drawText(QRect(0, y, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += metrics.height() + spacing;
    }
}

}  // namespace zembra
