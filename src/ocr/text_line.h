#pragma once

#include "json/json_value.h"
#include "models/norm_rect.h"

#include <QJsonValue>
#include <QString>
#include <map>
#include <optional>

namespace zembra {

// One recognised line of a screen: its text as the recogniser gave it, its box normalised
// to the image (origin top left) and its translations by language code.
struct TextLine {
    QString text;
    NormRect box;
    std::optional<std::map<QString, QString>> translations;

    // Sets (or replaces) the translation into `language`; other languages are kept.
    void setTranslation(const QString& translated, const QString& language);

    bool operator==(const TextLine&) const = default;
};

void decodeValue(const JsonValue& v, const QString& path, TextLine& out);
QJsonValue encodeValue(const TextLine& line);

}  // namespace zembra
