/*
 * Builds zip archives in a hidden temporary file beside the destination, moved into place only
 * after libzip has closed it; it also words ZipError messages. The constructor creates the
 * temporary exclusively. addDirectory, addData, addFile and addFolder register entries, each
 * passed through checkName and stamped with a Unix mode and times. commit runs libzip's close,
 * which is when sources are read and compressed, then hands the file to FileSystem::commitFile. A
 * failure, or destruction before a successful commit, discards the handle and unlinks the
 * temporary file.
 */
#include "platform/zip_writer.h"

#include "models/uuid_text.h"
#include "platform/zip_error.h"
#include "platform/zip_timestamps.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/library_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zembra {

// NULs in the subject are shown as "\0". A non-empty reason follows a colon; otherwise a full stop
// ends the text. tooLarge with "1000" and no reason gives "The archive unpacks to more than 1000
// bytes."
QString ZipError::describe(Kind kind, const QString& shown, const QString& reason)
{
    // Entry names are outside input: a NUL would end the text wherever it is read as C text.
    const QString subject = QString(shown).replace(QChar(u'\0'), QStringLiteral("\\0"));
    QString text;
    switch (kind) {
    case Kind::notAnArchive: text = QStringLiteral("“%1” isn’t a readable zip archive").arg(subject); break;
    case Kind::unsafeEntry:
        text = QStringLiteral("The archive entry “%1” would be written outside its folder").arg(subject);
        break;
    case Kind::tooManyEntries: text = QStringLiteral("The archive has more than %1 entries").arg(subject); break;
    case Kind::tooLarge: text = QStringLiteral("The archive unpacks to more than %1 bytes").arg(subject); break;
    case Kind::inconsistent: text = QStringLiteral("The archive entry “%1” is inconsistent").arg(subject); break;
    case Kind::noSpace: text = QStringLiteral("Not enough free space to unpack the archive in “%1”").arg(subject); break;
    case Kind::readFailed: text = QStringLiteral("Couldn’t read “%1” from the archive").arg(subject); break;
    case Kind::writeFailed: text = QStringLiteral("Couldn’t unpack “%1”").arg(subject); break;
    case Kind::createFailed: text = QStringLiteral("Couldn’t create the archive “%1”").arg(subject); break;
    case Kind::unsupportedName:
        text = QStringLiteral("The name “%1” can’t be stored in a zip archive").arg(subject);
        break;
    case Kind::cancelled: text = QStringLiteral("Stopped before “%1” was complete").arg(subject); break;
    case Kind::nothingToArchive: text = QStringLiteral("There was nothing to put in the archive “%1”").arg(subject); break;
    }
    return reason.isEmpty() ? text + QLatin1Char('.') : text + QStringLiteral(": ") + reason;
}

namespace {

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Formats that are compressed already gain nothing from deflate but cost its time.
bool isCompressedMedia(const QString& entryName)
{
    // Matched on the lowercased name, so "IMG.JPG" counts; matches are stored rather than
    // deflated.
    static const char* const suffixes[] = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".heic", ".heif", ".mov",
                                           ".mp4", ".m4v", ".m4a", ".mp3", ".aac", ".zip", ".gz", ".xz", ".bz2"};
    const QString lower = entryName.toLower();
    return std::any_of(std::begin(suffixes), std::end(suffixes),
                       [&](const char* s) { return lower.endsWith(QLatin1String(s)); });
}

QString join(const QString& prefix, const QString& name)
{
    return prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
}

// The stat describes the entry itself, never what a link points at.
struct DirEntry {
    QByteArray name;
    struct stat st;
};

std::vector<DirEntry> listFolder(const QByteArray& path)
{
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        throw FileError(errno == ENOENT ? FileError::Kind::notFound : FileError::Kind::listFailed,
                        QFile::decodeName(path), errnoText(errno));
    std::vector<DirEntry> entries;
    const int dfd = ::dirfd(dir);
    // readdir returns null both at the end and on error, so errno is cleared first to tell the two
    // apart.
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        DirEntry entry{QByteArray(e->d_name), {}};
        if (::fstatat(dfd, e->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Saved before closedir can change errno.
            const int err = errno;
            ::closedir(dir);
            throw FileError(FileError::Kind::attributesFailed, QFile::decodeName(path + '/' + e->d_name), errnoText(err));
        }
        entries.push_back(std::move(entry));
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0)
        throw FileError(FileError::Kind::listFailed, QFile::decodeName(path), errnoText(err));
    // A stable order makes archives of the same folder comparable.
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

// Names are stored flagged as UTF-8, so bytes that don't decode are refused rather than replaced.
QString entryComponent(const QByteArray& raw, const QByteArray& parentPath)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = utf8.decode(raw);
    if (utf8.hasError())
        throw ZipError(ZipError::Kind::unsupportedName, QFile::decodeName(parentPath + '/' + raw),
                       QStringLiteral("not UTF-8"));
    return name;
}

}  // namespace

ZipWriter::ZipWriter(QString destination) : destination_(std::move(destination))
{
    const QFileInfo info(destination_);
    // Short enough for NAME_MAX whatever the destination's name, libzip's own suffix included.
    tempPath_ = info.absolutePath() + QStringLiteral("/.") + info.fileName().left(40) + QLatin1Char('.') +
                newUuidText().left(8) + QStringLiteral(".part");
    int err = 0;
    // ZIP_EXCL refuses to reuse an existing file of that name.
    archive_ = zip_open(QFile::encodeName(tempPath_).constData(), ZIP_CREATE | ZIP_EXCL, &err);
    if (!archive_) {
        zip_error_t error;
        zip_error_init_with_code(&error, err);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw ZipError(ZipError::Kind::createFailed, destination_, reason);
    }
}

ZipWriter::~ZipWriter()
{
    discard();
}

// Can run more than once: the handle is nulled, and after a successful commit tempPath_ is empty,
// so the committed file is left alone.
void ZipWriter::discard()
{
    if (archive_) {
        zip_discard(archive_);
        archive_ = nullptr;
    }
    if (!tempPath_.isEmpty())
        ::unlink(QFile::encodeName(tempPath_).constData());
}

timespec ZipWriter::now()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

// Also refuses every add once the archive has been closed or discarded.
void ZipWriter::checkName(const QString& entryName) const
{
    // What we write must unpack again through our own extractor.
    if (!LibraryPaths::isSafeRelativePath(entryName))
        throw ZipError(ZipError::Kind::unsupportedName, entryName);
    if (!archive_)
        throw ZipError(ZipError::Kind::createFailed, destination_, QStringLiteral("already written"));
}

void ZipWriter::stampEntry(qint64 index, const timespec& mtime, unsigned mode)
{
    // The Unix mode goes in the high 16 bits, with the DOS directory bit 0x10 set for folders.
    const zip_uint32_t attributes = (zip_uint32_t(mode) & 0xFFFFu) << 16 | (S_ISDIR(mode) ? 0x10u : 0u);
    if (zip_file_set_external_attributes(archive_, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, attributes) != 0 ||
        !ZipTimestamps::stamp(archive_, zip_uint64_t(index), mtime))
        throw ZipError(ZipError::Kind::createFailed, destination_, QString::fromUtf8(zip_strerror(archive_)));
}

void ZipWriter::addDirectory(const QString& entryName, const timespec& mtime)
{
    checkName(entryName);
    const zip_int64_t index = zip_dir_add(archive_, entryName.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
    if (index < 0)
        throw ZipError(ZipError::Kind::createFailed, destination_,
                       entryName + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(archive_)));
    stampEntry(index, mtime, S_IFDIR | 0755);
}

void ZipWriter::addData(const QByteArray& data, const QString& entryName, const timespec& mtime)
{
    checkName(entryName);
    // The source doesn't copy the bytes and libzip reads them only at close, so they are kept in
    // buffers_ until commit clears it.
    buffers_.push_back(data);
    const QByteArray& kept = buffers_.back();
    zip_error_t error;
    zip_error_init(&error);
    addSource(zip_source_buffer_create(kept.constData(), zip_uint64_t(kept.size()), 0, &error), error, entryName,
              mtime, S_IFREG | 0644);
}

// stat follows links. Mode and time are taken now, but the contents are read only at commit, to
// the end of the file as it is then.
void ZipWriter::addFile(const QString& sourcePath, const QString& entryName)
{
    checkName(entryName);
    const QByteArray path = QFile::encodeName(sourcePath);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        throw FileError(errno == ENOENT ? FileError::Kind::notFound : FileError::Kind::attributesFailed, sourcePath,
                        errnoText(errno));
    if (!S_ISREG(st.st_mode))
        throw FileError(FileError::Kind::readFailed, sourcePath, QStringLiteral("Not a regular file"));
    zip_error_t error;
    zip_error_init(&error);
    addSource(zip_source_file_create(path.constData(), 0, -1, &error), error, entryName, st.st_mtim, st.st_mode);
}

// Finishes `error` on both paths. If zip_file_add fails the source is freed here; once added, it
// belongs to the archive.
void ZipWriter::addSource(zip_source_t* source, zip_error_t& error, const QString& entryName, const timespec& mtime,
                          unsigned mode)
{
    const QString reason = source ? QString() : QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    if (!source)
        throw ZipError(ZipError::Kind::createFailed, destination_, entryName + QStringLiteral(": ") + reason);
    const zip_int64_t index = zip_file_add(archive_, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw ZipError(ZipError::Kind::createFailed, destination_,
                       entryName + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(archive_)));
    }
    zip_set_file_compression(archive_, zip_uint64_t(index), isCompressedMedia(entryName) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    stampEntry(index, mtime, mode);
}

// The root is stat'ed through links, but children are listed without following them, so symlinked
// children are left out. With an empty prefix, the contents go at the archive's top without a
// folder entry.
void ZipWriter::addFolder(const QString& folder, const QString& entryPrefix)
{
    const QByteArray root = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(root.constData(), &st) != 0)
        throw FileError(errno == ENOENT ? FileError::Kind::notFound : FileError::Kind::attributesFailed, folder,
                        errnoText(errno));
    if (!S_ISDIR(st.st_mode))
        throw FileError(FileError::Kind::listFailed, folder, QStringLiteral("Not a folder"));
    if (!entryPrefix.isEmpty())
        addDirectory(entryPrefix, st.st_mtim);

    // Depth first, without recursion limits on deep trees.
    std::vector<std::pair<QByteArray, QString>> pending{{root, entryPrefix}};
    while (!pending.empty()) {
        auto [path, prefix] = std::move(pending.back());
        pending.pop_back();
        for (const DirEntry& e : listFolder(path)) {
            const QByteArray childPath = path + '/' + e.name;
            const QString childEntry = join(prefix, entryComponent(e.name, path));
            if (S_ISDIR(e.st.st_mode)) {
                addDirectory(childEntry, e.st.st_mtim);
                pending.emplace_back(childPath, childEntry);
            } else if (S_ISREG(e.st.st_mode)) {
                addFile(QFile::decodeName(childPath), childEntry);
            }
            // Symlinks, sockets, devices and pipes stay out.
        }
    }
}

void ZipWriter::commit()
{
    if (!archive_)
        throw ZipError(ZipError::Kind::createFailed, destination_, QStringLiteral("already written"));
    if (zip_get_num_entries(archive_, 0) <= 0)
        throw ZipError(ZipError::Kind::nothingToArchive, destination_);
    // The state is the member itself, which the writer keeps alive through zip_close.
    if (cancelled_) {
        // libzip asks between the blocks it copies, so a stop comes quickly even in a large file.
        zip_register_cancel_callback_with_state(
            archive_, [](zip_t*, void* check) { return (*static_cast<std::function<bool()>*>(check))() ? 1 : 0; },
            nullptr, &cancelled_);
    }
    if (zip_close(archive_) != 0) {
        // Both values are read before discard releases the handle.
        const bool stopped = zip_error_code_zip(zip_get_error(archive_)) == ZIP_ER_CANCELLED;
        const QString reason = QString::fromUtf8(zip_strerror(archive_));
        discard();
        if (stopped)
            throw ZipError(ZipError::Kind::cancelled, destination_);
        throw ZipError(ZipError::Kind::createFailed, destination_, reason);
    }
    // A successful close has freed the handle; the buffers are no longer read.
    archive_ = nullptr;
    buffers_.clear();

    try {
        FileSystem::commitFile(tempPath_, destination_);
    } catch (...) {
        discard();
        throw;
    }
    // Leaves the destructor nothing to unlink.
    tempPath_.clear();
}

void ZipWriter::zipFolder(const QString& folder, const QString& destination, const QString& rootEntry)
{
    // If adding or committing throws, the writer's destructor discards the temporary file.
    ZipWriter writer(destination);
    writer.addFolder(folder, rootEntry);
    writer.commit();
}

}  // namespace zembra
