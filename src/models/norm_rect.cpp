/*
 * Reads and writes a normalised rectangle as two nested two-element arrays, an origin pair and a
 * size pair.
 */
#include "models/norm_rect.h"

#include "json/json_coding.h"

namespace zembra {

void decodeValue(const JsonValue& v, const QString& path, NormRect& out)
{
    // Checks for an array with at least two items and returns the first two; any further items are
    // ignored at both levels.
    const auto pairs = [&](const JsonValue& value, const QString& at, const char* expected) {
        if (!value.isArray() || value.size() < 2)
            throwWrongType(at, expected);
        auto it = value.items().begin();
        const JsonValue first = *it;
        return std::pair{first, *++it};
    };
    const auto [origin, size] = pairs(v, path, "a rectangle [[x, y], [width, height]]");
    double n[4];
    int i = 0;
    for (const JsonValue& pair : {origin, size}) {
        // i counts the numbers decoded so far, from 0 to 3, so i / 2 is 0 for the origin pair and
        // 1 for the size pair, which gives the right index in error paths.
        const QString pairPath = elementPath(path, i / 2);
        const auto [a, b] = pairs(pair, pairPath, "a pair of numbers");
        decodeValue(a, elementPath(pairPath, 0), n[i++]);
        decodeValue(b, elementPath(pairPath, 1), n[i++]);
    }
    // n holds x, y, width and height in that order.
    out = NormRect{n[0], n[1], n[2], n[3]};
}

QJsonValue encodeValue(const NormRect& r)
{
    return QJsonArray{QJsonArray{encodeValue(r.x), encodeValue(r.y)},
                      QJsonArray{encodeValue(r.width), encodeValue(r.height)}};
}

}  // namespace zembra
