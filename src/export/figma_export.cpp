#include "export/figma_export.h"

#include "models/uuid_text.h"
#include "platform/zip_error.h"
#include "platform/zip_writer.h"
#include "storage/file_error.h"
#include "storage/file_system.h"
#include "storage/flow_store.h"
#include "storage/json_coding.h"
#include "storage/library_paths.h"

#include <QDir>
#include <QFile>

#include <filesystem>

namespace zembra {

void decodeValue(const QJsonValue& v, const QString& path, FigmaExport::Manifest::Screen& out)
{
    const JsonObjectReader r(v, path);
    r.required("file", out.file);
    r.optional("caption", out.caption);
}

QJsonValue encodeValue(const FigmaExport::Manifest::Screen& s)
{
    JsonObjectWriter w;
    w.put("file", s.file);
    w.put("caption", s.caption);
    return w.object();
}

void decodeValue(const QJsonValue& v, const QString& path, FigmaExport::Manifest& out)
{
    const JsonObjectReader r(v, path);
    r.required("version", out.version);
    r.required("id", out.id);
    r.required("title", out.title);
    r.optional("application", out.application);
    r.optional("category", out.category);
    r.required("width", out.width);
    r.required("height", out.height);
    r.required("screens", out.screens);
}

QJsonValue encodeValue(const FigmaExport::Manifest& m)
{
    JsonObjectWriter w;
    w.put("version", m.version);
    w.put("id", m.id);
    w.put("title", m.title);
    w.put("application", m.application);
    w.put("category", m.category);
    w.put("width", m.width);
    w.put("height", m.height);
    w.put("screens", m.screens);
    return w.object();
}

namespace {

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
    if (!FileSystem::exists(from))
        throw FileError(FileError::Kind::notFound, from, QString());
    std::error_code ec;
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
        if (!screen.isClip())
            m.screens.push_back(Manifest::Screen{screen.filename, nonEmpty(screen.name)});
    }
    return m;
}

QString FigmaExport::archiveFileName(const FlowMeta& meta)
{
    QString base = meta.name;
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    return (base.isEmpty() ? QStringLiteral("flow") : base) + QStringLiteral(".figflow.zip");
}

QString FigmaExport::exportFlow(const FlowMeta& meta, const QString& sourceFolder, const QString& destination)
{
    const QString folderName = QStringLiteral("figflow-") + newUuidText();
    const QString folder = QDir::tempPath() + QLatin1Char('/') + folderName;
    FileSystem::createDirectory(folder, true);
    struct RemoveFolder {
        QString path;
        ~RemoveFolder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(fsPath(path), ignored);
        }
    } removeFolder{folder};

    const Manifest m = manifest(meta);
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
