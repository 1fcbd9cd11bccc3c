#pragma once

#include "json/json_value.h"
#include "models/norm_rect.h"

#include <QJsonValue>
#include <QString>
#include <QUuid>

namespace zembra {

// One clone patch: a PNG in the flow folder drawn over `rect`. The id is memory-only.
struct RedactPatch {
    QUuid id = QUuid::createUuid();
    QString file;
    NormRect rect;

    bool operator==(const RedactPatch&) const = default;
};

void decodeValue(const JsonValue& v, const QString& path, RedactPatch& out);
QJsonValue encodeValue(const RedactPatch& patch);

}  // namespace zembra
