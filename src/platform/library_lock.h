#pragma once

#include "platform/library_lock_owner.h"

#include <QString>

#include <functional>
#include <optional>

namespace zembra {

// A library is one program's at a time: the program that changes it holds an exclusive flock(2)
// on a lock file in the library folder, so that programs of other users or other machines
// sharing the folder see it too, and the system lets it go when the process ends, however it
// ends. The file says who holds it. Where the file system takes no locks (an NFS mount without
// its lock service), what the file says is all that tells: a holder on this machine whose
// process is gone is taken over, one on another machine only when the user says it no longer
// runs.
// A process opens the lock file of a library once at a time (see LibraryHold): where locks are
// emulated with POSIX ones, closing any descriptor of the file would drop the lock.
// Move-only.
class LibraryLock {
public:
    // ".zembra-library.lock"
    static QString fileName();

    enum class Refusal {
        held,          // another program has it
        unverifiable,  // the file system takes no locks and says another machine has it
    };
    struct Refused {
        Refusal why = Refusal::held;
        std::optional<LibraryLockOwner> owner;  // when its lock file says who
    };
    struct Attempt;

    // Takes the lock of the library at `root`. With `overrule`, a holder that can't be
    // checked is replaced. Throws FileError when the file system fails otherwise.
    static Attempt take(const QString& root, bool overrule = false);

    // Tests: the errno the lock call fails with for a lock file (0: lock as usual).
    using LockHook = std::function<int(const QString& path)>;
    static void setLockHook(LockHook hook);

    LibraryLock(LibraryLock&& other) noexcept;
    LibraryLock& operator=(LibraryLock&& other) noexcept;
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
    ~LibraryLock();

    // Held by what the lock file says alone: the file system takes no locks.
    bool isAdvisory() const { return advisory_; }

private:
    LibraryLock(int fd, QByteArray record, bool advisory);
    void release() noexcept;

    int fd_ = -1;
    QByteArray record_;  // what this program wrote into the lock file
    bool advisory_ = false;
};

struct LibraryLock::Attempt {
    std::optional<LibraryLock> lock;
    std::optional<Refused> refused;
    // Neither: the folder can take no lock file (gone, not a folder, read-only without one);
    // nothing in it can be changed by anyone who can't make one either.
};

}  // namespace zembra
