/*
 * Implements the file layer's disk operations over POSIX calls and turns each failure into a
 * FileError carrying the path and the system's reason. Each call that changes the disk is wrapped
 * by step, which asks FileSteps first, so a test hook can skip the call or fail it with an errno
 * of its choosing. Writes end in writeThrough or finish: a uniquely named hidden temporary beside
 * the target is filled, fsynced and closed, then renamed over the target, and the folder is
 * fsynced so the rename lasts. Moves try a no-replace rename and fall back to copyTree plus
 * removeItem across file systems.
 */
#include "platform/file_system.h"

#include "models/uuid_text.h"
#include "platform/file_error.h"
#include "platform/file_steps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zembra {

// Builds the verb phrase, the quoted path and, when given, the reason; e.g. writeFailed on /a/b
// with Read-only file system gives Couldn’t write “/a/b”: Read-only file system.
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
    case Kind::noSpace: what = QStringLiteral("Not enough free space to write"); break;
    }
    return reason.isEmpty() ? QStringLiteral("%1 “%2”").arg(what, path)
                            : QStringLiteral("%1 “%2”: %3").arg(what, path, reason);
}

namespace FileSystem {
namespace {

using FileSteps::Step;

// A temporary name is this prefix, a UUID text and the suffix; the leading dot hides it, and
// isTemporaryName accepts only names whose middle is 36 characters long.
const QString temporaryPrefix = QStringLiteral(".zembra-");
const QString temporarySuffix = QStringLiteral(".tmp");

// encodeName gives the path's file-system encoding, so std::filesystem sees the same bytes the
// POSIX calls get.
fs::path toPath(const QString& p) { return fs::path(QFile::encodeName(p).toStdString()); }
// strerror's text is in the locale's encoding, hence fromLocal8Bit.
QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Runs one step: the hook may fail it with an errno of its choosing before it starts.
// Returns 0 on success, else the errno.
template <class Op>
int step(Step s, const QString& path, Op op)
{
    // A skip answer reports success without running op; any other nonzero answer is returned as
    // the errno, again without running op.
    const int injected = FileSteps::before(s, path);
    if (injected == FileSteps::skip)
        return 0;
    if (injected)
        return injected;
    // op must leave errno set when it returns false; that is why the write lambdas copy their
    // error into errno before failing.
    return op() ? 0 : errno;
}

// Owns one descriptor, with -1 meaning none, and closes it on destruction; copying is deleted so
// two owners never close the same number.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports what close(2) said: a deferred write error shows up here.
    int close(const QString& path)
    {
        // Forgets the number before closing, so the destructor never closes it a second time; on
        // Linux close releases the number even when it reports an error, and it may already belong
        // to another file.
        const int fd = fd_;
        fd_ = -1;
        return step(Step::close, path, [&] { return ::close(fd) == 0; });
    }

private:
    int fd_;
};

int writeAll(int fd, const char* data, qint64 size)
{
    // Loops because write may take fewer bytes than asked, e.g. 100000 bytes with 65536 taken
    // leaves 34464. EINTR retries, and a zero-byte write counts as ENOSPC so the loop cannot spin.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        data += n;
        size -= n;
    }
    return 0;
}

// Used on failure paths; its own failure is ignored so the caller sees the original error.
void removeQuietly(const QString& path)
{
    ::unlink(QFile::encodeName(path).constData());
}

// Sync, rename over the target, sync the folder: the common end of every honest write.
void finish(const QString& temporary, const QString& target)
{
    // Removes the temporary and throws writeFailed whatever the errno, unlike writeThrough, which
    // maps ENOSPC and EDQUOT to noSpace.
    const auto fail = [&](int err) {
        removeQuietly(temporary);
        throw FileError(FileError::Kind::writeFailed, target, errnoText(err));
    };
    {
        // The temporary is reopened read-only only to fsync it; leaving the scope closes it before
        // the rename.
        FileDescriptor fd(::open(QFile::encodeName(temporary).constData(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0)
            fail(errno);
        if (const int err = step(Step::sync, temporary, [&] { return ::fsync(fd.get()) == 0; }))
            fail(err);
    }
    if (const int err = step(Step::rename, target, [&] {
            return ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0;
        }))
        fail(err);
    // Runs after the rename, so a throw here leaves the target already holding the new bytes and
    // no temporary left behind.
    syncFolder(QFileInfo(target).path());
}

// Creates the temporary beside `target`, fills it through `fill` and finishes it.
template <class Fill>
void writeThrough(const QString& target, Fill fill)
{
    // The temporary shares the target's folder, so the rename stays on one file system and
    // replaces the target in a single step.
    const QString temporary = temporaryPath(QFileInfo(target).path());
    const auto fail = [&](int err) {
        removeQuietly(temporary);
        throw FileError(err == ENOSPC || err == EDQUOT ? FileError::Kind::noSpace : FileError::Kind::writeFailed,
                        target, errnoText(err));
    };
    // A failed create throws directly instead of through fail: with O_EXCL nothing of ours was
    // made, and an existing file of that name must not be removed.
    int fd = -1;
    if (const int err = step(Step::create, temporary, [&] {
            fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            return fd >= 0;
        }))
        throw FileError(err == ENOSPC || err == EDQUOT ? FileError::Kind::noSpace : FileError::Kind::writeFailed,
                        target, errnoText(err));
    FileDescriptor file(fd);
    // fill writes through the descriptor and returns 0 or an errno; nonzero removes the temporary
    // and leaves the target untouched.
    if (const int err = fill(file.get(), temporary))
        fail(err);
    if (const int err = step(Step::sync, temporary, [&] { return ::fsync(file.get()) == 0; }))
        fail(err);
    // Closing is a checked step because some file systems report delayed write errors only at
    // close.
    if (const int err = file.close(temporary))
        fail(err);
    if (const int err = step(Step::rename, target, [&] {
            return ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0;
        }))
        fail(err);
    syncFolder(QFileInfo(target).path());
}

// Uses lstat so a link is copied as a link rather than followed. Folders recurse over entryNames,
// hidden entries included, and anything else goes through copyFile's temporary-and-rename path.
void copyTree(const QString& from, const QString& to)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(from).constData(), &st) != 0)
        throw FileError(FileError::Kind::readFailed, from, errnoText(errno));
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        fs::copy_symlink(toPath(from), toPath(to), ec);
        if (ec)
            throw FileError(FileError::Kind::writeFailed, to, QString::fromStdString(ec.message()));
    } else if (S_ISDIR(st.st_mode)) {
        // Without intermediates, so an existing folder at `to` fails with EEXIST instead of being
        // merged into.
        createDirectory(to, false);
        for (const QString& name : entryNames(from))
            copyTree(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
    } else {
        copyFile(from, to);
    }
}

}  // namespace

// Uses lstat, so a dangling link counts as existing; isDirectory uses stat and follows links.
bool exists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isDirectory(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // Gives notFound only when nothing at all is at the path; a file that is present but
        // unreadable, e.g. for lack of permission, is readFailed.
        const auto kind = f.error() == QFileDevice::OpenError && !exists(path) ? FileError::Kind::notFound
                                                                               : FileError::Kind::readFailed;
        throw FileError(kind, path, f.errorString());
    }
    // Rejects a folder with its own reason instead of whatever reading it would report.
    if (isDirectory(path))
        throw FileError(FileError::Kind::readFailed, path, QStringLiteral("It is a folder"));
    QByteArray data = f.readAll();
    // readAll returns what it got even on error; only the error flag tells a partial read from a
    // whole one.
    if (f.error() != QFileDevice::NoError)
        throw FileError(FileError::Kind::readFailed, path, f.errorString());
    return data;
}

void writeFileAtomically(const QString& path, const QByteArray& data)
{
    // The lambda moves writeAll's result into errno because step turns a false answer into
    // whatever errno holds.
    writeThrough(path, [&](int fd, const QString& temporary) {
        return step(Step::write, temporary, [&] {
            const int err = writeAll(fd, data.constData(), data.size());
            errno = err;
            return err == 0;
        });
    });
}

void commitFile(const QString& temporary, const QString& target)
{
    // finish removes the temporary on any failed sync or rename, even though something else wrote
    // it.
    finish(temporary, target);
}

void syncFile(const QString& path)
{
    // Read-only is enough: fsync needs a descriptor, not write access.
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw FileError(FileError::Kind::writeFailed, path, errnoText(errno));
    if (const int err = step(Step::sync, path, [&] { return ::fsync(fd.get()) == 0; }))
        throw FileError(err == ENOSPC || err == EDQUOT ? FileError::Kind::noSpace : FileError::Kind::writeFailed, path,
                        errnoText(err));
}

void copyFile(const QString& from, const QString& to)
{
    copyFile(from, to, [](qint64) { return true; });
}

void copyFile(const QString& from, const QString& to, const std::function<bool(qint64 bytes)>& chunk)
{
    // The source is opened before any temporary exists, so a missing source throws notFound and
    // leaves nothing behind.
    FileDescriptor source(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0)
        throw FileError(errno == ENOENT ? FileError::Kind::notFound : FileError::Kind::readFailed, from,
                        errnoText(errno));
    writeThrough(to, [&](int fd, const QString& temporary) {
        return step(Step::write, temporary, [&] {
            // 64 KiB buffer; e.g. a 150000-byte file is copied as 65536, 65536 and 18928 bytes,
            // and chunk is told each piece.
            char buffer[1 << 16];
            for (;;) {
                const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return false;
                if (n == 0)
                    return true;
                if (const int err = writeAll(fd, buffer, n)) {
                    errno = err;
                    return false;
                }
                // chunk is told after the piece is written. A false answer fails the step with
                // ECANCELED, so writeThrough removes the temporary and throws with that errno's
                // text as the reason.
                if (!chunk(n)) {
                    errno = ECANCELED;
                    return false;
                }
            }
        });
    });
}

void copyItem(const QString& from, const QString& to)
{
    // Checked first so copyTree never copies into or over an existing item.
    if (exists(to))
        throw FileError(FileError::Kind::writeFailed, to, errnoText(EEXIST));
    copyTree(from, to);
}

QString temporaryPath(const QString& folder)
{
    // e.g. folder /x gives /x/.zembra-, the UUID text, then .tmp.
    return folder + QLatin1Char('/') + temporaryPrefix + newUuidText() + temporarySuffix;
}

bool isTemporaryName(const QString& name)
{
    // The length test keeps names that merely start and end the same way, such as
    // .zembra-notes.tmp, from counting.
    return name.startsWith(temporaryPrefix) && name.endsWith(temporarySuffix)
        && name.size() == temporaryPrefix.size() + 36 + temporarySuffix.size();
}

void moveItem(const QString& from, const QString& to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    // RENAME_NOREPLACE makes the kernel refuse an existing target with EEXIST, so a
    // same-file-system move never overwrites.
    const int err = step(Step::rename, to, [&] {
        return ::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0;
    });
    if (err == 0)
        return;
    // Only EXDEV, the cross-file-system answer, leads to copying; any other errno is reported as
    // moveFailed on the source.
    if (err != EXDEV)
        throw FileError(FileError::Kind::moveFailed, from, errnoText(err));
    // Another file system: copy whole, then remove the source; a failed copy leaves no partial target.
    // The kernel answers EXDEV before it looks at the target, so an existing one is refused here:
    // the copy would merge into it, and the cleanup of a failed copy would remove it.
    if (exists(to))
        throw FileError(FileError::Kind::moveFailed, from, errnoText(EEXIST));
    try {
        copyTree(from, to);
    } catch (const FileError& e) {
        std::error_code ignored;
        // Removes whatever part of `to` the copy made; the existence check above means nothing
        // else is there.
        fs::remove_all(toPath(to), ignored);
        throw FileError(FileError::Kind::moveFailed, from, e.text());
    }
    // The source goes only after the whole copy succeeded; if removing it fails, removeFailed is
    // thrown with `to` already complete.
    removeItem(from);
}

void replaceItem(const QString& from, const QString& to)
{
    // rename replaces an existing target in one step; there is no cross-file-system fallback here,
    // so EXDEV is thrown as moveFailed.
    if (const int err = step(Step::rename, to, [&] {
            return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
        }))
        throw FileError(FileError::Kind::moveFailed, from, errnoText(err));
}

void removeItem(const QString& path)
{
    // Checked first, since remove_all reports no error when there is nothing to remove.
    if (!exists(path))
        throw FileError(FileError::Kind::notFound, path, QString());
    std::error_code ec;
    const int err = step(Step::remove, path, [&] {
        fs::remove_all(toPath(path), ec);
        // step reads errno on failure, so the error code's value is copied there.
        errno = ec.value();
        return !ec;
    });
    if (err)
        throw FileError(FileError::Kind::removeFailed, path, errnoText(err));
}

void createDirectory(const QString& path, bool intermediates)
{
    // Returns at once for an existing folder and builds missing parents recursively; the recursion
    // stops where a path is its own parent, as at the root. EEXIST counts as success, so a folder
    // made at the same moment by another program is accepted.
    if (intermediates) {
        if (isDirectory(path))
            return;
        const QString parent = QFileInfo(path).path();
        if (parent != path && !isDirectory(parent))
            createDirectory(parent, true);
        if (const int err = step(Step::makeFolder, path,
                                 [&] { return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0 || errno == EEXIST; }))
            throw FileError(FileError::Kind::createFailed, path, errnoText(err));
        // Checked again because EEXIST also comes from a file or link in the way, not only from a
        // folder.
        if (isDirectory(path))
            return;
        // Nothing there at all: another program removed it as soon as it was made, and the
        // caller may make it again. Anything else (a file, a dangling link) is in the way.
        if (!exists(path))
            throw FileError(FileError::Kind::notFound, path, QStringLiteral("It was removed as soon as it was made"));
        throw FileError(FileError::Kind::createFailed, path, QStringLiteral("Not a folder"));
    }
    // Without intermediates, EEXIST fails the call.
    if (const int err = step(Step::makeFolder, path, [&] { return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0; }))
        throw FileError(FileError::Kind::createFailed, path, errnoText(err));
}

QStringList entryNames(const QString& folder)
{
    // QDir lists nothing, and reports no error, for a missing path or one that is not a folder;
    // hence the explicit check.
    if (!isDirectory(folder))
        throw FileError(FileError::Kind::listFailed, folder, QStringLiteral("Not a folder"));
    QDir dir(folder);
    // Sorted by name, so copyTree walks the entries in a stable order.
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void syncFolder(const QString& folder)
{
    // O_DIRECTORY makes a non-folder fail at open; fsync on the folder's descriptor makes entries
    // created or renamed in it durable.
    FileDescriptor fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        throw FileError(FileError::Kind::writeFailed, folder, errnoText(errno));
    if (const int err = step(Step::syncFolder, folder, [&] { return ::fsync(fd.get()) == 0; }))
        throw FileError(FileError::Kind::writeFailed, folder, errnoText(err));
}

qint64 availableBytes(const QString& path)
{
    // A test hook's answer wins over the real file system.
    if (const auto hooked = FileSteps::freeSpace(path))
        return *hooked;
    struct statvfs st {};
    QString probe = path;
    // The nearest existing folder answers for a path that is still to be made.
    while (!probe.isEmpty() && ::statvfs(QFile::encodeName(probe).constData(), &st) != 0) {
        // Walks up to the nearest path statvfs accepts, e.g. /data/new/a, then /data/new, then
        // /data. It throws once a path is its own parent and still fails.
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            throw FileError(FileError::Kind::attributesFailed, path, errnoText(errno));
        probe = parent;
    }
    // f_bavail counts blocks free to unprivileged users, in units of f_frsize; e.g. 1000 blocks of
    // 4096 bytes give 4096000.
    return static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize);
}

void requireFreeSpace(const QString& path, qint64 bytes)
{
    // Room for the records, temporaries and folder entries written alongside.
    const qint64 margin = 16 * 1024 * 1024;
    const qint64 available = availableBytes(path);
    // e.g. a request for 100 MiB needs 116 MiB available.
    if (bytes + margin > available) {
        // The C locale formats the sizes the same way whatever the user's locale.
        const QLocale c = QLocale::c();
        throw FileError(FileError::Kind::noSpace, path,
                        QStringLiteral("%1 needed, %2 available").arg(c.formattedDataSize(bytes + margin),
                                                                      c.formattedDataSize(available)));
    }
}

bool sameContents(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly))
        throw FileError(first.exists() ? FileError::Kind::readFailed : FileError::Kind::notFound, a, first.errorString());
    if (!second.open(QIODevice::ReadOnly))
        throw FileError(second.exists() ? FileError::Kind::readFailed : FileError::Kind::notFound, b, second.errorString());
    // Files of different sizes answer false without any reading.
    if (first.size() != second.size())
        return false;
    // Reads 1 MiB pieces of both files; because the sizes are equal, both reach the end together,
    // and a pair of empty reads means every piece matched.
    constexpr qint64 chunk = 1 << 20;
    for (;;) {
        const QByteArray x = first.read(chunk);
        const QByteArray y = second.read(chunk);
        if (first.error() != QFileDevice::NoError)
            throw FileError(FileError::Kind::readFailed, a, first.errorString());
        if (second.error() != QFileDevice::NoError)
            throw FileError(FileError::Kind::readFailed, b, second.errorString());
        if (x != y)
            return false;
        if (x.isEmpty())
            return true;
    }
}

qint64 treeBytes(const QString& path)
{
    std::error_code ec;
    const fs::path root(QFile::encodeName(path).toStdString());
    // symlink_status, so a link given as the root is looked at and not followed.
    const fs::file_status status = fs::symlink_status(root, ec);
    if (ec)
        throw FileError(FileError::Kind::attributesFailed, path, QString::fromStdString(ec.message()));
    if (fs::is_regular_file(status))
        return static_cast<qint64>(fs::file_size(root, ec));
    qint64 bytes = 0;
    // By default the walk does not descend through links to folders. Any error stops it and throws
    // attributesFailed.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // is_regular_file follows links, so the is_symlink test keeps a link to a file from being
        // counted.
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            bytes += static_cast<qint64>(it->file_size(ec));
        if (ec)
            break;
    }
    if (ec)
        throw FileError(FileError::Kind::attributesFailed, path, QString::fromStdString(ec.message()));
    return bytes;
}

}  // namespace FileSystem
}  // namespace zembra
