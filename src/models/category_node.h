#pragma once

#include "json/json_value.h"

#include <QJsonValue>
#include <QString>

namespace zembra {

// One category name in the library's global category order.
struct CategoryNode {
    QString name;

    bool operator==(const CategoryNode&) const = default;
};

void decodeValue(const JsonValue& v, const QString& path, CategoryNode& out);
QJsonValue encodeValue(const CategoryNode& c);

}  // namespace zembra
