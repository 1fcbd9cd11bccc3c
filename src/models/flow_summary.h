#pragma once

#include "json/json_value.h"
#include "models/date.h"

#include <QJsonValue>
#include <QString>
#include <optional>

namespace zembra {

// One flow's entry of index.json: enough to show and find a flow without its meta.json.
struct FlowSummary {
    QString id;
    std::optional<QString> application;
    QString name;
    QString folderName;
    std::optional<QString> categoryL1;
    Date date;
    qint64 screenCount = 0;

    bool operator==(const FlowSummary&) const = default;
};

void decodeValue(const JsonValue& v, const QString& path, FlowSummary& out);
QJsonValue encodeValue(const FlowSummary& s);

}  // namespace zembra
