/*
 * Draws the gallery's phone-shaped tiles and feeds them their pictures. A PhoneThumbnail first
 * looks in the ThumbnailCache under a key built from the file's identity. When the picture is
 * missing, or smaller than the tile's device pixels, startLoading runs the Loader's picture
 * function on the QtConcurrent pool and fits the result to pictureFrame; a watcher back on the
 * main thread then settles the clip, sound-only and broken state and hands the picture to
 * takePicture, which caches it and starts the fade. The shared counter shown_ rises with every
 * setImagePath, and each task and watcher compares the ticket it captured, so work for a screen no
 * longer shown is skipped or only cached. Painting layers a per-size placeholder or a mark, the
 * composed card from face(), then the badges.
 */
#include "views/gallery/phone_thumbnail.h"

#include "design/palette.h"
#include "models/clip_wording.h"
#include "platform/clip_frame_reader.h"
#include "platform/clip_probe.h"
#include "storage/clip_files.h"
#include "storage/thumbnail_store.h"
#include "views/common/widget_color_scheme.h"
#include "views/gallery/skeleton_content.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace zembra {
namespace {

// One point around the picture on every side: with height 200 and no aspect the picture is 200 ×
// 9/19.5 ≈ 92.31 wide, the tile 94.31 × 202, and sizeHint rounds up to 95 × 202.
constexpr double border = 1;
// The picture's window is inset by the one-point border, so its corner radius is one less than the
// card's and the edge keeps an even width around the corners.
constexpr double cardRadius = 10;
constexpr double pictureRadius = 9;
constexpr double badgeInset = 6;
constexpr double playDiameter = 28;
// The bound handed to ClipFrameReader::frameAt for a clip's frame, before fitted scales it again
// to the tile.
const QSize clipFrameMaxSize(400, 900);

// Badge text: the widget's own font, changed only in pixel size and weight.
QFont captionFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

// A white disc 28 points across with a triangle cut out of it, so that the shadow and the screen
// show through the triangle.
void drawPlaySymbol(QPainter& p, const QPointF& centre)
{
    const double r = playDiameter / 2;
    p.setPen(Qt::NoPen);
    // A soft shadow, radius 3, so the symbol reads on white screens too.
    for (int spread = 3; spread >= 1; --spread) {
        // Every ring gets the same alpha, 255 × 0.33 / 3 ≈ 28, at radii r+3, r+2 and r+1 over one
        // another, so the layers stack darkest next to the disc and inside the cut-out triangle.
        p.setBrush(QColor(0, 0, 0, static_cast<int>(255 * 0.33 / 3)));
        p.drawEllipse(centre, r + spread, r + spread);
    }
    QPainterPath symbol;
    symbol.addEllipse(centre, r, r);
    QPainterPath triangle;
    // For r = 14, t ≈ 5.88: the triangle runs from 0.7t left of the centre to 1.05t right of it,
    // about 10.3 points wide and 11.8 high.
    const double t = r * 0.42;
    triangle.moveTo(centre.x() - t * 0.7, centre.y() - t);
    triangle.lineTo(centre.x() + t * 1.05, centre.y());
    triangle.lineTo(centre.x() - t * 0.7, centre.y() + t);
    triangle.closeSubpath();
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.9));
    p.drawPath(symbol.subtracted(triangle));
}

void drawDurationBadge(QPainter& p, const QRectF& frame, const QString& text, const QFont& font)
{
    p.setFont(font);
    const QFontMetricsF metrics(font);
    // Six points of padding on each side of the text and two above and below.
    QSizeF size(metrics.horizontalAdvance(text) + 12, metrics.height() + 4);
    double inset = badgeInset;
    // A tile too narrow for the badge at its corner (a filmstrip's) gets it centred, padded less.
    const bool narrow = size.width() > frame.width() - 2 * badgeInset;
    if (narrow) {
        size.setWidth(std::min(size.width(), std::max(metrics.horizontalAdvance(text) + 4, frame.width() - 4)));
        inset = (frame.width() - size.width()) / 2;
    }
    // Anchored at the frame's bottom-right corner; the bottom gap never exceeds badgeInset, even
    // when a narrow frame gives a larger side inset.
    const QRectF capsule(frame.right() - inset - size.width(), frame.bottom() - std::min(inset, badgeInset) - size.height(),
                         size.width(), size.height());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.65));
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    p.setPen(Qt::white);
    p.drawText(capsule, Qt::AlignCenter, text);
}

// The badge at the frame's top-right: a small speech-bubble glyph followed by the count, on a
// background that depends on the colour scheme.
void drawCommentBadge(QPainter& p, const QRectF& frame, int count, const QFont& font, ColorScheme scheme)
{
    const QString text = QString::number(count);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const QSizeF bubble(8, 7);
    // Glyph width 8, a gap of 3, then the text; the capsule adds 6 points of padding on each side.
    const double contentWidth = bubble.width() + 3 + metrics.horizontalAdvance(text);
    const QSizeF size(contentWidth + 12, std::max(bubble.height(), metrics.height()) + 6);
    const QRectF capsule(frame.right() - badgeInset - size.width(), frame.top() + badgeInset, size.width(),
                         size.height());
    p.setPen(Qt::NoPen);
    // The thin translucent material the badge sits on.
    p.setBrush(scheme == ColorScheme::dark ? QColor::fromRgbF(0.1, 0.1, 0.12, 0.55)
                                           : QColor::fromRgbF(1, 1, 1, 0.6));
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);

    const QColor ink = Palette::textPrimary().resolved(scheme);
    // The glyph starts 6 points inside the capsule and is centred vertically on its full height of
    // 7.
    const QPointF origin(capsule.left() + 6, capsule.center().y() - bubble.height() / 2);
    QPainterPath glyph;
    // The bubble's body is 1.5 points shorter than the glyph, leaving room for the tail, which
    // reaches down to the glyph's bottom; the two are united into one path so they fill as a
    // single shape.
    glyph.addRoundedRect(QRectF(origin, QSizeF(bubble.width(), bubble.height() - 1.5)), 2, 2);
    QPainterPath tail;
    tail.moveTo(origin.x() + 1.5, origin.y() + bubble.height() - 2.5);
    tail.lineTo(origin.x() + 1.0, origin.y() + bubble.height());
    tail.lineTo(origin.x() + 4.0, origin.y() + bubble.height() - 2.5);
    tail.closeSubpath();
    p.setBrush(ink);
    p.drawPath(glyph.united(tail));
    p.setPen(ink);
    p.drawText(QRectF(origin.x() + bubble.width() + 3, capsule.top(), metrics.horizontalAdvance(text) + 1,
                      capsule.height()),
               Qt::AlignVCenter | Qt::AlignLeft, text);
}

// Sized in device pixels, rounded up: 95 × 202 points at ratio 1.5 gives 143 × 303. It starts
// transparent, so whatever lies outside the drawn card stays see-through.
QImage blankFace(QSize points, qreal ratio)
{
    QImage face(QSize(static_cast<int>(std::ceil(points.width() * ratio)),
                      static_cast<int>(std::ceil(points.height() * ratio))),
                QImage::Format_ARGB32_Premultiplied);
    face.setDevicePixelRatio(ratio);
    face.fill(Qt::transparent);
    return face;
}

// The card's edge with the frame clipped inside it; the caller fills the frame.
void beginFace(QPainter& p, const QSizeF& tile, const QRectF& frame, const QColor& edge)
{
    // Leaves the clip set to the frame. Callers that draw outside the frame afterwards (the play
    // symbol, the marks) first turn clipping off, as skeletonFace and paintEvent do.
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    p.setBrush(edge);
    p.drawRoundedRect(QRectF(QPointF(0, 0), tile), cardRadius, cardRadius);
    QPainterPath clip;
    clip.addRoundedRect(frame, pictureRadius, pictureRadius);
    p.setClipPath(clip);
    p.fillRect(frame, edge);
}

// A picture with a crack through it: no picture can be made of the file.
void drawBrokenMark(QPainter& p, const QRectF& frame, const QColor& ink, const QColor& ground)
{
    // At most 30 points wide, and half the frame's width on narrow tiles; the height is 0.78 of
    // that.
    const double w = std::min(30.0, frame.width() * 0.5);
    const double h = w * 0.78;
    const QRectF box(frame.center().x() - w / 2, frame.center().y() - h / 2, w, h);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(box, 3, 3);
    // A hill and a sun, as on a picture.
    QPainterPath hill;
    hill.moveTo(box.left() + w * 0.12, box.bottom() - h * 0.16);
    hill.lineTo(box.left() + w * 0.38, box.top() + h * 0.45);
    hill.lineTo(box.left() + w * 0.58, box.bottom() - h * 0.32);
    hill.lineTo(box.left() + w * 0.70, box.top() + h * 0.58);
    hill.lineTo(box.right() - w * 0.12, box.bottom() - h * 0.16);
    p.drawPath(hill);
    p.drawEllipse(QPointF(box.right() - w * 0.27, box.top() + h * 0.27), w * 0.07, w * 0.07);
    // The crack: a gap of the background through the picture.
    QPolygonF crack;
    crack << QPointF(box.center().x() + w * 0.08, box.top() - 3) << QPointF(box.center().x() - w * 0.06, box.center().y())
          << QPointF(box.center().x() + w * 0.06, box.center().y() + h * 0.12)
          << QPointF(box.center().x() - w * 0.08, box.bottom() + 3);
    // Drawn 4 wide in the background colour and running 3 points past the box's top and bottom, so
    // it cuts through the outline as well as the hill.
    p.setPen(QPen(ground, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(crack);
}

// A speaker with two waves: the clip has sound and no picture.
void drawSoundMark(QPainter& p, const QRectF& frame, const QColor& ink)
{
    // Same sizing as the broken mark, with a flatter box of 0.7 × w.
    const double w = std::min(30.0, frame.width() * 0.5);
    const double h = w * 0.7;
    const QRectF box(frame.center().x() - w / 2, frame.center().y() - h / 2, w, h);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath speaker;
    // The speaker's cone takes the left 42 % of the box; its rear part spans the middle 36 % of
    // the height.
    speaker.moveTo(box.left(), box.top() + h * 0.32);
    speaker.lineTo(box.left() + w * 0.18, box.top() + h * 0.32);
    speaker.lineTo(box.left() + w * 0.42, box.top());
    speaker.lineTo(box.left() + w * 0.42, box.bottom());
    speaker.lineTo(box.left() + w * 0.18, box.bottom() - h * 0.32);
    speaker.lineTo(box.left(), box.bottom() - h * 0.32);
    speaker.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(speaker);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    for (const double r : {h * 0.3, h * 0.55}) {
        const QPointF centre(box.left() + w * 0.48, box.center().y());
        // Qt measures arc angles in sixteenths of a degree: each wave starts at −50° and spans
        // 100°, so it opens to the right, around the horizontal.
        p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
    }
}

// Placeholders look alike for every tile of a size, so they are drawn once per size.
const QImage& skeletonFace(QSize points, const QSizeF& tile, const QRectF& frame, double height, qreal ratio,
                           ColorScheme scheme, bool clip)
{
    // Frame and height are not part of the key; in paintEvent both follow from the tile, which is
    // tileWidth and height_ plus the border.
    struct Face {
        QSizeF tile;
        qreal ratio;
        ColorScheme scheme;
        bool clip;
        QImage image;
    };
    // A handful of sizes at most: the bands' and the capture strip's, in either scheme.
    static std::deque<Face> faces;
    // A hit does not move its entry to the front, so the back holds the face added longest ago
    // rather than the one used least recently.
    for (const Face& f : faces) {
        if (f.tile == tile && f.ratio == ratio && f.scheme == scheme && f.clip == clip)
            return f.image;
    }
    // At most 16 faces are kept. Inserting or removing at either end of a deque keeps references
    // to the remaining elements valid, so a face returned earlier stays usable until it is evicted
    // itself.
    if (faces.size() >= 16)
        faces.pop_back();
    QImage image = blankFace(points, ratio);
    QPainter p(&image);
    beginFace(p, tile, frame, Palette::thumbnailBorder().resolved(scheme));
    SkeletonContent::paint(p, frame, height, frame.width(), scheme);
    p.setClipping(false);
    if (clip)
        drawPlaySymbol(p, frame.center());
    p.end();
    faces.push_front(Face{tile, ratio, scheme, clip, std::move(image)});
    return faces.front().image;
}

// What a card looks like before its picture, for one size: the rounded edge, and the rounded
// window the picture shows through. Drawn once per size so that a new picture costs a few
// straight blends, not an antialiased clip and a scaled draw, while a list scrolls.
struct FaceParts {
    QSizeF tile;
    QRectF frame;
    qreal ratio;
    QRgb edge;
    QImage card;    // the edge colour over the whole card, transparent outside its corners
    QImage window;  // opaque inside the picture's rounded frame, transparent elsewhere
};

// Keyed by tile, frame, ratio and the edge's exact RGBA value, so a change of colour scheme builds
// a new pair.
const FaceParts& faceParts(QSize points, const QSizeF& tile, const QRectF& frame, qreal ratio, const QColor& edge)
{
    static std::deque<FaceParts> parts;
    for (const FaceParts& f : parts) {
        if (f.tile == tile && f.frame == frame && f.ratio == ratio && f.edge == edge.rgba())
            return f;
    }
    if (parts.size() >= 16)
        parts.pop_back();
    QImage card = blankFace(points, ratio);
    {
        QPainter p(&card);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(edge);
        p.drawRoundedRect(QRectF(QPointF(0, 0), tile), cardRadius, cardRadius);
    }
    QImage window = blankFace(points, ratio);
    {
        QPainter p(&window);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(frame, pictureRadius, pictureRadius);
    }
    // Composed in device pixels: no scaling between the parts and the picture.
    card.setDevicePixelRatio(1);
    window.setDevicePixelRatio(1);
    parts.push_front(FaceParts{tile, frame, ratio, edge.rgba(), std::move(card), std::move(window)});
    return parts.front();
}

// The card with `picture` centred in its frame, letterboxed on the edge colour. A picture
// fitted to the frame's pixels is copied as it is; any other is scaled to fit.
QImage composeFace(const QImage& picture, QSize points, const QSizeF& tile, const QRectF& frame, qreal ratio,
                   const QColor& edge)
{
    // Example: frame (1, 1, 92.31, 200) at ratio 2 gives pixels (2, 2, 184.6, 400).
    const FaceParts& parts = faceParts(points, tile, frame, ratio, edge);
    const QRectF pixels(frame.topLeft() * ratio, frame.size() * ratio);
    const QSizeF fitted = QSizeF(picture.size()).scaled(pixels.size(), Qt::KeepAspectRatio);
    QImage shown(parts.window.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    {
        QPainter p(&shown);
        // Source mode copies the picture's pixels, alpha included, instead of blending them onto
        // the transparent image.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // A picture 184 × 400 fitted to 184.6 × 400 differs by at most 1.5 in each dimension, so
        // it is placed at a rounded position without scaling. One that is further off is smoothly
        // scaled to the fitted size and centred.
        if (std::abs(fitted.width() - picture.width()) <= 1.5 && std::abs(fitted.height() - picture.height()) <= 1.5) {
            const QPointF corner = pixels.center() - QPointF(picture.width(), picture.height()) / 2;
            p.drawImage(QPoint(static_cast<int>(std::lround(corner.x())), static_cast<int>(std::lround(corner.y()))),
                        picture);
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            QRectF target(QPointF(0, 0), fitted);
            target.moveCenter(pixels.center());
            p.drawImage(target, picture);
        }
        // DestinationIn keeps the picture only where the window is opaque. The letterbox bands
        // stay transparent, so the card's edge colour shows there after the blend below.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(QPoint(0, 0), parts.window);
    }
    QImage face = parts.card.copy();
    {
        QPainter p(&face);
        p.drawImage(QPoint(0, 0), shown);
    }
    face.setDevicePixelRatio(ratio);
    return face;
}

}  // namespace

PhoneThumbnail::Loader PhoneThumbnail::defaultLoader()
{
    return Loader{&PhoneThumbnail::load, &PhoneThumbnail::videoDuration};
}

// Takes any cached picture at once; without one, imageAspect_ is 0 and tileWidth falls back to the
// aspect given or to a phone's proportions. Nothing is loaded here: showEvent starts that.
PhoneThumbnail::PhoneThumbnail(const QString& imagePath, double height, std::optional<double> aspect, int commentCount,
                               QWidget* parent, ThumbnailCache& cache, Loader loader)
    : QWidget(parent),
      cache_(cache),
      loader_(std::move(loader)),
      imagePath_(imagePath),
      identity_(imagePath.isEmpty() ? std::nullopt : FileIdentity::of(imagePath)),
      key_(cacheKey(imagePath, identity_)),
      height_(height),
      aspect_(aspect),
      commentCount_(commentCount),
      image_(cache.image(key_)),
      imageAspect_(image_.isNull() ? 0.0 : static_cast<double>(image_.width()) / image_.height()),
      clip_(ClipFiles::looksLikeClip(imagePath, identity_)),
      fade_(new QVariantAnimation(this))
{
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    fade_->setDuration(fadeMilliseconds);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step repaints, and paintEvent reads the current value as the face's opacity.
    connect(fade_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    updateSize();
}

QString PhoneThumbnail::cacheKey(const QString& path)
{
    return cacheKey(path, path.isEmpty() ? std::nullopt : FileIdentity::of(path));
}

// The key is made of the device, inode, size and modification time. When no identity is given, as
// for an empty path or when FileIdentity::of returns none, the path itself is the key.
QString PhoneThumbnail::cacheKey(const QString& path, const std::optional<FileIdentity>& identity)
{
    // By what the file holds: a renamed screen keeps its picture, and a name that holds other
    // bytes by now (renumbered, rewritten, a new flow in a deleted one's folder) finds none.
    if (!identity)
        return path;
    return QStringLiteral("@%1:%2:%3:%4.%5")
        .arg(identity->device)
        .arg(identity->inode)
        .arg(identity->size)
        .arg(identity->modified.seconds)
        .arg(identity->modified.nanoseconds);
}

void PhoneThumbnail::setImagePath(const QString& path)
{
    // The identity is read again on every call, so the same path whose bytes have changed gets a
    // new key and passes the check below.
    const std::optional<FileIdentity> identity = path.isEmpty() ? std::nullopt : FileIdentity::of(path);
    const QString key = cacheKey(path, identity);
    if (path == imagePath_ && key == key_)
        return;
    imagePath_ = path;
    identity_ = identity;
    key_ = key;
    // Raising the counter makes running loads for the previous screen skip their work, or only
    // cache their result, when they compare it with their ticket.
    ++*shown_;
    image_ = cache_.image(key);
    imageAspect_ = image_.isNull() ? 0.0 : static_cast<double>(image_.width()) / image_.height();
    clip_ = ClipFiles::looksLikeClip(path, identity);
    broken_ = false;
    setSoundOnly(false);
    face_ = QImage();
    duration_.reset();
    // Cleared even while an older load is still running, so a load for the new path can start at
    // once; the older one's result only reaches the cache.
    loading_ = false;
    reloaded_ = false;
    fade_->stop();
    updateSize();
    update();
    Q_EMIT imageChanged();
    // A hidden tile waits for showEvent to load.
    if (isVisible())
        startLoading();
}

void PhoneThumbnail::reload()
{
    const QString path = imagePath_;
    // Clearing both makes setImagePath pass its check that nothing changed. If the file still
    // holds the same bytes, the key comes out equal and the cached picture is found again, though
    // all other state is reset.
    imagePath_.clear();
    key_.clear();
    setImagePath(path);
}

void PhoneThumbnail::setCommentCount(int count)
{
    if (count == commentCount_)
        return;
    commentCount_ = count;
    update();
}

bool PhoneThumbnail::isClip() const
{
    return clip_ && !broken_;
}

bool PhoneThumbnail::isFading() const
{
    return fade_->state() == QAbstractAnimation::Running;
}

double PhoneThumbnail::tileWidth() const
{
    // Example: height 200, no aspect and no picture yet: 200 × 9/19.5 ≈ 92.31.
    double a = phoneAspect;
    if (aspect_)
        a = *aspect_;
    else if (imageAspect_ > 0)
        a = imageAspect_;
    return height_ * a;
}

QSizeF PhoneThumbnail::tileSize() const
{
    return QSizeF(tileWidth() + 2 * border, height_ + 2 * border);
}

QSize PhoneThumbnail::sizeHint() const
{
    const QSizeF size = tileSize();
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

void PhoneThumbnail::updateSize()
{
    // A fixed size, so a tile without a given aspect changes width once its picture's own
    // proportions are known.
    setFixedSize(sizeHint());
}

QImage PhoneThumbnail::load(const QString& path)
{
    // The suffix is compared in lower case, so ".MOV" counts as a clip too.
    if (QFileInfo(path).suffix().toLower() == QLatin1String("mov"))
        return ClipFrameReader::frameAt(path, clipFrameSeconds, clipFrameMaxSize);
    QImage picture = ThumbnailStore::load(path);
    if (picture.isNull())
        picture = ThumbnailStore::makeThumbnail(path);
    if (picture.isNull())
        picture = QImage(path);
    return picture;
}

QImage PhoneThumbnail::fitted(const QImage& picture, QSize frame)
{
    if (picture.isNull() || frame.height() <= 0)
        return picture;
    // A zero frame width leaves the width unbounded. Example: a 1170 × 2532 picture with a frame
    // of 0 × 400 becomes 184 × 400, using whole-number scaling.
    const QSize bound(frame.width() > 0 ? frame.width() : std::numeric_limits<int>::max(), frame.height());
    QImage out = picture;
    if (picture.width() > bound.width() || picture.height() > bound.height()) {
        // expandedTo keeps a very thin picture at least one pixel in each dimension.
        const QSize size = picture.size().scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        out = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Screens are opaque: three bytes a pixel keep a quarter of the cache's memory free.
    if (!out.hasAlphaChannel() && out.format() != QImage::Format_RGB888)
        out.convertTo(QImage::Format_RGB888);
    return out;
}

QSize PhoneThumbnail::pictureFrame() const
{
    const qreal ratio = devicePixelRatioF();
    const int height = static_cast<int>(std::lround(height_ * ratio));
    // Height 200 at ratio 2 gives 400 pixels; an aspect of 0.5 makes the width 200, and no aspect
    // leaves it at 0.
    return QSize(aspect_ ? static_cast<int>(std::lround(height_ * *aspect_ * ratio)) : 0, height);
}

bool PhoneThumbnail::wantsSharperPicture() const
{
    // A picture cached by a smaller tile; one made for this size may be sharper.
    const QSize frame = pictureFrame();
    // One pixel of slack absorbs rounding. Example: a 92 × 200 picture cached by a tile at ratio
    // 1, then shown at ratio 2 (frame height 400), asks for a new one; a 184 × 400 picture does
    // not.
    return !image_.isNull() && image_.height() < frame.height() - 1 &&
           (frame.width() == 0 || image_.width() < frame.width() - 1);
}

std::optional<QString> PhoneThumbnail::videoDuration(const QString& path)
{
    const std::optional<double> seconds = ClipFrameReader::duration(path);
    return seconds ? ClipWording::length(*seconds) : std::nullopt;
}

void PhoneThumbnail::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startLoading();
}

void PhoneThumbnail::startLoading()
{
    // Every showing loads again what is missing, so a picture that failed once gets another
    // try; one load at a time per path.
    if (loading_)
        return;
    const QString path = imagePath_;
    const QString key = key_;
    // reloaded_ lets a sharper picture be asked for once per path shown; setImagePath clears it.
    const bool sharpen = !reloaded_ && wantsSharperPicture();
    if (!image_.isNull() && !sharpen) {
        // With a good enough picture only the duration is fetched.
        loadDuration(path);
        return;
    }
    loading_ = true;
    reloaded_ = reloaded_ || sharpen;
    struct Made {
        QImage picture;
        double aspect = 0;
        bool clip = false;
        bool soundOnly = false;  // a movie of sound alone: no picture to wait for
        bool made = false;       // false: skipped, the tile shows another screen by now
    };
    auto* watcher = new QFutureWatcher<Made>(this);
    const quint64 ticket = *shown_;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path, key, ticket] {
        watcher->deleteLater();
        const Made made = watcher->result();
        // The captured key is the key of the screen the load was made for, not the current key_.
        // loading_ is left as it is because setImagePath has already reset it for the new screen.
        if (ticket != *shown_) {
            // Made for a screen this tile no longer shows: kept for when it comes back.
            if (!made.picture.isNull())
                cache_.insert(made.picture, key);
            return;
        }
        loading_ = false;
        // A skipped task (made false) changes nothing here; its null picture also makes
        // takePicture return.
        if (made.made && made.clip != clip_) {
            clip_ = made.clip;
            face_ = QImage();
            update();
        }
        if (made.made)
            setSoundOnly(made.soundOnly);
        // Marked broken only when there is nothing to show: no new picture, no earlier one, and
        // not a clip of sound alone. A failed attempt at a sharper picture keeps the old one.
        if (made.made && made.picture.isNull() && image_.isNull() && !broken_ && !soundOnly_) {
            broken_ = true;
            update();
            Q_EMIT imageChanged();
        }
        takePicture(path, made.picture, made.aspect);
        loadDuration(path);
    });
    // A list scrolling fast asks for more pictures than the pool makes; the ones for screens
    // scrolled past are skipped when their turn comes.
    watcher->setFuture(QtConcurrent::run([picture = loader_.picture, path, frame = pictureFrame(), token = shown_,
                                          ticket] {
        // Checked when the task starts on the pool, which may be long after it was queued.
        if (*token != ticket)
            return Made{};
        const bool clip = ClipFiles::isClip(path);
        const QImage full = picture(path);
        if (full.isNull()) {
            // The sound-only probe runs only when a file with a clip's name produced no picture
            // and was not found to be a clip.
            const bool soundOnly = !clip && ClipFiles::hasClipName(path) && ClipProbe::soundOnlyLength(path);
            return Made{QImage(), 0, clip, soundOnly, true};
        }
        // The aspect is taken from the full picture, before fitting rounds it.
        return Made{fitted(full, frame), static_cast<double>(full.width()) / full.height(), clip, false, true};
    }));
}

void PhoneThumbnail::takePicture(const QString& /*path*/, const QImage& picture, double aspect)
{
    // A null picture, from a failed or skipped load, changes nothing.
    if (picture.isNull())
        return;
    // The cache keeps the fitted picture: a full sidecar would cost several times the memory.
    cache_.insert(picture, key_);
    // The fade runs only when a picture first appears, not for a sharper replacement, and not
    // after a broken mark.
    const bool first = image_.isNull() && !broken_;
    broken_ = false;
    image_ = picture;
    imageAspect_ = aspect;
    face_ = QImage();
    updateSize();
    if (first)
        fade_->start();
    update();
    Q_EMIT imageChanged();
}

void PhoneThumbnail::setSoundOnly(bool on)
{
    if (on == soundOnly_)
        return;
    soundOnly_ = on;
    // The tooltip is set only for a clip of sound alone and cleared otherwise.
    setToolTip(on ? ClipWording::noPicture() : QString());
    update();
}

void PhoneThumbnail::loadDuration(const QString& path)
{
    // Only clips and clips of sound alone get a length; for any other file the old one is dropped.
    if (!isClip() && !soundOnly_) {
        duration_.reset();
        return;
    }
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    const quint64 ticket = *shown_;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
        watcher->deleteLater();
        // A result for a screen no longer shown is dropped.
        if (ticket != *shown_)
            return;
        duration_ = watcher->result();
        update();
        Q_EMIT durationChanged();
    });
    watcher->setFuture(
        QtConcurrent::run([duration = loader_.duration, path, token = shown_, ticket]() -> std::optional<QString> {
            // Skipped when the screen changed before the task started.
            if (*token != ticket)
                return std::nullopt;
            return duration(path);
        }));
}

const QImage& PhoneThumbnail::face()
{
    const ColorScheme scheme = widgetColorScheme(*this);
    const QColor edge = Palette::thumbnailBorder().resolved(scheme);
    const qreal ratio = devicePixelRatioF();
    const QSize points = sizeHint();
    // Rebuilt only when the picture (by its cacheKey), the edge colour, the device pixel ratio or
    // the size has changed since the last build.
    if (!face_.isNull() && faceSource_ == image_.cacheKey() && faceEdge_ == edge.rgba() &&
        face_.devicePixelRatio() == ratio && faceSize_ == points)
        return face_;
    const QRectF frame(border, border, tileWidth(), height_);
    face_ = composeFace(image_, points, tileSize(), frame, ratio, edge);
    faceSource_ = image_.cacheKey();
    faceEdge_ = edge.rgba();
    faceSize_ = points;
    // The play symbol goes on the composed face, so repaints copy it along with the picture
    // instead of drawing it each time.
    if (isClip()) {
        QPainter p(&face_);
        p.setRenderHint(QPainter::Antialiasing);
        drawPlaySymbol(p, frame.center());
    }
    return face_;
}

void PhoneThumbnail::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = widgetColorScheme(*this);
    const qreal ratio = devicePixelRatioF();
    const QRectF frame(border, border, tileWidth(), height_);
    QPainter p(this);
    // While fading, the animation's value is the picture's opacity; otherwise the picture is fully
    // shown or absent.
    const double shown = isFading() ? fade_->currentValue().toDouble() : (image_.isNull() ? 0.0 : 1.0);
    // The marks show only while there is no picture; otherwise the placeholder lies under a
    // picture that is not yet fully opaque, so the picture fades in over it.
    if ((broken_ || soundOnly_) && image_.isNull()) {
        const QColor ground = Palette::surfaceElevated().resolved(scheme);
        beginFace(p, tileSize(), frame, Palette::thumbnailBorder().resolved(scheme));
        p.fillRect(frame, ground);
        p.setClipping(false);
        if (soundOnly_)
            drawSoundMark(p, frame, Palette::textSecondary().resolved(scheme));
        else
            drawBrokenMark(p, frame, Palette::textSecondary().resolved(scheme), ground);
    } else if (shown < 1.0) {
        p.drawImage(QPointF(0, 0), skeletonFace(sizeHint(), tileSize(), frame, height_, ratio, scheme, isClip()));
    }
    if (!image_.isNull() && shown > 0.0) {
        p.setOpacity(shown);
        p.drawImage(QPointF(0, 0), face());
        p.setOpacity(1);
    }

    // Badges go on top of everything. Without any badge, the antialiasing and font setup below are
    // skipped.
    if (!duration_ && commentCount_ < 1)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const QFont caption = captionFont(font());
    if (duration_)
        drawDurationBadge(p, frame, *duration_, caption);
    if (commentCount_ >= 1)
        drawCommentBadge(p, frame, commentCount_, caption, scheme);
}

}  // namespace zembra
