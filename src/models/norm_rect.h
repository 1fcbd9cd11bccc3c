#pragma once

namespace zembra {

// A rectangle normalised to its image: fractions of width and height, origin top left.
// Values are kept as given, never clamped.
struct NormRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool operator==(const NormRect&) const = default;
};

}  // namespace zembra
