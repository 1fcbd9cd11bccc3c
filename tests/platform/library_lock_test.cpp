/*
 * Exercises the library folder lock. LibraryHold shares one hold per folder inside the program,
 * while a direct LibraryLock::take meets that hold as another program would and is refused. The
 * lock file's record names the holder by pid, machine, boot and user, and is emptied when the lock
 * goes. A static hook that fails locking with ENOLCK leaves the record alone to decide between
 * taking, refusing and overruling.
 */
#include "platform/library_lock.h"
#include "storage/library_hold.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

using namespace zembra;

namespace {

struct LockFixture {
    QTemporaryDir dir;
    QString root = dir.path();
    QString lockFile() const { return root + QLatin1Char('/') + LibraryLock::fileName(); }
    QByteArray content() const
    {
        QFile file(lockFile());
        // A missing file reads as a marker rather than empty bytes. This tells a released lock,
        // which leaves the file empty, apart from no lock file at all.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    void write(const QByteArray& data) const
    {
        QFile file(lockFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }
};

// The file system takes no locks (an NFS mount without its lock service) while it lives.
struct NoLocks {
    // The hook is global: every path now fails to lock, so take falls back to reading and writing
    // the record.
    NoLocks() { LibraryLock::setLockHook([](const QString&) { return ENOLCK; }); }
    ~NoLocks() { LibraryLock::setLockHook({}); }
};

// A pid no process has: past the largest the system hands out.
qint64 deadPid()
{
    QFile max(QStringLiteral("/proc/sys/kernel/pid_max"));
    // pid_max plus one is beyond any pid the kernel assigns; the constant is used only when the
    // file cannot be read.
    return max.open(QIODevice::ReadOnly) ? max.readAll().trimmed().toLongLong() + 1 : 4194305;
}

}  // namespace

// The record names this program, and whoever else opens the lock file (another program, as
// far as flock can tell) is refused and told who holds it; once the last share goes, it is free.
TEST(LibraryLock, AHoldIsSharedInTheProgramAndRefusesEveryOtherUntilItsLastShareGoes)
{
    LockFixture f;
    LibraryHold::Outcome first = LibraryHold::take(f.root);
    ASSERT_TRUE(first.hold);
    // A spelling of the same folder with a trailing dot part still maps to the existing hold.
    LibraryHold::Outcome second = LibraryHold::take(f.root + QStringLiteral("/./"));
    EXPECT_EQ(second.hold, first.hold) << "windows of one program share one hold";
    EXPECT_TRUE(LibraryHold::isHeld(f.root));

    const std::optional<LibraryLockOwner> owner = LibraryLockOwner::decode(f.content());
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->pid, ::getpid());
    EXPECT_TRUE(owner->isThisMachine());
    EXPECT_TRUE(owner->runs());
    EXPECT_FALSE(owner->user.isEmpty());

    const QByteArray before = f.content();
    LibraryLock::Attempt other = LibraryLock::take(f.root);
    EXPECT_FALSE(other.lock);
    ASSERT_TRUE(other.refused);
    EXPECT_EQ(other.refused->why, LibraryLock::Refusal::held);
    ASSERT_TRUE(other.refused->owner);
    EXPECT_EQ(other.refused->owner->pid, ::getpid());
    EXPECT_EQ(f.content(), before) << "a refused program writes nothing";

    first.hold.reset();
    EXPECT_TRUE(LibraryHold::isHeld(f.root));
    EXPECT_FALSE(LibraryLock::take(f.root).lock) << "one share still holds it";
    second.hold.reset();
    EXPECT_FALSE(LibraryHold::isHeld(f.root));
    EXPECT_TRUE(f.content().isEmpty()) << "a lock let go says nobody holds it";
    EXPECT_TRUE(LibraryLock::take(f.root).lock);
}

TEST(LibraryLock, AFolderThatCanHoldNoLockFileIsNeitherHeldNorRefused)
{
    LockFixture f;
    // A root that does not exist and an empty root both give an outcome with neither a hold nor a
    // refusal.
    for (const QString& root : {f.root + QStringLiteral("/gone"), QString()}) {
        const LibraryHold::Outcome outcome = LibraryHold::take(root);
        EXPECT_FALSE(outcome.hold);
        EXPECT_FALSE(outcome.refused);
    }
}

// Without locks the record decides: a holder whose process is gone is taken over, one that
// runs here is refused, one on another machine only with the user's word.
TEST(LibraryLock, WithoutLocksTheRecordDecides)
{
    const LibraryLockOwner self = LibraryLockOwner::ofThisProcess();
    LibraryLockOwner gone = self;
    // Same machine and boot as this process, but a pid no process has, so the holder counts as
    // gone.
    gone.pid = deadPid();
    LibraryLockOwner parent = self;
    parent.pid = ::getppid();
    LibraryLockOwner otherBoot = gone;
    otherBoot.pid = ::getppid();
    // The parent pid is running, yet a different boot value means that pid is taken as belonging
    // to an earlier boot, not as alive.
    otherBoot.boot = QStringLiteral("another-boot");
    LibraryLockOwner elsewhere = self;
    elsewhere.machine = QStringLiteral("0123456789abcdef0123456789abcdef");
    elsewhere.host = QStringLiteral("studio-2");
    // A foreign machine value with a running pid: that pid cannot be checked from here, so the
    // record is unverifiable unless overruled.
    elsewhere.pid = ::getppid();

    struct Case {
        const char* name;
        QByteArray record;
        bool overrule;
        std::optional<LibraryLock::Refusal> refused;
    };
    const std::vector<Case> cases = {
        {"nobody", QByteArray(), false, std::nullopt},
        {"not a record", "garbage", false, std::nullopt},
        {"gone on this machine", gone.encode(), false, std::nullopt},
        {"a process of an earlier boot", otherBoot.encode(), false, std::nullopt},
        {"running on this machine", parent.encode(), false, LibraryLock::Refusal::held},
        {"running here, overruled", parent.encode(), true, std::nullopt},
        {"another machine", elsewhere.encode(), false, LibraryLock::Refusal::unverifiable},
        {"another machine, overruled", elsewhere.encode(), true, std::nullopt},
    };
    const NoLocks noLocks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockFixture f;
        f.write(c.record);
        // Only the overruled cases pass true, which turns both a held and an unverifiable refusal
        // into a takeover.
        LibraryLock::Attempt attempt = LibraryLock::take(f.root, c.overrule);
        if (c.refused) {
            EXPECT_FALSE(attempt.lock);
            ASSERT_TRUE(attempt.refused);
            EXPECT_EQ(attempt.refused->why, *c.refused);
            ASSERT_TRUE(attempt.refused->owner);
            // Every refused case recorded the parent's pid, so the refusal reports the record's
            // owner rather than this process.
            EXPECT_EQ(attempt.refused->owner->pid, ::getppid());
            EXPECT_EQ(f.content(), c.record) << "a refused program writes nothing";
            continue;
        }
        ASSERT_TRUE(attempt.lock);
        // Taken without a file-system lock, the lock is advisory and rests only on the record just
        // written.
        EXPECT_TRUE(attempt.lock->isAdvisory());
        const std::optional<LibraryLockOwner> now = LibraryLockOwner::decode(f.content());
        ASSERT_TRUE(now);
        EXPECT_EQ(now->pid, ::getpid());
        attempt.lock.reset();
        EXPECT_TRUE(f.content().isEmpty());
    }
}

// Overruled meanwhile by a program on another machine: letting go leaves its record alone.
TEST(LibraryLock, WithoutLocksLettingGoLeavesARecordThatIsNoLongerThisProgramsAlone)
{
    const NoLocks noLocks;
    LockFixture f;
    LibraryLock::Attempt attempt = LibraryLock::take(f.root);
    ASSERT_TRUE(attempt.lock);
    LibraryLockOwner elsewhere = LibraryLockOwner::ofThisProcess();
    elsewhere.machine = QStringLiteral("fedcba9876543210fedcba9876543210");
    f.write(elsewhere.encode());
    attempt.lock.reset();
    // Release saw that the record no longer named this process and left it untouched.
    EXPECT_EQ(f.content(), elsewhere.encode());
}
