#pragma once

#include <QColor>

#include <algorithm>
#include <array>
#include <cstddef>

// How readable a text colour is on a background, as the accessibility guidelines (WCAG 2)
// measure it, and colours nudged until they are readable.
namespace zembra::Contrast {

// `top`, with its alpha, laid over the opaque `bottom`: the opaque colour seen.
QColor over(const QColor& top, const QColor& bottom);
// Relative luminance of an opaque colour, 0 (black) to 1 (white).
double luminance(const QColor& color);
// The contrast ratio, 1 to 21, of `text` (its alpha laid over `background`) on `background`.
double ratio(const QColor& text, const QColor& background);
// `color`, darkened or lightened (away from `background`) in small steps until it reaches
// `minimum` on it; unchanged when it already does.
QColor readableOn(const QColor& color, const QColor& background, double minimum = 4.5);

// The ratio text must reach on its background (WCAG AA, normal text).
inline constexpr double minimumRatio = 4.5;
// What small print (captions below the body size) is given in its own colour: smoothing draws
// its strokes too thin to reach their colour, and so that what is seen still reaches
// minimumRatio, the colour must reach more.
inline constexpr double smallTextRatio = 5.5;
// The ratio text in the secondary grey (captions, placeholders, footers) drawn at `pixelSize` is
// given in its own colour, so that what is seen of it still reaches minimumRatio in the thinnest
// faces a desktop may give (NanumGothic): smoothing leaves their strokes below 14 pixels well
// short of their colour, so far at 9 pixels that an 11:1 grey is seen at about 4.5:1.
constexpr double secondaryTextRatioAt(int pixelSize)
{
    constexpr std::array<double, 5> from9To13Pixels{11.5, 10.0, 8.0, 6.5, 6.0};
    if (pixelSize >= 14)
        return smallTextRatio;
    return from9To13Pixels[size_t(std::max(pixelSize, 9) - 9)];
}

}  // namespace zembra::Contrast
