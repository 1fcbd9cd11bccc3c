/*
 * Wraps POSIX calls, std::filesystem and Qt file classes into store operations that each signal
 * failure with a FileError. The FileError names the path and gives the system's reason when there
 * is one.
 */
#include "storage/file_system.h"

#include "storage/file_error.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace zembra {

// For example, notFound with path "/a" and an empty reason gives "No such file or folder “/a”". A
// non-empty reason is appended after a colon.
QString FileError::describe(Kind kind, const QString& path, const QString& reason)
{
    QString what;
    switch (kind) {
    case Kind::notFound: what = QStringLiteral("No such file or folder"); break;
    case Kind::readFailed: what = QStringLiteral("Couldn’t read"); break;
    case Kind::writeFailed: what = QStringLiteral("Couldn’t write"); break;
    case Kind::moveFailed: what = QStringLiteral("Couldn’t move"); break;
    case Kind::removeFailed: what = QStringLiteral("Couldn’t remove"); break;
    case Kind::createFailed: what = QStringLiteral("Couldn’t create"); break;
    case Kind::listFailed: what = QStringLiteral("Couldn’t list"); break;
    case Kind::attributesFailed: what = QStringLiteral("Couldn’t read the attributes of"); break;
    }
    return reason.isEmpty() ? QStringLiteral("%1 “%2”").arg(what, path)
                            : QStringLiteral("%1 “%2”: %3").arg(what, path, reason);
}

namespace FileSystem {
namespace {

fs::path toPath(const QString& p) { return fs::path(p.toStdString()); }
QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

}  // namespace

bool exists(const QString& path)
{
    struct stat st {};
    // lstat doesn't follow symlinks, so a symlink whose target is missing still counts as
    // existing.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isDirectory(const QString& path)
{
    struct stat st {};
    // stat follows symlinks, so a symlink to a folder counts as a folder.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // A failed open is reported as notFound only when the path is truly absent. Failures such
        // as permission errors become readFailed.
        const auto kind = f.error() == QFileDevice::OpenError && !exists(path) ? FileError::Kind::notFound
                                                                               : FileError::Kind::readFailed;
        throw FileError(kind, path, f.errorString());
    }
    // A folder that opens successfully is still refused, rather than returned as empty data.
    if (isDirectory(path))
        throw FileError(FileError::Kind::readFailed, path, QStringLiteral("It is a folder"));
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw FileError(FileError::Kind::readFailed, path, f.errorString());
    return data;
}

void writeFileAtomically(const QString& path, const QByteArray& data)
{
    QSaveFile f(path);
    // Without the direct-write fallback, QSaveFile fails when it can't create its temporary file
    // instead of writing into the target in place.
    f.setDirectWriteFallback(false);
    // A short write also fails. If commit is never reached, QSaveFile discards the temporary file
    // and the target stays as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        throw FileError(FileError::Kind::writeFailed, path, f.errorString());
}

void moveItem(const QString& from, const QString& to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    // RENAME_NOREPLACE makes the move fail with EEXIST when the target exists, instead of
    // overwriting it.
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return;
    const int err = errno;
    if (err != EXDEV)
        throw FileError(FileError::Kind::moveFailed, from, errnoText(err));
    // Another file system: copy whole, then remove the source; a failed copy leaves no partial target.
    // The kernel answers EXDEV before it looks at the target, so an existing one is refused here:
    // the copy would merge into it, and the cleanup of a failed copy would remove it.
    if (exists(to))
        throw FileError(FileError::Kind::moveFailed, from, errnoText(EEXIST));
    std::error_code ec;
    // copy_symlinks copies links as links rather than copying what they point to.
    fs::copy(toPath(from), toPath(to), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(toPath(to), ignored);
        throw FileError(FileError::Kind::moveFailed, from, QString::fromStdString(ec.message()));
    }
    // If the source can't be removed, the copy has already succeeded, so both the source and the
    // target exist when removeFailed is thrown.
    fs::remove_all(toPath(from), ec);
    if (ec)
        throw FileError(FileError::Kind::removeFailed, from, QString::fromStdString(ec.message()));
}

void replaceItem(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw FileError(FileError::Kind::moveFailed, from, errnoText(errno));
}

void removeItem(const QString& path)
{
    std::error_code ec;
    // remove_all reports no error for a missing path, so absence is checked first to report
    // notFound.
    if (!exists(path))
        throw FileError(FileError::Kind::notFound, path, QString());
    fs::remove_all(toPath(path), ec);
    if (ec)
        throw FileError(FileError::Kind::removeFailed, path, QString::fromStdString(ec.message()));
}

void createDirectory(const QString& path, bool intermediates)
{
    if (intermediates) {
        std::error_code ec;
        fs::create_directories(toPath(path), ec);
        // create_directories succeeds on an existing folder. The isDirectory check catches a path
        // that already exists as a file.
        if (ec || !isDirectory(path))
            throw FileError(FileError::Kind::createFailed, path,
                            ec ? QString::fromStdString(ec.message()) : QStringLiteral("Not a folder"));
        return;
    }
    // Without intermediates, an existing folder fails with EEXIST. The mode is reduced by the
    // umask.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        throw FileError(FileError::Kind::createFailed, path, errnoText(errno));
}

QStringList entryNames(const QString& folder)
{
    // QDir returns an empty list for a folder it can't read. Checking first keeps that case from
    // looking like an empty folder.
    if (!isDirectory(folder))
        throw FileError(FileError::Kind::listFailed, folder, QStringLiteral("Not a folder"));
    QDir dir(folder);
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace FileSystem
}  // namespace zembra
