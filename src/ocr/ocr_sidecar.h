#pragma once

#include "json/json_value.h"
#include "ocr/text_line.h"

#include <QJsonValue>
#include <QString>
#include <QtGlobal>
#include <map>
#include <optional>
#include <vector>

namespace zembra {

// The recognised text of a flow's screens, stored as ocr.json beside meta.json.
struct OCRSidecar {
    static constexpr qint64 currentVersion = 2;

    // What is known of one screen.
    struct Entry {
        QString text;    // ScreenOCR::searchBlob of the lines
        double mtime = 0;  // the screen file's modification time (seconds since 1970), 0 when unknown
        std::optional<std::vector<TextLine>> lines;

        bool operator==(const Entry&) const = default;
    };

    std::optional<qint64> version;
    std::map<QString, Entry> screens;  // by screen file name

    bool operator==(const OCRSidecar&) const = default;
};

void decodeValue(const JsonValue& v, const QString& path, OCRSidecar::Entry& out);
QJsonValue encodeValue(const OCRSidecar::Entry& entry);
void decodeValue(const JsonValue& v, const QString& path, OCRSidecar& out);
QJsonValue encodeValue(const OCRSidecar& sidecar);

}  // namespace zembra
