/*
 * Builds the strip of staged files: a header with the screen count, and a scroll area whose row
 * holds one CaptureTile per file, then the live marker, then a stretch. setFiles rebuilds the row
 * in list order and reuses the tile of any path still listed. After the first fill, a change in
 * file count queues an animated scroll to the row's end. Each tile keeps a reference to its strip
 * and reports hover, click and delete back through it, so the strip's single hovered path decides
 * which delete buttons show. Colours are resolved from the palette's scheme when built and on
 * every palette change.
 */
#include "views/capture/capture_filmstrip.h"

#include "capture/capture_wording.h"
#include "design/contrast.h"
#include "design/palette.h"
#include "views/common/widget_color_scheme.h"
#include "views/gallery/phone_thumbnail.h"

#include <QApplication>
#include <QDrag>
#include <QEnterEvent>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace zembra {
namespace {

// Width for the fixed tile height at a width-to-height aspect, rounded to the nearest pixel: at
// the default 9/19.5, 150 × 0.4615 gives 69.23, so 69.
int tileWidth(double aspect) { return int(std::lround(CaptureFilmstrip::tileHeight * aspect)); }

// The round delete button: a white cross on a dark disc.
class DeleteButton : public QToolButton {
public:
    explicit DeleteButton(QWidget* parent) : QToolButton(parent)
    {
        setObjectName(QStringLiteral("deleteStagedButton"));
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Delete"));
        // Taking no focus keeps a click on the button from pulling keyboard focus off the capture
        // screen.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 153));
        // Inset by one pixel so the antialiased edge of the disc stays inside the 20×20 widget.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        // The cross spans the inner 7×7 square: 20 minus 6.5 on each side.
        const QRectF c = QRectF(rect()).adjusted(6.5, 6.5, -6.5, -6.5);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
    }
};

// A red dot over the word "live".
class LiveDot : public QWidget {
public:
    explicit LiveDot(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::recording());
        p.drawEllipse(QRectF(rect()));
    }
};

}  // namespace

CaptureFilmstrip::CaptureFilmstrip(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("captureFilmstrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    title_ = new QLabel(QStringLiteral("SESSION EN COURS"), this);
    QFont caption = title_->font();
    // The caption is 85% of the default size, semibold and slightly spaced; the count and the word
    // "live" reuse the smaller size without the weight.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setWeight(QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    title_->setFont(caption);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("stripCount"));
    QFont small = count_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    count_->setFont(small);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(count_);
    column->addLayout(header);

    scroll_ = new QScrollArea(this);
    // The strip has no keys of its own: a click on it leaves the focus with the screen, which
    // would otherwise pass it on to the window's next button when the strip goes at a
    // session's end.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    row_ = new QWidget(scroll_);
    row_->setAutoFillBackground(false);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(12);

    live_ = new QWidget(row_);
    live_->setObjectName(QStringLiteral("liveMarker"));
    auto* liveColumn = new QVBoxLayout(live_);
    liveColumn->setContentsMargins(0, 0, 0, 0);
    liveColumn->setSpacing(8);
    liveColumn->addStretch(1);
    liveDot_ = new LiveDot(live_);
    liveColumn->addWidget(liveDot_, 0, Qt::AlignHCenter);
    liveWord_ = new QLabel(QStringLiteral("live"), live_);
    liveWord_->setFont(small);
    liveColumn->addWidget(liveWord_, 0, Qt::AlignHCenter);
    liveColumn->addStretch(1);
    rowLayout_->addWidget(live_);
    // Tiles are later inserted at indexes 0 to n−1, ahead of the marker, so the marker stays last
    // and this stretch keeps everything packed to the left.
    rowLayout_->addStretch(1);
    scroll_->setWidget(row_);
    row_->setAutoFillBackground(false);  // the strip's own background shows through
    // Both scroll bars are off and the height is fixed, so the row moves only through
    // scrollToLive.
    scroll_->setFixedHeight(tileHeight + 2);
    column->addWidget(scroll_);

    applyColors();
    // The first call fills an empty strip: the header shows zero screens, the marker gets its
    // size, no scroll is queued because shown_ is still false, and shown_ then becomes true.
    setFiles({}, 0, aspect_);
}

// Keeps layout items whose widget is a CaptureTile, in row order; the live marker fails the cast
// and the stretch has no widget, so neither is returned.
QList<CaptureTile*> CaptureFilmstrip::tiles() const
{
    QList<CaptureTile*> out;
    for (int i = 0; i < rowLayout_->count(); ++i) {
        if (auto* tile = qobject_cast<CaptureTile*>(rowLayout_->itemAt(i)->widget()))
            out << tile;
    }
    return out;
}

void CaptureFilmstrip::setFiles(const QStringList& files, qint64 screenCount, double aspect)
{
    // Measured before files_ is replaced; only a change in count, not a reorder at the same count,
    // leads to a scroll.
    const bool countChanged = files.size() != files_.size();
    // The header is refreshed even when the files are unchanged, since its count comes from its
    // own argument.
    count_->setText(CaptureWording::screensCaptured(screenCount));
    // The early return needs shown_, so the first call always builds the row even for an empty
    // list.
    if (files == files_ && aspect == aspect_ && shown_)
        return;
    aspect_ = aspect;
    live_->setFixedSize(tileWidth(aspect), tileHeight);

    // Keep the tiles of files still listed; make tiles for new ones; drop the rest.
    QHash<QString, CaptureTile*> kept;
    // Every tile is taken out of the layout so the loop below can reinsert them in the new order;
    // a path listed twice reuses the kept tile once and gets a new tile for its other listing.
    for (CaptureTile* tile : tiles()) {
        rowLayout_->removeWidget(tile);
        if (files.contains(tile->path()))
            kept.insert(tile->path(), tile);
        else
            tile->deleteLater();
    }
    int at = 0;
    for (const QString& path : files) {
        CaptureTile* tile = kept.take(path);
        if (!tile)
            tile = new CaptureTile(*this, path, aspect, row_);
        tile->setAspect(aspect);
        tile->setHovered(hovered_ == path);
        // The running index places each tile ahead of the live marker and the stretch.
        rowLayout_->insertWidget(at++, tile);
        tile->show();
    }
    for (CaptureTile* stray : std::as_const(kept))
        stray->deleteLater();
    files_ = files;
    // Skipped on the first fill, so opening the strip doesn't animate.
    if (countChanged && shown_)
        scrollToLive();
    shown_ = true;
}

QString CaptureFilmstrip::headerCount() const { return count_->text(); }

// Reloads every tile showing that path; a path not in the strip does nothing.
void CaptureFilmstrip::refreshTile(const QString& path)
{
    for (CaptureTile* tile : tiles()) {
        if (tile->path() == path)
            tile->reload();
    }
}

void CaptureFilmstrip::setHovered(const QString& path, bool entered)
{
    if (entered)
        hovered_ = path;
    else if (hovered_ == path)
        hovered_.reset();  // leaving a tile never clears the tile just entered
    // Every tile is updated, so only tiles of the hovered path show their delete button.
    for (CaptureTile* tile : tiles())
        tile->setHovered(hovered_ == tile->path());
}

// Hands over the whole list with the path's first position; a path no longer listed, or no onOpen,
// does nothing.
void CaptureFilmstrip::open(const QString& path)
{
    const int index = int(files_.indexOf(path));
    if (index >= 0 && actions_.onOpen)
        actions_.onOpen(files_, index);
}

void CaptureFilmstrip::scrollToLive()
{
    // After the row has been laid out with the new tiles.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Makes the row take its new width now, so the scroll bar's maximum already counts the
            // added tiles.
            row_->adjustSize();
            QScrollBar* bar = scroll_->horizontalScrollBar();
            // Parented to the strip and deleted when it stops; moves the bar from where it is to
            // its maximum over 250 ms, bringing the live marker into view.
            auto* animation = new QPropertyAnimation(bar, "value", this);
            animation->setDuration(250);
            animation->setEasingCurve(QEasingCurve::InOutQuad);
            animation->setStartValue(bar->value());
            animation->setEndValue(bar->maximum());
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        },
        Qt::QueuedConnection);
}

// A path that isn't a regular file gives empty mime data, so the drag carries nothing.
QMimeData* CaptureFilmstrip::dragPayload(const QString& path)
{
    auto* data = new QMimeData;
    if (QFileInfo(path).isFile())
        data->setUrls({QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())});
    return data;
}

void CaptureFilmstrip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void CaptureFilmstrip::applyColors()
{
    const ColorScheme scheme = widgetColorScheme(*this);
    // Repaints the background, which paintEvent resolves from the current scheme each time.
    update();
    // The secondary grey, deepened (or lightened) as far as small print needs on the strip.
    const QColor ink = Contrast::readableOn(Palette::textSecondary().resolved(scheme),
                                            Palette::sidebarBackground().resolved(scheme), Contrast::smallTextRatio);
    const QString secondary = QStringLiteral("color: %1;").arg(ink.name());
    for (QLabel* label : {title_, count_, liveWord_})
        label->setStyleSheet(secondary);
}

void CaptureFilmstrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Palette::sidebarBackground().resolved(widgetColorScheme(*this)));
}

// ---- tile ----

CaptureTile::CaptureTile(CaptureFilmstrip& strip, const QString& path, double aspect, QWidget* parent)
    : QWidget(parent), strip_(strip), path_(path)
{
    setObjectName(QStringLiteral("captureTile"));
    // Hover events are enabled for this widget.
    setAttribute(Qt::WA_Hover);
    // Staged stills are read, never given sidecar thumbnails: the staging folder must stay
    // removable as a whole while tiles load.
    PhoneThumbnail::Loader loader = PhoneThumbnail::defaultLoader();
    // Clips (a .mov suffix in any case) go through the thumbnail's own loader; stills taller than
    // twice the tile height are downscaled while decoding to fit 600×300 with aspect kept, so a
    // 1170×2532 still is read at about 139×300.
    loader.picture = [](const QString& file) {
        if (QFileInfo(file).suffix().toLower() == QLatin1String("mov"))
            return PhoneThumbnail::load(file);
        QImageReader reader(file);
        const QSize full = reader.size();
        if (full.height() > 2 * CaptureFilmstrip::tileHeight)
            reader.setScaledSize(full.scaled(QSize(4 * CaptureFilmstrip::tileHeight, 2 * CaptureFilmstrip::tileHeight),
                                             Qt::KeepAspectRatio));
        return reader.read();
    };
    // The thumbnail is drawn at tileHeight − 2, so 148 pixels high.
    thumbnail_ = new PhoneThumbnail(path, CaptureFilmstrip::tileHeight - 2, aspect, 0, this,
                                    ThumbnailCache::shared(), std::move(loader));
    // Presses, moves and releases pass through the thumbnail to the tile, which handles click and
    // drag.
    thumbnail_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* button = new DeleteButton(this);
    // Deletion is left to the strip's onDelete, and nothing happens if it is unset; the tile stays
    // until setFiles no longer lists its path.
    connect(button, &QToolButton::clicked, this, [this] {
        if (strip_.actions_.onDelete)
            strip_.actions_.onDelete(path_);
    });
    delete_ = button;
    // Hidden until the strip marks this tile's path as hovered.
    delete_->hide();
    setAspect(aspect);
    setCursor(Qt::PointingHandCursor);
}

void CaptureTile::setAspect(double aspect)
{
    Q_UNUSED(aspect);
    // The size follows the thumbnail's size hint rather than the argument, and the thumbnail
    // covers the whole tile.
    const QSize size = thumbnail_->sizeHint();
    setFixedSize(size);
    thumbnail_->setGeometry(QRect(QPoint(0, 0), size));
}

void CaptureTile::reload() { thumbnail_->reload(); }

void CaptureTile::setHovered(bool hovered)
{
    delete_->setVisible(hovered);
    // Raised so the button draws above the thumbnail.
    if (hovered)
        delete_->raise();
}

void CaptureTile::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Hover goes through the strip, whose single hovered path decides which delete buttons show.
    strip_.setHovered(path_, true);
}

void CaptureTile::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    strip_.setHovered(path_, false);
}

void CaptureTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Kept 5 px in from the top-right corner at every size.
    delete_->move(width() - delete_->width() - 5, 5);
}

void CaptureTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        pressAt_ = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void CaptureTile::mouseMoveEvent(QMouseEvent* event)
{
    // A drag starts only after a left press and a move of at least the platform's drag distance in
    // Manhattan length; pressed_ is cleared first so the release that follows isn't taken as a
    // click.
    if (!pressed_ || (event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    pressed_ = false;
    auto* drag = new QDrag(this);
    drag->setMimeData(CaptureFilmstrip::dragPayload(path_));
    drag->setPixmap(thumbnail_->grab().scaledToHeight(80, Qt::SmoothTransformation));
    // Blocks until the drop ends; the target can only copy the file.
    drag->exec(Qt::CopyAction);
}

void CaptureTile::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs a left press that did not become a drag and a release inside the tile; open
    // runs after the base handler.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QWidget::mouseReleaseEvent(event);
    if (click)
        strip_.open(path_);
}

}  // namespace zembra
