/*
 * Paints a placeholder tile of fixed size: a bordered rounded card with the skeleton screen
 * clipped inside it, and a short bar below standing for the name. The size comes from height and
 * aspect alone, and the card is centred horizontally in the widget.
 */
#include "views/gallery/skeleton_thumbnail.h"

#include "design/palette.h"
#include "views/common/widget_color_scheme.h"
#include "views/gallery/skeleton_content.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zembra {
namespace {

constexpr double spacing = 8;
constexpr double nameBarHeight = 9;

}  // namespace

SkeletonThumbnail::SkeletonThumbnail(double height, double aspect, QWidget* parent)
    : QWidget(parent), height_(height), aspect_(aspect)
{
    setFixedSize(sizeHint());
}

QSize SkeletonThumbnail::sizeHint() const
{
    // The card is height × aspect wide plus a 1-pixel border on each side, and the name bar and
    // gap sit below it. For example, height 300 and aspect 0.5 give 152 × 319.
    return QSize(static_cast<int>(std::ceil(height_ * aspect_ + 2)),
                 static_cast<int>(std::ceil(height_ + 2 + spacing + nameBarHeight)));
}

void SkeletonThumbnail::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = widgetColorScheme(*this);
    const double width = height_ * aspect_;
    // Centres the card if the widget is wider than its size hint.
    const double left = (this->width() - (width + 2)) / 2;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    const QRectF card(left, 0, width + 2, height_ + 2);
    p.setBrush(Palette::thumbnailBorder().resolved(scheme));
    p.drawRoundedRect(card, 10, 10);
    // The inner frame is inset by the 1-pixel border, and its 9-pixel clip corners follow the
    // card's 10-pixel outer radius.
    const QRectF frame = card.adjusted(1, 1, -1, -1);
    QPainterPath clip;
    clip.addRoundedRect(frame, 9, 9);
    p.save();
    p.setClipPath(clip);
    SkeletonContent::paint(p, frame, height_, width, scheme);
    p.restore();

    const double barWidth = 0.5 * width;
    p.setBrush(Palette::surfaceElevated().resolved(scheme));
    // A bar half the picture's width, centred under the card, at spacing below its bottom.
    p.drawRoundedRect(QRectF(left + (width + 2 - barWidth) / 2, card.bottom() + spacing, barWidth, nameBarHeight), 3, 3);
}

}  // namespace zembra
