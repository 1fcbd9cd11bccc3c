/*
 * Turns redaction zones given as fractions of a picture into the pixel rectangles a blur runs
 * over. pixelRect scales a zone to pixels, zoneRects clips each zone to the picture and widens it
 * by one pixel, and group merges rectangles while the merge does not raise the cost. That cost
 * counts the pixels written plus the pixels that GaussianBlur::readArea says the blur reads around
 * them. zoneRects' output is the kind of list group takes.
 */
#include "redaction/blur_regions.h"

#include "redaction/gaussian_blur.h"

#include <cmath>

namespace zembra::BlurRegions {
namespace {

// A zone with NaN or infinite numbers gets an empty rectangle from pixelRect, so zoneRects skips
// it.
bool finite(const NormRect& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// What a blur of `region` costs, in pixels touched: those read around it and those written.
qint64 cost(const QRect& region, double sigma, const QSize& size)
{
    const QRect read = GaussianBlur::readArea(region, sigma, size.width(), size.height());
    // Products are taken in 64 bits, since a 50000 × 50000 area already passes the int range.
    // Example: a 10 × 10 region that reads 30 × 30 costs 100 + 900 = 1000.
    return qint64(region.width()) * region.height() + qint64(read.width()) * read.height();
}

}  // namespace

QRectF pixelRect(const NormRect& r, const QSize& size)
{
    if (!finite(r))
        return {};
    // normalized() flips a zone drawn backwards: x 0.5 and width −0.2 on a width of 100 give
    // columns 30 to 50.
    return QRectF(r.x * size.width(), r.y * size.height(), r.width * size.width(), r.height * size.height()).normalized();
}

std::vector<QRect> zoneRects(const std::vector<RedactShape>& shapes, const QSize& size)
{
    const QRectF picture(QPointF(0, 0), QSizeF(size));
    const QRect pixels(QPoint(0, 0), size);
    std::vector<QRect> rects;
    for (const RedactShape& shape : shapes) {
        const QRectF r = pixelRect(shape.rect, size).intersected(picture);
        if (r.isEmpty())
            continue;
        // Example: 10.2 to 20.7 becomes columns 10 to 20, then 9 to 21 with the anti-aliased edge
        // pixel on each side.
        const QRect touched = r.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(pixels);
        if (!touched.isEmpty())
            rects.push_back(touched);
    }
    return rects;
}

std::vector<QRect> group(std::vector<QRect> rects, double sigma, const QSize& size)
{
    // Merged until no pair gains from it; a few passes, as a union may reach a third.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < rects.size(); ++i) {
            for (size_t j = i + 1; j < rects.size();) {
                const QRect both = rects[i] | rects[j];
                // Equal cost also merges, giving fewer blurs. After an erase, j is not advanced
                // because the next rectangle has moved into slot j. The grown rects[i] is then
                // tested against it.
                if (cost(both, sigma, size) <= cost(rects[i], sigma, size) + cost(rects[j], sigma, size)) {
                    rects[i] = both;
                    rects.erase(rects.begin() + qsizetype(j));
                    merged = true;
                } else {
                    ++j;
                }
            }
        }
    }
    return rects;
}

}  // namespace zembra::BlurRegions
