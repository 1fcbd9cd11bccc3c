#include "export/app_archive.h"

#include "library/library_grouping.h"

#include "models/uuid_text.h"
#include "platform/zip_entry_reader.h"
#include "platform/zip_error.h"
#include "platform/zip_writer.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "json/json_coding.h"
#include "platform/library_paths.h"
#include "storage/listed_flow_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace zembra {

const QString AppArchive::rootFolderName = QStringLiteral("TressenvaleExport");
const QString AppArchive::manifestFileName = QStringLiteral("tressenvale-export.json");

QString AppArchive::ArchiveError::fixedText(Kind kind)
{
    switch (kind) {
    case Kind::zipFailed: return QStringLiteral("The archive couldn’t be created.");
    case Kind::unzipFailed: return QStringLiteral("The file couldn’t be unzipped.");
    case Kind::notAnExport: return QStringLiteral("This zip isn’t a Tressenvale application export.");
    }
    return QString();
}

namespace {

template <class F, class M>
void manifestFields(F& field, M& m)
{
    field("version", m.version);
    field("application", m.application);
    field("flows", m.flows);
}

}  // namespace

void decodeValue(const JsonValue& v, const QString& path, AppArchive::Manifest& out)
{
    readFields(v, path, [&](auto& f) { manifestFields(f, out); });
}

QJsonValue encodeValue(const AppArchive::Manifest& m)
{
    return writeFields([&](auto& f) { manifestFields(f, m); });
}

namespace {

void removeQuietly(const QString& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
}

}  // namespace

LibraryIndex AppArchive::indexForExport(const FlowStore& store)
{
    try {
        return store.loadIndexSnapshotForMutation().index;
    } catch (const AppError& e) {
        throw ArchiveError(ArchiveError::Kind::zipFailed, e.text());
    }
}

void AppArchive::exportApp(const QString& application, const FlowStore& store, const LibraryIndex& index,
                           const QString& destination, const std::function<bool()>& cancelled)
{
    std::vector<FlowFolder> flows;
    Manifest manifest;
    manifest.application = application;
    for (const FlowSummary& summary : index.flows) {
        if (summary.application.value_or(LibraryGrouping::sansApplication()) != application)
            continue;
        const QString path = store.folderPath(summary.folderName);
        // Only what the record lists goes: a file no record names is no part of the flow. A
        // flow whose record can't be read goes as an empty folder, which no import takes in.
        std::vector<QString> files;
        const std::optional<FlowMeta> meta = store.readMetaIfReadable(summary.folderName);
        for (const QString& file : meta ? ListedFlowFiles::inFolder(store, summary.folderName, *meta) : std::set<QString>{}) {
            const QFileInfo info(path + QLatin1Char('/') + file);
            if (info.isFile() && !info.isSymLink())
                files.push_back(file);
        }
        flows.push_back(FlowFolder{summary.folderName, path, std::move(files)});
        manifest.flows.push_back(summary.folderName);
    }
    // PNG and video data hardly shrink in a zip: the archive needs about what the flows hold.
    qint64 bytes = 0;
    for (const FlowFolder& flow : flows) {
        for (const QString& file : flow.files)
            bytes += QFileInfo(flow.path + QLatin1Char('/') + file).size();
    }
    FileSystem::requireFreeSpace(QFileInfo(destination).absolutePath(), bytes);
    zip(FlowStore::encoder().encode(manifest), flows, destination, cancelled);
}

namespace {

timespec folderTime(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw FileError(errno == ENOENT ? FileError::Kind::notFound : FileError::Kind::attributesFailed, path,
                        QString::fromLocal8Bit(std::strerror(errno)));
    return st.st_mtim;
}

}  // namespace

// The flows' files go into the archive straight from the library, under the names a staged
// copy would have: same archive, without copying every file first.
void AppArchive::zip(const QByteArray& manifest, const std::vector<FlowFolder>& flows, const QString& destination,
                     const std::function<bool()>& cancelled)
{
    try {
        ZipWriter writer(destination);
        writer.setCancelCheck(cancelled);
        const timespec now = ZipWriter::now();
        writer.addDirectory(rootFolderName, now);
        writer.addData(manifest, rootFolderName + QLatin1Char('/') + manifestFileName, now);
        QSet<QString> folders;
        for (const FlowFolder& flow : flows) {
            const QStringList parts = flow.folderName.split(QLatin1Char('/'));
            QString entry = rootFolderName;
            for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
                entry += QLatin1Char('/') + parts[i];
                if (!folders.contains(entry)) {
                    writer.addDirectory(entry, now);
                    folders.insert(entry);
                }
            }
            const QString flowEntry = rootFolderName + QLatin1Char('/') + flow.folderName;
            writer.addDirectory(flowEntry, folderTime(flow.path));
            const std::set<QString> files(flow.files.begin(), flow.files.end());
            for (const QString& folder : ListedFlowFiles::foldersOf(files))
                writer.addDirectory(flowEntry + QLatin1Char('/') + folder,
                                    folderTime(flow.path + QLatin1Char('/') + folder));
            for (const QString& file : flow.files)
                writer.addFile(flow.path + QLatin1Char('/') + file, flowEntry + QLatin1Char('/') + file);
        }
        writer.commit();
    } catch (const ZipError& e) {
        throw ArchiveError(ArchiveError::Kind::zipFailed, e.text());
    }
}

AppArchive::Extracted AppArchive::extract(const QString& archive)
{
    return extract(archive, ZipExtractor::Limits{});
}

namespace {

// Far beyond what names a library's flows: a bigger manifest is no export of ours.
constexpr qint64 maxManifestBytes = qint64(16) << 20;

struct ManifestEntry {
    QString payload;  // the manifest's folder in the archive, empty at its top
    AppArchive::Manifest manifest;
};

// The manifest, read from the archive itself before anything is unpacked: at the top, or in
// the first folder one level down that holds one.
ManifestEntry readManifest(const QString& archive)
{
    using ArchiveError = AppArchive::ArchiveError;
    QStringList names;
    try {
        names = ZipEntryReader::names(archive);
    } catch (const ZipError& e) {
        throw ArchiveError(ArchiveError::Kind::unzipFailed, e.text());
    }
    const QString& manifestName = AppArchive::manifestFileName;
    std::optional<QString> payload;
    if (names.contains(manifestName)) {
        payload = QString();
    } else {
        for (const QString& name : names) {
            const qsizetype slash = name.indexOf(QLatin1Char('/'));
            if (slash > 0 && name.mid(slash + 1) == manifestName) {
                payload = name.left(slash);
                break;
            }
        }
    }
    if (!payload)
        throw ArchiveError(ArchiveError::Kind::notAnExport, QStringLiteral("no manifest"));
    const QString entry = payload->isEmpty() ? manifestName : *payload + QLatin1Char('/') + manifestName;
    QByteArray data;
    try {
        data = ZipEntryReader::read(archive, entry, maxManifestBytes);
    } catch (const ZipError& e) {
        throw ArchiveError(e.kind() == ZipError::Kind::tooLarge ? ArchiveError::Kind::notAnExport
                                                                : ArchiveError::Kind::unzipFailed,
                           e.text());
    }
    try {
        return ManifestEntry{*payload, decodeJson<AppArchive::Manifest>(data)};
    } catch (const AppError& e) {
        throw ArchiveError(ArchiveError::Kind::notAnExport, e.text());
    }
}

// The entries worth unpacking: the manifest, and in each flow folder it names the files its
// record (read from the archive) lists. A flow whose record can't be read brings nothing.
QSet<QString> wantedEntries(const QString& archive, const ManifestEntry& found)
{
    const auto inPayload = [&](const QString& name) {
        return found.payload.isEmpty() ? name : found.payload + QLatin1Char('/') + name;
    };
    std::set<QString> files{inPayload(AppArchive::manifestFileName)};
    for (const QString& flow : found.manifest.flows) {
        if (!LibraryPaths::isSafeRelativePath(flow))
            continue;
        const QString folder = inPayload(flow);
        // The record itself comes along even when it can't be read, for the import to judge.
        files.insert(folder + QStringLiteral("/meta.json"));
        FlowMeta meta;
        try {
            meta = decodeJson<FlowMeta>(ZipEntryReader::read(archive, folder + QStringLiteral("/meta.json"),
                                                             maxManifestBytes));
        } catch (const AppError&) {
            continue;
        }
        for (const QString& file : ListedFlowFiles::of(meta))
            files.insert(folder + QLatin1Char('/') + file);
    }
    QSet<QString> wanted(files.begin(), files.end());
    for (const QString& folder : ListedFlowFiles::foldersOf(files))
        wanted.insert(folder);
    return wanted;
}

}  // namespace

AppArchive::Extracted AppArchive::extract(const QString& archive, const ZipExtractor::Limits& limits)
{
    ManifestEntry found = readManifest(archive);
    ZipExtractor::Limits only = limits;
    only.wanted = [wanted = wantedEntries(archive, found)](const QString& name) { return wanted.contains(name); };
    const QString tempDir = QDir::tempPath() + QStringLiteral("/tressenvale-import-") + newUuidText();
    FileSystem::createDirectory(tempDir, true);

    try {
        ZipExtractor::extract(archive, tempDir, only);
    } catch (const ZipError& e) {
        removeQuietly(tempDir);
        // A refusal for space says so.
        if (e.kind() == ZipError::Kind::noSpace)
            throw;
        throw ArchiveError(ArchiveError::Kind::unzipFailed, e.text());
    }
    const QString payloadDir = found.payload.isEmpty() ? tempDir : tempDir + QLatin1Char('/') + found.payload;
    // The manifest that was read is the one that was unpacked: a link in its place is left out.
    const QString manifestPath = payloadDir + QLatin1Char('/') + manifestFileName;
    if (!FileSystem::exists(manifestPath) || FileSystem::isDirectory(manifestPath)) {
        removeQuietly(tempDir);
        throw ArchiveError(ArchiveError::Kind::notAnExport, QStringLiteral("no manifest"));
    }
    return Extracted{tempDir, payloadDir, std::move(found.manifest)};
}

QString AppArchive::Extracted::flowFolder(const QString& entry) const
{
    return LibraryPaths::resolveFolder(payloadDir, entry);
}

FlowMeta AppArchive::Extracted::readMeta(const QString& entry) const
{
    const QString path = LibraryPaths::resolveFile(flowFolder(entry), QStringLiteral("meta.json"));
    return decodeJson<FlowMeta>(FileSystem::readFile(path));
}

void AppArchive::Extracted::cleanup() const
{
    if (!tempDir.isEmpty())
        removeQuietly(tempDir);
}

}  // namespace zembra
