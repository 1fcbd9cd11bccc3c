#pragma once

#include "json/json_value.h"

#include <QJsonValue>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace zembra {

// One node of a Figma file tree, as the file and nodes calls answer it.
struct FigmaNode {
    // The node's box in absolute canvas coordinates.
    struct Box {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;

        bool operator==(const Box&) const = default;
    };

    // Plug-in namespace → key → value.
    using PluginData = std::map<QString, std::map<QString, QString>>;

    QString id;
    std::optional<QString> name;
    std::optional<QString> type;
    std::optional<Box> absoluteBoundingBox;
    std::optional<PluginData> sharedPluginData;
    std::optional<std::vector<FigmaNode>> children;

    bool operator==(const FigmaNode&) const = default;
};

void decodeValue(const JsonValue& v, const QString& path, FigmaNode& out);

}  // namespace zembra
