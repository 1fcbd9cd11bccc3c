#pragma once

#include "json/json_value.h"
#include "models/norm_rect.h"

#include <QJsonValue>
#include <QUuid>

namespace zembra {

// One blur zone. The id lives only in memory: every reading makes a fresh one.
struct RedactShape {
    enum class Kind { rect, ellipse };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::rect;
    NormRect rect;

    bool operator==(const RedactShape&) const = default;
};

QString rawValue(RedactShape::Kind kind);
void decodeValue(const JsonValue& v, const QString& path, RedactShape::Kind& out);
QJsonValue encodeValue(RedactShape::Kind kind);
void decodeValue(const JsonValue& v, const QString& path, RedactShape& out);
QJsonValue encodeValue(const RedactShape& shape);

}  // namespace zembra
