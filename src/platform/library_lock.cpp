/*
 * Takes a whole-library lock with flock on a lock file in the library root, and writes a record of
 * the holding process into that file. Where the file system has no locks, the record decides
 * instead: a record from another machine, or from a process still running here, refuses, and two
 * takers settle a race by writing and reading back. release clears the record only while it is
 * still this process's, then closes the file. A hook set through setLockHook can make the lock
 * fail with a chosen errno before flock runs.
 */
#include "platform/library_lock.h"

#include "platform/file_error.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace zembra {
namespace {

// Guards the hook, which setLockHook replaces and lockExclusive calls.
std::mutex hookMutex;
LibraryLock::LockHook& lockHook()
{
    static LibraryLock::LockHook hook;
    return hook;
}

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// 0, or the errno the lock failed with.
int lockExclusive(int fd, const QString& path)
{
    {
        const std::lock_guard<std::mutex> guard(hookMutex);
        if (lockHook()) {
            // A nonzero value from the hook stands in place of flock's errno, and flock is not
            // called.
            if (const int err = lockHook()(path))
                return err;
        }
    }
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

// These errnos are read as a file system without locks rather than as a failure.
bool noLocks(int err) { return err == ENOLCK || err == EOPNOTSUPP || err == ENOTSUP || err == EINVAL; }

QByteArray readAll(int fd)
{
    QByteArray data;
    char buffer[4096];
    // Reads from offset 0 with pread, whatever the file position, up to 64 KiB. EINTR retries; end
    // of file or an error stops with what was read so far.
    for (off_t at = 0; data.size() < 64 * 1024;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, n);
        at += n;
    }
    return data;
}

std::optional<LibraryLockOwner> ownerIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return LibraryLockOwner::decode(file.read(64 * 1024));
}

// Replaces what the file says with `record`; false when it can't be written whole.
bool writeRecord(int fd, const QByteArray& record)
{
    // The file is emptied first, so a shorter record leaves no tail of an older one.
    if (::ftruncate(fd, 0) != 0)
        return false;
    for (qsizetype at = 0; at < record.size();) {
        const ssize_t n = ::pwrite(fd, record.constData() + at, size_t(record.size() - at), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
    }
    ::fdatasync(fd);  // another machine reads it from the server
    return true;
}

}  // namespace

QString LibraryLock::fileName() { return QStringLiteral(".zembra-library.lock"); }

void LibraryLock::setLockHook(LockHook hook)
{
    const std::lock_guard<std::mutex> guard(hookMutex);
    lockHook() = std::move(hook);
}

LibraryLock::Attempt LibraryLock::take(const QString& root, bool overrule)
{
    const QString path = root + QLatin1Char('/') + fileName();
    const QByteArray encoded = QFile::encodeName(path);
    int fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);  // a lock needs no writing
    if (fd < 0) {
        // A missing root, or one that can't be opened at all, gives an empty Attempt: neither a
        // lock nor a refusal.
        if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EROFS)
            return {};
        throw FileError(FileError::Kind::createFailed, path, errnoText(errno));
    }
    const LibraryLockOwner self = LibraryLockOwner::ofThisProcess();
    const QByteArray record = self.encode();
    const int err = lockExclusive(fd, path);
    if (err == 0) {
        writeRecord(fd, record);  // only tells who: a read-only file keeps the lock all the same
        return {LibraryLock(fd, record, false), std::nullopt};
    }
    if (err == EWOULDBLOCK) {
        ::close(fd);
        // Another descriptor holds the flock; the refusal carries whatever owner the file names,
        // possibly none.
        return {std::nullopt, Refused{Refusal::held, ownerIn(path)}};
    }
    if (!noLocks(err)) {
        ::close(fd);
        throw FileError(FileError::Kind::createFailed, path, errnoText(err));
    }

    // No locks here: the record decides.
    const std::optional<LibraryLockOwner> owner = LibraryLockOwner::decode(readAll(fd));
    // Same machine, same boot and same pid means this process wrote the record, so it takes the
    // lock again.
    const bool mine = owner && owner->isThisMachine() && owner->boot == self.boot && owner->pid == self.pid;
    // With no record, when overruling, or when the record is this process's, it goes on to write.
    // Otherwise a record from another machine can't be checked, and one from a process still
    // running here refuses.
    if (owner && !overrule && !mine) {
        if (!owner->isThisMachine()) {
            ::close(fd);
            return {std::nullopt, Refused{Refusal::unverifiable, owner}};
        }
        if (owner->runs()) {
            ::close(fd);
            return {std::nullopt, Refused{Refusal::held, owner}};
        }
    }
    // Two programs that found it free at once both write: the one whose record stands has it.
    if (!writeRecord(fd, record) || readAll(fd) != record) {
        ::close(fd);
        return {std::nullopt, Refused{Refusal::held, ownerIn(path)}};
    }
    // `advisory` true marks a lock that rests on the record alone, with no flock behind it.
    return {LibraryLock(fd, record, true), std::nullopt};
}

LibraryLock::LibraryLock(int fd, QByteArray record, bool advisory)
    : fd_(fd), record_(std::move(record)), advisory_(advisory)
{
}

// The moved-from object is left with -1, so its destructor and release do nothing.
LibraryLock::LibraryLock(LibraryLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), record_(std::move(other.record_)), advisory_(other.advisory_)
{
}

LibraryLock& LibraryLock::operator=(LibraryLock&& other) noexcept
{
    if (this != &other) {
        // Any lock this object holds is let go before it takes over the other's.
        release();
        fd_ = std::exchange(other.fd_, -1);
        record_ = std::move(other.record_);
        advisory_ = other.advisory_;
    }
    return *this;
}

LibraryLock::~LibraryLock() { release(); }

void LibraryLock::release() noexcept
{
    if (fd_ < 0)
        return;
    // The record goes while it is still this program's: a lock let go says nobody holds it.
    if (readAll(fd_) == record_)
        (void)::ftruncate(fd_, 0);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace zembra
