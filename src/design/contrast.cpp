/*
 * Measures contrast the way WCAG 2 does. A colour is first laid over the background with over,
 * then each side is reduced to relative luminance, and the two are compared as a ratio. readableOn
 * repeats darker or lighter steps until that ratio reaches the minimum.
 */
#include "design/contrast.h"

#include <algorithm>
#include <cmath>

namespace zembra::Contrast {
namespace {

double linear(double channel)
{
    // Undoes the sRGB gamma: values up to the threshold are scaled linearly, and the rest follow
    // the 2.4 power curve.
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

QColor over(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    const auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())));
}

double luminance(const QColor& color)
{
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double ratio(const QColor& text, const QColor& background)
{
    const double a = luminance(over(text, background));
    const double b = luminance(background);
    // The 0.05 added to both sides keeps the ratio finite on black: white on black gives 1.05 /
    // 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableOn(const QColor& color, const QColor& background, double minimum)
{
    QColor c = over(color, background);
    // Backgrounds above 0.18 luminance get text darkened toward black, and darker ones get text
    // lightened toward white.
    const bool darken = luminance(background) > 0.18;
    // Each step scales by 4 per cent, and the 100-step cap ends the loop when scaling cannot reach
    // the target.
    for (int step = 0; step < 100 && ratio(c, background) < minimum; ++step)
        c = darken ? c.darker(104) : c.lighter(104);
    // A colour too dark to lighten by a factor (pure black) still gets there.
    if (ratio(c, background) < minimum)
        c = darken ? QColor(Qt::black) : QColor(Qt::white);
    return c;
}

}  // namespace zembra::Contrast
