#pragma once

#include <QColor>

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
// What small print drawn below 12 pixels is given: there smoothing leaves thin faces only about
// 85% of their colour, and 5.5:1 no longer keeps what is seen at 4.5:1.
inline constexpr double tinyTextRatio = 7.0;
// The ratio small print drawn at `pixelSize` is given in its own colour.
constexpr double smallTextRatioAt(int pixelSize) { return pixelSize < 12 ? tinyTextRatio : smallTextRatio; }

}  // namespace zembra::Contrast
