#pragma once

#include "json/json_value.h"

#include <QJsonValue>
#include <QString>
#include <optional>

namespace zembra {

// Which stored style applies: the one for light screens or the one for dark screens.
enum class RedactPreset { light, dark };

QString rawValue(RedactPreset preset);
std::optional<RedactPreset> redactPresetFromRaw(const QString& raw);
void decodeValue(const JsonValue& v, const QString& path, RedactPreset& out);
QJsonValue encodeValue(RedactPreset preset);

}  // namespace zembra
