/*
 * Shows a centred column of a grid symbol, a large title and a hint for an empty gallery. The
 * layout places three children between equal stretches. The symbol child only reserves a 48 by 48
 * slot, and the widget's own paintEvent draws the icon into that slot's geometry.
 */
#include "views/gallery/gallery_empty_state.h"

#include "design/palette.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zembra {

GalleryEmptyState::GalleryEmptyState(QWidget* parent)
    : QWidget(parent), symbol_(new QWidget(this)), title_(new QLabel(QStringLiteral("No flows"), this)),
      message_(new QLabel(QStringLiteral("Capture a flow, or adjust your search."), this))
{
    setObjectName(QStringLiteral("galleryEmptyState"));
    symbol_->setFixedSize(symbolSize, symbolSize);
    for (QLabel* label : {title_, message_}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    QFont big = title_->font();
    // The title is 1.5 times the label's point size and DemiBold.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setWeight(QFont::DemiBold);
    title_->setFont(big);
    title_->setObjectName(QStringLiteral("emptyTitle"));
    title_->setForegroundRole(QPalette::WindowText);
    message_->setObjectName(QStringLiteral("emptyMessage"));
    message_->setForegroundRole(QPalette::PlaceholderText);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    // Equal stretches above and below keep the column vertically centred at any height.
    column->addStretch(1);
    column->addWidget(symbol_, 0, Qt::AlignHCenter);
    column->addWidget(title_);
    column->addWidget(message_);
    column->addStretch(1);
}

void GalleryEmptyState::paintEvent(QPaintEvent*)
{
    // Resolved now, so a switch of theme redraws it in the new colours.
    QPainter p(this);
    const QColor ink = Palette::textSecondary().resolved(widgetColorScheme(*this));
    // symbol_ is a direct child, so its geometry is already in this widget's coordinates and the
    // icon lands exactly in the reserved slot.
    symbolIcon(Symbol::grid, ink, symbolSize).paint(&p, symbol_->geometry());
}

}  // namespace zembra
