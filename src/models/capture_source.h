#pragma once

#include "json/json_value.h"

#include <QJsonValue>
#include <QString>

namespace zembra {

// How a screen was taken; every capture of this system is `manual`, `auto` is kept when read.
enum class CaptureSource { manual, autoCapture };

QString rawValue(CaptureSource source);
void decodeValue(const JsonValue& v, const QString& path, CaptureSource& out);
QJsonValue encodeValue(CaptureSource source);

}  // namespace zembra
