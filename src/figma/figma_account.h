#pragma once

#include "json/json_value.h"

#include <QJsonValue>
#include <QString>
#include <optional>

namespace zembra {

// The Figma user a personal access token belongs to (answer of /v1/me).
struct FigmaAccount {
    std::optional<QString> id;
    QString handle;
    std::optional<QString> email;
    std::optional<QString> imgUrl;

    bool operator==(const FigmaAccount&) const = default;
};

void decodeValue(const JsonValue& v, const QString& path, FigmaAccount& out);

}  // namespace zembra
