#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

namespace zembra {

// A lock on a folder that every process on the folder sees, also from another machine sharing
// it: flock(2) on a lock file inside the folder, dropped by the system when the process ends,
// however it ends. A folder holding nothing but a lock file nobody holds was left by a process
// that ended. Within the process a held lock is known by its file, so its lock file is never
// opened again here: where locks are emulated with POSIX ones (NFS), closing any descriptor of
// the file would drop the lock.
// Move-only; holds nothing once released or moved from.
class FolderLock {
public:
    // ".lock"
    static QString fileName();

    FolderLock() = default;
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock of `folder`, making its lock file when there is none. Absent when it is
    // held (by another process, or by this one) or the folder is gone. Throws FileError when
    // the lock file can't be made or locked. Where the file system has no locks, it holds the
    // file without one, as nothing could tell.
    static std::optional<FolderLock> take(const QString& folder);
    // Whether a process, this one included, holds the lock of `folder`.
    static bool isHeld(const QString& folder);
    // Removes `folder` when it holds nothing, or nothing but a lock file nobody holds: what a
    // process that ended left. False when it stays.
    static bool removeIfAbandoned(const QString& folder);

    bool holds() const { return fd_ >= 0; }
    // Removes the folder while holding its lock: every entry but the lock file through
    // `remove`, then the lock file, then the folder itself through `remove`; then lets the
    // lock go. What `remove` throws is thrown, with the lock still held.
    void removeFolder(const std::function<void(const QString& path)>& remove);
    // Lets the lock go; the lock file stays with the folder.
    void release() noexcept;

private:
    FolderLock(QString folder, int fd, dev_t device, ino_t inode);

    QString folder_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace zembra
