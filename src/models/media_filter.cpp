/*
 * Maps MediaFilter to and from its stored text. Parsing walks allMediaFilters and compares each
 * entry's rawValue with the input, so no second table has to be kept in step.
 */
#include "models/media_filter.h"

#include "json/json_coding.h"

namespace zembra {

QString rawValue(MediaFilter filter)
{
    switch (filter) {
    case MediaFilter::images:
        return QStringLiteral("images");
    case MediaFilter::videos:
        return QStringLiteral("videos");
    case MediaFilter::all:
        break;
    }
    // The all case breaks out of the switch to reach this line, so every input, even a value
    // outside the enum, gets a string.
    return QStringLiteral("all");
}

std::optional<MediaFilter> mediaFilterFromRaw(const QString& raw)
{
    for (const MediaFilter f : allMediaFilters) {
        if (raw == rawValue(f))
            return f;
    }
    return std::nullopt;
}

void decodeValue(const JsonValue& v, const QString& path, MediaFilter& out)
{
    const QString text = enumText(v, path);
    const auto filter = mediaFilterFromRaw(text);
    // Unknown text goes to throwUnknownEnum, and out is not assigned.
    if (!filter)
        throwUnknownEnum(path, text);
    out = *filter;
}

QJsonValue encodeValue(MediaFilter filter) { return rawValue(filter); }

}  // namespace zembra
