/*
 * Cuts clone patches out of a picture and paints them back over other regions, turning normalised
 * rectangles into pixels by scaling with the image size. crop and draw work on images in memory,
 * while apply reads the source file through StillFile, draws the patch and writes a PNG. Calls
 * share no state.
 */
#include "redaction/image_patcher.h"

#include "redaction/still_file.h"

#include <QPainter>

#include <cmath>

namespace zembra::ImagePatcher {
namespace {

// False when any coordinate is NaN or infinite, so callers give up before any pixel arithmetic.
bool finite(const NormRect& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// normalized() flips a negative width or height into a positive rectangle; e.g. x 0.5 and width
// -0.25 on a 200-px image become 50…100.
QRectF pixelRect(const NormRect& r, const QSize& size)
{
    return QRectF(r.x * size.width(), r.y * size.height(), r.width * size.width(), r.height * size.height()).normalized();
}

// Formats the raster painter draws into without converting the whole picture.
bool paintable(QImage::Format f)
{
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGBX8888
        || f == QImage::Format_RGBA8888_Premultiplied;
}

}  // namespace

QImage crop(const QImage& image, const NormRect& rect)
{
    if (image.isNull() || !finite(rect))
        return {};
    const QRectF exact = pixelRect(rect, image.size());
    if (exact.width() <= 0 || exact.height() <= 0)
        return {};
    // Cut to the image before rounding, so far-off values can't overflow; same result.
    const QRectF inside = exact.intersected(QRectF(image.rect()));
    const double left = std::floor(inside.left()), top = std::floor(inside.top());
    const double right = std::ceil(inside.right()), bottom = std::ceil(inside.bottom());
    // Rounded outward first: a sliver of the image still makes a one-pixel patch.
    if (std::ceil(exact.right()) - std::floor(exact.left()) < 1 || std::ceil(exact.bottom()) - std::floor(exact.top()) < 1)
        return {};
    // A rectangle that only touches the image, such as one whose left edge equals the image width,
    // clips to zero width here and yields null.
    if (right - left < 1 || bottom - top < 1)
        return {};
    return image.copy(QRect(int(left), int(top), int(right - left), int(bottom - top)));
}

QImage draw(QImage screen, const QImage& patch, const NormRect& rect)
{
    if (screen.isNull() || patch.isNull())
        return {};
    // A moved-in screen in a paintable format is drawn into directly; others are converted,
    // keeping alpha when present.
    QImage result = paintable(screen.format()) ? std::move(screen)
                                               : screen.convertToFormat(screen.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                                                 : QImage::Format_RGB32);
    if (result.isNull() || !finite(rect))
        return result;
    const QRectF target = pixelRect(rect, result.size());
    const QRectF visible = target.intersected(QRectF(result.rect()));
    if (visible.isEmpty())
        return result;
    // Only the visible part is drawn, so a far-off rectangle costs nothing and can't overflow.
    const double sx = patch.width() / target.width(), sy = patch.height() / target.height();
    const QRectF source((visible.left() - target.left()) * sx, (visible.top() - target.top()) * sy,
                        visible.width() * sx, visible.height() * sy);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(visible, patch, source);
    painter.end();
    return result;
}

bool apply(const QImage& patch, const NormRect& rect, const QString& to, const std::optional<QString>& from)
{
    // Without `from`, the file at `to` is both read and overwritten.
    const QImage patched = draw(StillFile::read(from.value_or(to)), patch, rect);
    return !patched.isNull() && StillFile::writePng(patched, to);
}

}  // namespace zembra::ImagePatcher
