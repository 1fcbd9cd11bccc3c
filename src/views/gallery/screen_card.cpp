#include "views/gallery/screen_card.h"

#include "platform/library_paths.h"
#include "views/common/plain_field.h"
#include "views/common/symbol_icon.h"
#include "views/gallery/phone_thumbnail.h"
#include "views/common/plain_text.h"
#include "views/common/spent_click.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace zembra {

namespace {

constexpr double buttonPad = 6;
constexpr double deleteSize = 18;
constexpr double selectSize = 20;

QLinearGradient scrim(const QRectF& r, bool top)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    const QColor dark(0, 0, 0, 115);  // 45 %
    if (top) {
        g.setColorAt(0, dark);
        g.setColorAt(0.32, Qt::transparent);
    } else {
        g.setColorAt(0.68, Qt::transparent);
        g.setColorAt(1, dark);
    }
    return g;
}

// Reads a screen only while it stays inside its flow folder (a symlink may point elsewhere).
PhoneThumbnail::Loader insideFolder()
{
    const auto inside = [](const QString& path) {
        const QFileInfo file(path);
        try {
            LibraryPaths::resolveFile(file.path(), file.fileName());
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    return PhoneThumbnail::Loader{
        [inside](const QString& path) { return inside(path) ? PhoneThumbnail::load(path) : QImage(); },
        [inside](const QString& path) {
            return inside(path) ? PhoneThumbnail::videoDuration(path) : std::optional<QString>();
        }};
}

}  // namespace

// Drawn over the tile: scrims, rings and the two buttons, and the pointer's gestures.
class CardOverlay : public QWidget {
public:
    explicit CardOverlay(ScreenCard& card, QWidget* parent) : QWidget(parent), card_(card)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
    }

    bool hovered = false;

    QRectF deleteRect() const
    {
        return QRectF(width() - buttonPad - deleteSize, buttonPad, deleteSize, deleteSize);
    }
    QRectF selectRect() const { return QRectF(buttonPad, height() - buttonPad - selectSize, selectSize, selectSize); }
    bool deleteShown() const { return pointerOn() && takesGestures() && card_.handlers_->remove; }
    bool selectShown() const { return (pointerOn() || card_.selected_) && takesGestures() && card_.handlers_->toggle; }
    bool takesGestures() const { return card_.handlers_ && !card_.deletePending_; }
    // The pointer is on the card, and the card has not changed under it since it last moved.
    bool pointerOn() const { return hovered && !restingAt_; }

    // The card shows another screen. One that slides under a resting pointer (the card before
    // it was deleted, the list moved) takes no click until the pointer moves: the rest of a
    // double click, or a click already on its way, was meant for the screen that went.
    void screenChanged()
    {
        pressedAt_.reset();
        if (hovered)
            restingAt_ = pointer_;
        update();
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        pointer_ = event->globalPosition();
        restingAt_.reset();
        setHovered(true);
    }
    void leaveEvent(QEvent*) override
    {
        restingAt_.reset();
        setHovered(false);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        pointer_ = event->globalPosition();
        if (event->button() == Qt::LeftButton && !restingAt_)
            pressedAt_ = event->position();
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        pointer_ = event->globalPosition();
        if (restingAt_ && *restingAt_ != pointer_) {
            restingAt_.reset();
            update();
        }
        if (!pressedAt_ || !(event->buttons() & Qt::LeftButton) || card_.deletePending_)
            return;
        if ((event->position() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
            return;
        pressedAt_.reset();
        if (card_.handlers_ && card_.handlers_->drag)
            card_.handlers_->drag(card_);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        pointer_ = event->globalPosition();
        const bool clicked = pressedAt_.has_value() && event->button() == Qt::LeftButton;
        pressedAt_.reset();
        if (!clicked || !takesGestures())
            return;
        const ScreenCard::Handlers& h = *card_.handlers_;
        const QPointF at = event->position();
        if (deleteShown() && deleteRect().contains(at)) {
            // Spent until the pointer moves: the next click of a double click, or one that
            // comes before the list shows the screen gone, was meant for this screen too.
            restingAt_ = pointer_;
            update();
            // Nor does what takes the card's place, or the band's empty space where it was.
            SpentClick::spend(event->globalPosition(), event->timestamp());
            h.remove(card_.id_);
        } else if (selectShown() && selectRect().contains(at)) {
            h.toggle(card_.id_);
        } else if ((event->modifiers() & Qt::ShiftModifier) && h.toggle) {
            h.toggle(card_.id_);
        }
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        pointer_ = event->globalPosition();
        pressedAt_.reset();
        event->accept();
        // The second click of a double click on the delete button is no request to open: the
        // screen it was meant for is gone, and another may stand in its place.
        if (restingAt_ || (card_.handlers_ && card_.handlers_->remove && deleteRect().contains(event->position())))
            return;
        if (takesGestures() && card_.handlers_->open)
            card_.handlers_->open(card_.id_);
    }

    void paintEvent(QPaintEvent*) override
    {
        const bool hovering = pointerOn();
        if (!hovering && !card_.selected_ && !card_.searchHit_ && !card_.deletePending_)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath shape;
        shape.addRoundedRect(r, ScreenCard::radius, ScreenCard::radius);
        if (card_.deletePending_) {
            // The veil of a screen on its way out, with the delete's mark in the middle.
            p.fillPath(shape, QColor(0, 0, 0, 150));
            const QRectF mark(r.center() - QPointF(12, 12), QSizeF(24, 24));
            p.drawPixmap(mark.toRect(), symbolIcon(Symbol::trash, QColor(255, 255, 255, 220), 24).pixmap(24, 24));
            return;
        }
        if (hovering)
            p.fillPath(shape, scrim(r, true));
        if (hovering || card_.selected_)
            p.fillPath(shape, scrim(r, false));

        const QColor accent = palette().color(QPalette::Highlight);
        if (card_.selected_ || card_.searchHit_) {
            const qreal half = ScreenCard::ringWidth / 2.0;
            p.setPen(QPen(card_.selected_ ? accent : QColor(255, 204, 0), ScreenCard::ringWidth));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(half, half, -half, -half), ScreenCard::radius - half,
                              ScreenCard::radius - half);
        }
        if (deleteShown()) {
            const QRectF b = deleteRect();
            p.setPen(QPen(QColor(255, 255, 255, 230), 1));
            p.setBrush(QColor(0, 0, 0, 140));
            p.drawEllipse(b.adjusted(0.5, 0.5, -0.5, -0.5));
            p.drawPixmap(b.adjusted(4, 4, -4, -4).toRect(), symbolIcon(Symbol::xmark, Qt::white, 10).pixmap(10, 10));
        }
        if (selectShown()) {
            const QRectF b = selectRect();
            p.setPen(QPen(Qt::white, 1.5));
            p.setBrush(card_.selected_ ? accent : QColor(0, 0, 0, 115));
            p.drawEllipse(b.adjusted(1, 1, -1, -1));
            if (card_.selected_)
                p.drawPixmap(b.adjusted(3, 3, -3, -3).toRect(),
                             symbolIcon(Symbol::checkmark, Qt::white, 14).pixmap(14, 14));
        }
    }

private:
    void setHovered(bool on)
    {
        if (hovered == on)
            return;
        hovered = on;
        update();
    }

    ScreenCard& card_;
    std::optional<QPointF> pressedAt_;
    QPointF pointer_;  // where the pointer was last seen, on the screen
    // Where the pointer rested when the card changed under it, until it moves.
    std::optional<QPointF> restingAt_;
};

ScreenCard::ScreenCard(double height, double width, QWidget* parent)
    : QWidget(parent), tile_(new PhoneThumbnail(QString(), height, width / height, 0, this, ThumbnailCache::shared(), insideFolder())), name_(new PlainField(this)),
      overlay_(new CardOverlay(*this, tile_))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(nameGap);
    column->addWidget(tile_, 0, Qt::AlignHCenter);
    name_->setAlignment(Qt::AlignCenter);
    name_->setPlaceholderText(QStringLiteral("Name"));
    name_->setFixedWidth(static_cast<int>(width));
    QFont caption = name_->font();
    caption.setPointSizeF(caption.pointSizeF() > 0 ? caption.pointSizeF() * 0.9 : 9);
    name_->setFont(caption);
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (handlers_ && handlers_->rename)
            handlers_->rename(id_, text);
    });
    column->addWidget(name_, 0, Qt::AlignHCenter);
    overlay_->setGeometry(QRect(QPoint(), tile_->sizeHint()));
}

int ScreenCard::cardHeight(double height, const QFontMetrics& metrics)
{
    return static_cast<int>(std::ceil(height)) + 2 + nameGap + metrics.height() + 6;
}

void ScreenCard::display(const ScreenID& id, const QString& imagePath, const QString& name, int commentCount,
                         bool searchHit, bool selected)
{
    const bool other = id != id_;
    id_ = id;
    if (other)
        overlay_->screenChanged();
    searchHit_ = searchHit;
    selected_ = selected;
    // Also for the same path: a renumbered or rewritten file holds another picture.
    tile_->setImagePath(imagePath);
    tile_->setCommentCount(commentCount);
    if ((other || !name_->hasFocus()) && name_->text() != name) {
        name_->setText(name);
        name_->setCursorPosition(0);
    }
    name_->setToolTip(PlainText::toolTip(name));
    name_->setReadOnly(!handlers_ || !handlers_->rename);
    overlay_->setGeometry(QRect(QPoint(), tile_->sizeHint()));
    overlay_->raise();
    overlay_->update();
    QWidget::show();
}

void ScreenCard::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    overlay_->update();
}

void ScreenCard::setDeletePending(bool pending)
{
    if (pending == deletePending_)
        return;
    deletePending_ = pending;
    name_->setEnabled(!pending);
    overlay_->update();
}

bool ScreenCard::isHovered() const { return overlay_->hovered; }
QWidget* ScreenCard::overlay() const { return overlay_; }
QRectF ScreenCard::deleteButtonRect() const { return overlay_->deleteRect(); }
QRectF ScreenCard::selectButtonRect() const { return overlay_->selectRect(); }
bool ScreenCard::deleteButtonShown() const { return overlay_->deleteShown(); }
bool ScreenCard::selectButtonShown() const { return overlay_->selectShown(); }

}  // namespace zembra
