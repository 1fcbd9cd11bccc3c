#pragma once

#include "json/json_value.h"
#include "models/date.h"

#include <QJsonValue>
#include <QString>
#include <optional>

namespace zembra {

// One reply of a thread pulled from Figma.
struct FigmaReply {
    QString id;
    QString text;
    QString authorHandle;
    std::optional<QString> authorImgURL;
    QString authorId;
    Date createdAt;

    bool operator==(const FigmaReply&) const = default;
};

void decodeValue(const JsonValue& v, const QString& path, FigmaReply& out);
QJsonValue encodeValue(const FigmaReply& r);

}  // namespace zembra
