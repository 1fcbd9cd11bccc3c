#pragma once

#include "json/json_value.h"
#include "models/app_error.h"
#include "models/flow_meta.h"

#include <QString>
#include <optional>
#include <vector>

namespace zembra {

// The archive a flow is handed to the Figma import plug-in in: one top-level folder
// "figflow-<UUID>" holding "flow.json" and the flow's still screens (clips stay out).
class FigmaExport {
public:
    struct Manifest {
        struct Screen {
            QString file;
            std::optional<QString> caption;

            bool operator==(const Screen&) const = default;
        };

        qint64 version = 2;
        QString id;
        QString title;
        std::optional<QString> application;
        std::optional<QString> category;
        qint64 width = 0;
        qint64 height = 0;
        std::vector<Screen> screens;

        bool operator==(const Manifest&) const = default;
    };

    class ExportError : public AppError {
    public:
        enum class Kind { zipFailed };

        explicit ExportError(Kind kind, QString detail = QString())
            : AppError(QStringLiteral("The archive couldn’t be created.")), kind_(kind), detail_(std::move(detail)) {}

        Kind kind() const noexcept { return kind_; }
        const QString& detail() const noexcept { return detail_; }

    private:
        Kind kind_;
        QString detail_;
    };

    static Manifest manifest(const FlowMeta& meta);

    // The archive's file name inside the flow's folder: the flow's name with "/" made "-"
    // ("flow" when empty) and ".figflow.zip".
    static QString archiveFileName(const FlowMeta& meta);

    // Builds the archive from the screens in `sourceFolder` and writes it to `destination`,
    // replacing an earlier archive only once the new one is complete; returns `destination`.
    // Throws FileError (folder, manifest or a screen copy), UnsafeNameError (a screen name that
    // leaves the folder) and ExportError.
    static QString exportFlow(const FlowMeta& meta, const QString& sourceFolder, const QString& destination);
};

void decodeValue(const JsonValue& v, const QString& path, FigmaExport::Manifest::Screen& out);
QJsonValue encodeValue(const FigmaExport::Manifest::Screen& s);
void decodeValue(const JsonValue& v, const QString& path, FigmaExport::Manifest& out);
QJsonValue encodeValue(const FigmaExport::Manifest& m);

}  // namespace zembra
