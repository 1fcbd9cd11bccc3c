#include "platform/folder_lock.h"

#include "platform/file_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zembra {
namespace {

using FileKey = std::pair<dev_t, ino_t>;

// The lock files this process holds a lock on, by identity: a path may name one in many ways.
std::mutex heldMutex;
std::set<FileKey>& heldFiles()
{
    static std::set<FileKey> held;
    return held;
}

bool heldHere(const FileKey& key)
{
    const std::lock_guard<std::mutex> guard(heldMutex);
    return heldFiles().count(key) > 0;
}

QString lockPath(const QString& folder) { return folder + QLatin1Char('/') + FolderLock::fileName(); }
QByteArray encoded(const QString& path) { return QFile::encodeName(path); }
QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

std::optional<FileKey> keyOf(const QString& path)
{
    struct stat st {};
    if (::lstat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    return FileKey{st.st_dev, st.st_ino};
}

// The file system takes no locks at all (an NFS mount whose lock service is gone): nothing is
// known about other processes, as before there were locks.
bool noLocks(int err) { return err == ENOLCK || err == EOPNOTSUPP || err == ENOTSUP || err == EINVAL; }

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool onlyTheLockFile(const QString& folder) { return entries(folder) == QStringList{FolderLock::fileName()}; }

enum class Outcome { taken, heldHere, held, gone };

// One try at the lock: an open descriptor on success.
Outcome takeOnce(const QString& folder, bool create, int* fdOut, FileKey* keyOut)
{
    const QString path = lockPath(folder);
    if (const std::optional<FileKey> key = keyOf(path); key && heldHere(*key))
        return Outcome::heldHere;
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    const int fd = ::open(encoded(path).constData(), flags, 0666);
    if (fd < 0) {
        if (errno == ENOENT)
            return Outcome::gone;
        throw FileError(FileError::Kind::createFailed, path, errnoText(errno));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (!noLocks(err)) {
            ::close(fd);
            if (err == EWOULDBLOCK)
                return Outcome::held;
            throw FileError(FileError::Kind::createFailed, path, errnoText(err));
        }
    }
    // The path must still name the file locked: a remover that held the lock first may have
    // unlinked it (and removed the folder) meanwhile.
    struct stat opened {};
    const std::optional<FileKey> atPath = keyOf(path);
    if (::fstat(fd, &opened) != 0 || !atPath || *atPath != FileKey{opened.st_dev, opened.st_ino}) {
        ::close(fd);
        return Outcome::gone;
    }
    *fdOut = fd;
    *keyOut = *atPath;
    return Outcome::taken;
}

}  // namespace

QString FolderLock::fileName() { return QStringLiteral(".lock"); }

FolderLock::FolderLock(QString folder, int fd, dev_t device, ino_t inode)
    : folder_(std::move(folder)), fd_(fd), device_(device), inode_(inode)
{
    const std::lock_guard<std::mutex> guard(heldMutex);
    heldFiles().insert({device_, inode_});
}

FolderLock::~FolderLock() { release(); }

FolderLock::FolderLock(FolderLock&& other) noexcept
    : folder_(std::move(other.folder_)), fd_(std::exchange(other.fd_, -1)), device_(other.device_), inode_(other.inode_)
{
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other) {
        release();
        folder_ = std::move(other.folder_);
        fd_ = std::exchange(other.fd_, -1);
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

std::optional<FolderLock> FolderLock::take(const QString& folder)
{
    // Another process's look at the lock holds it for a moment: a few tries before it counts
    // as held. One that went between open and lock was removed with its folder, or a moment
    // before a new one was made there.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            QThread::msleep(20);
        int fd = -1;
        FileKey key;
        switch (takeOnce(folder, true, &fd, &key)) {
        case Outcome::taken: return FolderLock(folder, fd, key.first, key.second);
        case Outcome::heldHere: return std::nullopt;
        case Outcome::held: break;
        case Outcome::gone:
            if (!QFile::exists(folder))
                return std::nullopt;
            break;
        }
    }
    return std::nullopt;
}

bool FolderLock::isHeld(const QString& folder)
{
    const QString path = lockPath(folder);
    const std::optional<FileKey> key = keyOf(path);
    if (!key)
        return false;  // no lock file, no lock
    if (heldHere(*key))
        return true;
    // A shared lock to look: looks never stand in each other's way.
    int fd = ::open(encoded(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == EACCES)
        fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool FolderLock::removeIfAbandoned(const QString& folder)
{
    const QStringList names = entries(folder);
    if (names.isEmpty())
        return ::rmdir(encoded(folder).constData()) == 0;  // refused when something came in meanwhile
    if (names != QStringList{fileName()})
        return false;
    int fd = -1;
    FileKey key;
    try {
        if (takeOnce(folder, false, &fd, &key) != Outcome::taken)
            return false;
    } catch (const FileError&) {
        return false;
    }
    // Held now: no session takes the folder up meanwhile, so what is seen now is what goes.
    bool removed = false;
    if (onlyTheLockFile(folder)) {
        ::unlink(encoded(lockPath(folder)).constData());
        removed = ::rmdir(encoded(folder).constData()) == 0;
    }
    ::close(fd);
    return removed;
}

void FolderLock::removeFolder(const std::function<void(const QString& path)>& remove)
{
    if (fd_ < 0)
        return;
    // The lock file last: until it goes, no one else can take the folder for their own.
    for (const QString& name : entries(folder_)) {
        if (name != fileName())
            remove(folder_ + QLatin1Char('/') + name);
    }
    const QString path = lockPath(folder_);
    if (::unlink(encoded(path).constData()) != 0 && errno != ENOENT)
        throw FileError(FileError::Kind::removeFailed, path, errnoText(errno));
    if (QFileInfo::exists(folder_))
        remove(folder_);
    release();
}

void FolderLock::release() noexcept
{
    if (fd_ < 0)
        return;
    {
        const std::lock_guard<std::mutex> guard(heldMutex);
        heldFiles().erase({device_, inode_});
    }
    ::close(fd_);
    fd_ = -1;
}

}  // namespace zembra
