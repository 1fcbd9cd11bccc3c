#pragma once

#include "json/json_value.h"
#include "models/date.h"

#include <QJsonValue>
#include <QString>
#include <optional>

namespace zembra {

// A comment pin at a normalised point of a screen.
struct ScreenComment {
    QString id;
    double x = 0;
    double y = 0;
    QString text;
    Date createdAt;
    std::optional<QString> postedId;
    std::optional<QString> postedSignature;

    // "x,y|text" with the shared number formatter; what a posted pin is compared by.
    static QString signature(double x, double y, const QString& text);
    QString signature() const { return signature(x, y, text); }
    // Whether a posted pin changed since it was posted.
    bool isDirty() const;

    bool operator==(const ScreenComment&) const = default;
};

void decodeValue(const JsonValue& v, const QString& path, ScreenComment& out);
QJsonValue encodeValue(const ScreenComment& c);

}  // namespace zembra
