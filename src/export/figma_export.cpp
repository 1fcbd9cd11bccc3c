/*
 * Builds a zip of one flow's screens for design-tool import. manifest() turns a FlowMeta into a
 * manifest: clips are dropped, and an empty caption or category becomes absent. exportFlow checks
 * free space, then copies the manifest and the listed screens into a new temporary folder. It zips
 * that folder to the destination, and the temporary folder is removed on every exit.
 * archiveFileName derives the zip's default file name from the flow's name.
 */
#include "export/figma_export.h"

#include "models/uuid_text.h"
#include "platform/zip_error.h"
#include "platform/zip_writer.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "storage/flow_store.h"
#include "json/json_coding.h"
#include "platform/library_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace zembra {

namespace {

// One field list serves both decoding and encoding, so the JSON keys of a screen are the same in
// both directions.
template <class F, class S>
void screenFields(F& field, S& s)
{
    field("file", s.file);
    field("caption", s.caption);
}

template <class F, class M>
void manifestFields(F& field, M& m)
{
    field("version", m.version);
    field("id", m.id);
    field("title", m.title);
    field("application", m.application);
    field("category", m.category);
    field("width", m.width);
    field("height", m.height);
    field("screens", m.screens);
}

}  // namespace

void decodeValue(const JsonValue& v, const QString& path, FigmaExport::Manifest::Screen& out)
{
    readFields(v, path, [&](auto& f) { screenFields(f, out); });
}

QJsonValue encodeValue(const FigmaExport::Manifest::Screen& s)
{
    return writeFields([&](auto& f) { screenFields(f, s); });
}

void decodeValue(const JsonValue& v, const QString& path, FigmaExport::Manifest& out)
{
    readFields(v, path, [&](auto& f) { manifestFields(f, out); });
}

QJsonValue encodeValue(const FigmaExport::Manifest& m)
{
    return writeFields([&](auto& f) { manifestFields(f, m); });
}

namespace {

// An empty string counts the same as no value, so the manifest never carries an empty caption or
// category.
std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

void copyFile(const QString& from, const QString& to)
{
    // A missing source is reported as notFound, rather than as a failed write of the target.
    if (!FileSystem::exists(from))
        throw FileError(FileError::Kind::notFound, from, QString());
    std::error_code ec;
    // copy_options::none makes an existing target an error. A failure can show up either as a
    // false result or as a set error code, so both are checked.
    if (!std::filesystem::copy_file(fsPath(from), fsPath(to), std::filesystem::copy_options::none, ec) || ec)
        throw FileError(FileError::Kind::writeFailed, to, QString::fromStdString(ec.message()));
}

}  // namespace

FigmaExport::Manifest FigmaExport::manifest(const FlowMeta& meta)
{
    Manifest m;
    m.id = meta.id;
    m.title = meta.name;
    m.application = meta.application;
    m.category = nonEmpty(meta.categoryL1);
    m.width = meta.width;
    m.height = meta.height;
    for (const ScreenRef& screen : meta.screens) {
        // Screens for which isClip() is true get no manifest entry, and so they are neither copied
        // nor zipped.
        if (!screen.isClip())
            m.screens.push_back(Manifest::Screen{screen.filename, nonEmpty(screen.name)});
    }
    return m;
}

QString FigmaExport::archiveFileName(const FlowMeta& meta)
{
    QString base = meta.name;
    // A slash would split the name into folders. For example, "Login/Signup" gives
    // "Login-Signup.figflow.zip", and an empty name gives "flow.figflow.zip".
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    return (base.isEmpty() ? QStringLiteral("flow") : base) + QStringLiteral(".figflow.zip");
}

QString FigmaExport::exportFlow(const FlowMeta& meta, const QString& sourceFolder, const QString& destination)
{
    const Manifest m = manifest(meta);
    // The screens are staged in the temporary folder, then zipped beside the destination.
    qint64 bytes = 0;
    for (const Manifest::Screen& screen : m.screens)
        bytes += QFileInfo(LibraryPaths::resolveFile(sourceFolder, screen.file)).size();
    // The screens exist twice for a while, once as staged copies and once inside the archive, so
    // both volumes must have room for them.
    FileSystem::requireFreeSpace(QDir::tempPath(), bytes);
    FileSystem::requireFreeSpace(QFileInfo(destination).absolutePath(), bytes);

    const QString folderName = QStringLiteral("figflow-") + newUuidText();
    const QString folder = QDir::tempPath() + QLatin1Char('/') + folderName;
    FileSystem::createDirectory(folder, true);
    // The destructor runs on a normal return and on any throw, including a throw from the zip
    // step. It ignores errors from the removal.
    struct RemoveFolder {
        QString path;
        ~RemoveFolder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(fsPath(path), ignored);
        }
    } removeFolder{folder};

    FileSystem::writeFileAtomically(folder + QStringLiteral("/flow.json"), FlowStore::encoder().encode(m));
    for (const Manifest::Screen& screen : m.screens) {
        // Screen names come from meta.json: neither may leave its folder.
        copyFile(LibraryPaths::resolveFile(sourceFolder, screen.file), LibraryPaths::resolveFile(folder, screen.file));
    }
    try {
        ZipWriter::zipFolder(folder, destination, folderName);
    } catch (const ZipError& e) {
        throw ExportError(ExportError::Kind::zipFailed, e.text());
    }
    return destination;
}

}  // namespace zembra
