#include "views/gallery/screen_card.h"

#include "design/palette.h"
#include "views/common/widget_color_scheme.h"
#include "views/gallery/phone_thumbnail.h"

#include <QLabel>
#include <QPainter>
#include <cmath>
#include <QVBoxLayout>

namespace zembra {
namespace {

// Drawn over the tile, so it never catches the pointer.
class HitRing : public QWidget {
public:
    explicit HitRing(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal half = ScreenCard::ringWidth / 2.0;
        p.setPen(QPen(QColor(255, 204, 0), ScreenCard::ringWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 10, 10);
    }
};

}  // namespace

ScreenCard::ScreenCard(double height, double width, QWidget* parent)
    : QWidget(parent), tile_(new PhoneThumbnail(QString(), height, width / height, 0, this)), name_(new QLabel(this)),
      ring_(new HitRing(tile_))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(nameGap);
    column->addWidget(tile_, 0, Qt::AlignHCenter);
    name_->setAlignment(Qt::AlignCenter);
    name_->setFixedWidth(static_cast<int>(width));
    QFont caption = name_->font();
    caption.setPointSizeF(caption.pointSizeF() > 0 ? caption.pointSizeF() * 0.9 : 9);
    name_->setFont(caption);
    column->addWidget(name_, 0, Qt::AlignHCenter);
    ring_->hide();
}

int ScreenCard::cardHeight(double height, const QFontMetrics& metrics)
{
    return static_cast<int>(std::ceil(height)) + 2 + nameGap + metrics.height();
}

void ScreenCard::display(const ScreenID& id, const QString& imagePath, const QString& name, int commentCount,
                      bool searchHit)
{
    id_ = id;
    searchHit_ = searchHit;
    if (tile_->imagePath() != imagePath)
        tile_->setImagePath(imagePath);
    tile_->setCommentCount(commentCount);
    name_->setText(name_->fontMetrics().elidedText(name, Qt::ElideRight, name_->width()));
    name_->setToolTip(name);
    ring_->setGeometry(QRect(QPoint(), tile_->sizeHint()));
    ring_->setVisible(searchHit);
    ring_->raise();
    QWidget::show();
}

}  // namespace zembra
