#pragma once

#include "json/json_value.h"

#include <QJsonValue>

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

// Stored as [[x, y], [width, height]]; extra members are ignored.
void decodeValue(const JsonValue& v, const QString& path, NormRect& out);
QJsonValue encodeValue(const NormRect& r);

}  // namespace zembra
