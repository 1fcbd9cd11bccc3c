#pragma once

#include "design/color_scheme.h"

#include <QColor>

namespace zembra {

// A colour with one value per appearance, resolved where it is drawn.
struct Color {
    QColor light;
    QColor dark;

    const QColor& resolved(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }
    bool operator==(const Color&) const = default;
};

}  // namespace zembra
