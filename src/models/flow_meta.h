/*
 * Holds the stored record of one flow: its identity and naming, capture device size, its ordered
 * screens and its Figma link state, with the JSON decode and encode pair for it.
 */
#pragma once

#include "json/json_value.h"
#include "models/screen_ref.h"

#include <vector>

namespace zembra {

// The record of one flow, stored as meta.json in its folder.
struct FlowMeta {
    QString id;
    std::optional<QString> application;
    QString name;
    std::optional<QString> categoryL1;
    Date date;
    std::optional<QString> deviceName;
    qint64 width = 0;
    qint64 height = 0;
    std::vector<ScreenRef> screens;
    std::optional<bool> preservesWhenEmpty;
    std::optional<QString> figmaFileURL;
    std::optional<std::vector<QString>> figmaPendingDeletes;
    std::optional<Date> figmaLastPulledAt;
    std::optional<Date> screensRenumberedAt;

    bool operator==(const FlowMeta&) const = default;
};

// Both directions go through the flowFields list, so a member added to the struct must also be
// added there or it is neither read nor written.
void decodeValue(const JsonValue& v, const QString& path, FlowMeta& out);
QJsonValue encodeValue(const FlowMeta& m);

}  // namespace zembra
