#pragma once

#include "json/json_value.h"

#include <QJsonValue>
#include <QString>
#include <array>
#include <optional>

namespace zembra {

// The gallery's choice between every screen, stills only and clips only.
enum class MediaFilter { all, images, videos };

inline constexpr std::array<MediaFilter, 3> allMediaFilters{MediaFilter::all, MediaFilter::images,
                                                             MediaFilter::videos};

QString rawValue(MediaFilter filter);
// Exact, case-sensitive match of a raw value; anything else is no filter.
std::optional<MediaFilter> mediaFilterFromRaw(const QString& raw);
void decodeValue(const JsonValue& v, const QString& path, MediaFilter& out);
QJsonValue encodeValue(MediaFilter filter);

}  // namespace zembra
