#pragma once

#include "json/json_value.h"
#include "models/figma_reply.h"

#include <vector>

namespace zembra {

// One root comment of the linked Figma file with its replies, as last pulled.
struct FigmaThread {
    QString rootId;
    std::optional<double> x;
    std::optional<double> y;
    QString text;
    QString authorHandle;
    std::optional<QString> authorImgURL;
    QString authorId;
    Date createdAt;
    bool resolved = false;
    std::vector<FigmaReply> replies;

    bool operator==(const FigmaThread&) const = default;
};

void decodeValue(const JsonValue& v, const QString& path, FigmaThread& out);
QJsonValue encodeValue(const FigmaThread& t);

}  // namespace zembra
