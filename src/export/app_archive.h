#pragma once

#include "json/json_value.h"
#include "models/app_error.h"
#include "models/flow_meta.h"
#include "models/library_index.h"
#include "platform/zip_extractor.h"
#include "storage/flow_store.h"

#include <QString>
#include <functional>
#include <vector>

namespace zembra {

// All flows of one application as a zip archive: a single top-level folder
// "TressenvaleExport" holding the manifest and a copy of each flow folder at its
// library-relative path. This is the file work only; the library decides what to import.
class AppArchive {
public:
    static const QString rootFolderName;    // "TressenvaleExport"
    static const QString manifestFileName;  // "tressenvale-export.json"

    struct Manifest {
        qint64 version = 1;
        QString application;
        std::vector<QString> flows;  // folder names relative to the library root, in index order

        bool operator==(const Manifest&) const = default;
    };

    class ArchiveError : public AppError {
    public:
        enum class Kind { zipFailed, unzipFailed, notAnExport };

        explicit ArchiveError(Kind kind, QString detail = QString())
            : AppError(fixedText(kind)), kind_(kind), detail_(std::move(detail)) {}

        Kind kind() const noexcept { return kind_; }
        // The underlying reason, for logs; the user sees only the fixed text.
        const QString& detail() const noexcept { return detail_; }
        static QString fixedText(Kind kind);

    private:
        Kind kind_;
        QString detail_;
    };

    // An unpacked archive waiting to be imported. It owns tempDir until cleanup().
    struct Extracted {
        QString tempDir;     // "tressenvale-import-<UUID>" in the temporary directory
        QString payloadDir;  // the folder holding the manifest; flow names are relative to it
        Manifest manifest;

        // <payloadDir>/<entry> for a manifest flow; throws UnsafeNameError for an entry that is
        // absolute, has a "." or ".." component or otherwise leaves the payload folder.
        QString flowFolder(const QString& entry) const;
        // The flow record of a manifest entry; throws UnsafeNameError, FileError or JsonError.
        FlowMeta readMeta(const QString& entry) const;
        // Removes tempDir with everything in it; a failure is dropped.
        void cleanup() const;
    };

    // index.json of the store for an export: a missing file is an empty library, but one that
    // can't be read or decoded throws zipFailed instead of yielding an empty archive.
    static LibraryIndex indexForExport(const FlowStore& store);

    // Writes the archive of every flow of `application` ("Sans application": the flows without
    // one) to `destination`, replacing an existing file only once the new archive is complete.
    // Of each flow folder only the files its record lists go (ListedFlowFiles).
    // Throws FileError / UnsafeNameError for a flow folder that is missing or unsafe, and zipFailed.
    // `cancelled` is asked while the archive is written: true stops it, leaving no partial file.
    static void exportApp(const QString& application, const FlowStore& store, const LibraryIndex& index,
                          const QString& destination, const std::function<bool()>& cancelled = {});

    // Unpacks into a new extraction folder and reads the manifest, at the top or one folder
    // down. Only the flow folders the manifest names are unpacked, and of each only the files
    // its record lists (ListedFlowFiles); nothing else is written or counted. Throws FileError
    // when the folder can't be made, ZipError (noSpace) when what is wanted doesn't fit,
    // unzipFailed (also for hostile archives) and notAnExport; on those the folder is removed.
    static Extracted extract(const QString& archive, const ZipExtractor::Limits& limits);
    static Extracted extract(const QString& archive);

private:
    struct FlowFolder {
        QString folderName;
        QString path;
        std::vector<QString> files;  // relative to `path`: what its record lists, and is there
    };
    static void zip(const QByteArray& manifest, const std::vector<FlowFolder>& flows, const QString& destination,
                    const std::function<bool()>& cancelled);
};

void decodeValue(const JsonValue& v, const QString& path, AppArchive::Manifest& out);
QJsonValue encodeValue(const AppArchive::Manifest& m);

}  // namespace zembra
