/*
 * Builds test pictures and measures them. detailedImage makes seeded, detailed input, and
 * referenceGaussian gives an exact double-precision blur to compare against. psnr,
 * maxChannelDifference and roughness share areaOf and argbOf: an empty area means the whole image,
 * and only the compared rectangle is converted to ARGB32.
 */
#include "support/test_images.h"

#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zembra::test {

QImage detailedImage(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Base gradients: red rises left to right, green top to bottom, and blue alternates on
            // a 16-pixel checkerboard.
            int r = (x * 255) / std::max(1, width - 1);
            int g = (y * 255) / std::max(1, height - 1);
            int b = ((x / 16 + y / 16) % 2) ? 230 : 30;
            // The top third swaps red for one-pixel stripes. The band down to half the height
            // swaps green for 3-pixel bars.
            if (y < height / 3)
                r = (x % 2) ? 255 : 0;  // stripes at the Nyquist frequency
            else if (y < height / 2)
                g = ((x / 3) % 2) ? 250 : 10;
            // Noise in -60..60, added to red, subtracted from green and halved on blue. The fixed
            // seed makes the same picture every run.
            const int noise = int(random.bounded(121)) - 60;
            row[x] = qRgb(std::clamp(r + noise, 0, 255), std::clamp(g - noise, 0, 255), std::clamp(b + noise / 2, 0, 255));
        }
    }
    QPainter painter(&image);
    painter.fillRect(QRectF(width * 0.1, height * 0.6, width * 0.5, height * 0.2), QColor(250, 40, 60));
    painter.fillRect(QRectF(width * 0.55, height * 0.75, width * 0.4, height * 0.2), QColor(20, 20, 200));
    return image;
}

QImage referenceGaussian(const QImage& input, double sigma)
{
    // Images with alpha are blurred premultiplied, so colour is not smeared from transparent
    // pixels.
    const QImage image = input.convertToFormat(input.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                       : QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    // Sigma 2 gives radius 10 and 21 taps.
    const int radius = int(std::ceil(5 * sigma));
    std::vector<double> kernel(2 * radius + 1);
    double total = 0;
    for (int t = -radius; t <= radius; ++t)
        total += kernel[t + radius] = std::exp(-double(t) * t / (2 * sigma * sigma));
    for (double& k : kernel)
        k /= total;

    // The horizontal pass stays in doubles, so rounding happens once, after the vertical pass.
    std::vector<double> across(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int t = -radius; t <= radius; ++t)
                    sum += kernel[t + radius] * row[std::clamp(x + t, 0, w - 1) * 4 + c];
                across[(size_t(y) * w + x) * 4 + c] = sum;
            }
    }
    QImage result(w, h, image.format());
    for (int y = 0; y < h; ++y) {
        uchar* row = result.scanLine(y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int t = -radius; t <= radius; ++t)
                    sum += kernel[t + radius] * across[(size_t(std::clamp(y + t, 0, h - 1)) * w + x) * 4 + c];
                // Rounds to nearest and clamps into a byte.
                row[x * 4 + c] = uchar(std::clamp(std::lround(sum), 0L, 255L));
            }
    }
    return result;
}

namespace {

QRect areaOf(const QImage& image, const QRect& area)
{
    // An empty area means the whole image. Any other area is clipped to the image.
    return area.isEmpty() ? image.rect() : area.intersected(image.rect());
}

// The pixels of `area` alone, as ARGB32: a full-page capture converted whole is hundreds of
// megabytes for a few hundred rows compared.
QImage argbOf(const QImage& image, const QRect& area)
{
    // The whole image is converted without a copy only when the area is all of it.
    return (area == image.rect() ? image : image.copy(area)).convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

double psnr(const QImage& a, const QImage& b, const QRect& area)
{
    const QRect r = areaOf(a, area);
    const QImage x = argbOf(a, r);
    const QImage y = argbOf(b, r);
    double squared = 0;
    qint64 count = 0;
    for (int row = 0; row < r.height(); ++row)
        for (int col = 0; col < r.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                squared += double(d) * d;
                ++count;
            }
        }
    // The count is at least 1, so an empty area gives an mse of 0 rather than a division by zero.
    const double mse = squared / std::max<qint64>(1, count);
    // Identical pixels report 99 dB instead of infinity. An mse of 1 gives about 48.1 dB.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

int maxChannelDifference(const QImage& a, const QImage& b, const QRect& area)
{
    const QRect r = areaOf(a, area);
    const QImage x = argbOf(a, r);
    const QImage y = argbOf(b, r);
    int worst = 0;
    for (int row = 0; row < r.height(); ++row)
        for (int col = 0; col < r.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

double roughness(const QImage& input, const QRect& area)
{
    const QRect r = areaOf(input, area);
    const QImage image = argbOf(input, r);
    double sum = 0;
    qint64 count = 0;
    for (int row = 0; row < r.height(); ++row)
        for (int col = 0; col + 1 < r.width(); ++col) {
            const QRgb p = image.pixel(col, row), q = image.pixel(col + 1, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            count += 3;
        }
    // Averaged per channel difference: three per pair.
    return sum / std::max<qint64>(1, count);
}

}  // namespace zembra::test
