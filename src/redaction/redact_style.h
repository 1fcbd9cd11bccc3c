#pragma once

#include "json/json_value.h"

#include <QJsonValue>

namespace zembra {

// The frosted-glass look: a tint (sRGB components and alpha) over a Gaussian blur of sigma `blur` pixels.
struct RedactStyle {
    double red = 1;
    double green = 1;
    double blue = 1;
    double opacity = 0.35;
    double blur = 50;

    bool operator==(const RedactStyle&) const = default;
};

void decodeValue(const JsonValue& v, const QString& path, RedactStyle& out);
QJsonValue encodeValue(const RedactStyle& style);

}  // namespace zembra
