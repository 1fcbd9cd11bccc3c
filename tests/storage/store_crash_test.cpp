// Every multi-step store operation, cut short after each single file step (the process killed)
// or with that step failing (full disk, I/O error), then the library opened again: every record
// matches the pixels beside it, every screen is listed as often as the outcome allows, nothing
// is unreachable and no leftover stays behind.
#include "storage/crash_library.h"

#include <QTemporaryDir>

#include <filesystem>

namespace fs = std::filesystem;

using namespace zembra;
using namespace zembra::test::crash;
using zembra::test::TempLibrary;

class StoreCrash : public ::testing::TestWithParam<Operation> {};

namespace {

// The library folder and what sits beside it (an unpacked archive), kept to be put back.
class Snapshot {
public:
    explicit Snapshot(const TempLibrary& lib) : from_(QFile::encodeName(QFileInfo(lib.root()).absolutePath()).toStdString())
    {
        fs::copy(from_, kept_.path().toStdString(), fs::copy_options::recursive);
    }
    void restore() const
    {
        for (const auto& entry : fs::directory_iterator(from_))
            fs::remove_all(entry.path());
        fs::copy(kept_.path().toStdString(), from_, fs::copy_options::recursive);
    }

private:
    fs::path from_;
    QTemporaryDir kept_;
};

// Every screen listed as often as the operation's outcome allows, groups together.
void checkCounts(const Operation& op, const std::map<QString, int>& listed)
{
    QStringList ids{"A1", "A2", "A3", "A4", "B1", "B2"};
    ids << op.captures;
    for (const QString& id : ids) {
        const int n = listed.count(id) ? listed.at(id) : 0;
        const auto allowed = op.allowed.count(id) ? op.allowed.at(id) : std::vector<int>{1};
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), n), allowed.end())
            << id.toStdString() << " listed " << n << " times";
    }
    for (const auto& group : op.together) {
        std::set<int> counts;
        for (const QString& id : group)
            counts.insert(listed.count(id) ? listed.at(id) : 0);
        EXPECT_EQ(counts.size(), 1u) << "part of a group went alone";
    }
}

// Runs `op` under `fault` at every step, opens the library again each time and checks it;
// what the operation told its caller is what the library then holds.
void faultEveryStep(const Operation& op, std::initializer_list<Fault> faults)
{
    const int steps = countSteps(op);
    ASSERT_GT(steps, 3);
    for (const Fault fault : faults) {
        for (int k = fault == Fault::kill ? 0 : 1; k <= steps; ++k) {
            SCOPED_TRACE(std::string(label(fault)) + " " + std::to_string(k) + " of " + std::to_string(steps));
            TempLibrary lib;
            {
                const NoSyncs noSyncs;
                fixture(lib);
                op.prepare(lib);
            }

            Told told = Told::failed;
            const int status = runFaulted(lib, op, fault, k, &told);
            if (fault == Fault::kill && k < steps)
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";
            else
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

            // Tried again once the disk is healthy, before anything else opens the library:
            // the change is made in full. Then back to what the failure left, for the checks
            // of the next open below.
            if (fault != Fault::kill && told == Told::failed && op.again) {
                SCOPED_TRACE("tried again");
                const Snapshot failed(lib);
                {
                    const NoSyncs noSyncs;
                    EXPECT_EQ(outcomeOf(op.again), Told::stands) << "the second try failed on a healthy disk";
                    ASSERT_NO_THROW(JournalRun::open(lib.store()));
                }
                checkCounts(op, checkInvariants(lib, op.revertsA2));
                EXPECT_TRUE(op.applied(lib.store())) << "the second try did not make the change";
                failed.restore();
            }

            // Opening the library again, in a program where no session runs.
            stoppingSession().reset();
            {
                const NoSyncs noSyncs;
                ASSERT_NO_THROW(JournalRun::open(lib.store()));
            }
            checkCounts(op, checkInvariants(lib, op.revertsA2));
            // Captures are saved together or stay staged together.
            if (!op.captures.isEmpty()) {
                const std::map<QString, int> offered = offeredCaptures(lib);
                EXPECT_TRUE(offered.empty() || offered.size() == std::size_t(op.captures.size()))
                    << "some captures were saved without the others";
            }
            if (fault != Fault::kill) {
                EXPECT_EQ(op.applied(lib.store()), told == Told::stands)
                    << (told == Told::stands ? "told it stands, but the change is not there"
                                             : "told it failed, but the change is there");
            }
            if (::testing::Test::HasFailure())
                return;  // one broken step is enough to read
        }
    }
}

}  // namespace

TEST_P(StoreCrash, EveryStepCutShortLeavesAConsistentLibrary)
{
    faultEveryStep(GetParam(), {Fault::kill, Fault::noSpace, Fault::ioError});
}

// The disk stays full (or broken) from some step on, through the operation's own undo and
// the opening of the library that follows; once it works again, opening the library finds
// every screen reachable and nothing set aside.
TEST_P(StoreCrash, FailuresThatPersistFromAStepOnLeaveEveryScreenReachable)
{
    faultEveryStep(GetParam(), {Fault::fullFromStep, Fault::brokenFromStep, Fault::everythingFullFromStep});
}


// Killed after any step that leaves a journal to recover, then the next opening fails at any
// one of its steps, then the library opens normally: a journal whose recovery failed still
// finds everything it names. (A kill that leaves none is EveryStepCutShort's.)
TEST_P(StoreCrash, AKillThenOneFailedRecoveryLosesNothing)
{
    const Operation& op = GetParam();
    const int steps = countSteps(op);
    for (int k = 0; k < steps; ++k) {
        TempLibrary lib;
        {
            const NoSyncs noSyncs;
            fixture(lib);
            op.prepare(lib);
        }
        const int status = runFaulted(lib, op, Fault::kill, k);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";
        if (JournalRun::pending(lib.store()).isEmpty())
            continue;
        const Snapshot killed(lib);
        for (int r = 1;; ++r) {
            SCOPED_TRACE("killed after step " + std::to_string(k) + ", the opening failing at its step "
                         + std::to_string(r));
            killed.restore();
            const bool reached = openFailingAt(lib.store(), r);
            {
                const NoSyncs noSyncs;
                ASSERT_NO_THROW(JournalRun::open(lib.store()));
            }
            checkCounts(op, checkInvariants(lib, op.revertsA2));
            if (::testing::Test::HasFailure())
                return;
            if (!reached)
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, StoreCrash, ::testing::ValuesIn(operations()),
                         [](const ::testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

// A clip bake cut short, while encoding or after any step of putting the baked clip in place,
// leaves nothing behind once the library is opened again; the clip is the old one or the
// baked one, whole.
TEST(ClipBakeCrash, ABakeCutShortLeavesNoTemporaryOnceTheLibraryIsOpened)
{
    TempLibrary lib;
    fixture(lib);
    const FlowStore store = lib.store();
    const QString clip = lib.path(kA + "/05.mov");
    const QString original = lib.path(kA + "/05.orig.mov");
    test::writeClip(original, QSize(64, 48), 20, 10, false);
    const QByteArray capture = lib.readFile(kA + "/05.orig.mov");
    const std::vector<RedactShape> zones{RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 1, 0.5}}};
    const RedactStyle style{1, 1, 1, 0.2, 6};

    int steps = 0;
    lib.writeFile(kA + "/05.mov", capture);
    FileSteps::setHook([&](FileSteps::Step step, const QString&) {
        ++steps;
        return skipSync(step);
    });
    ASSERT_TRUE(VideoRedactor::bakeOrThrow(zones, clip, original, style, {}, store.root()));
    FileSteps::setHook({});
    ASSERT_GT(steps, 0);

    // -1: killed halfway through the encoding; k: killed at step k of putting the clip in place.
    for (int k = -1; k < steps; ++k) {
        SCOPED_TRACE("killed at " + std::to_string(k));
        lib.writeFile(kA + "/05.mov", capture);
        const pid_t pid = ::fork();
        if (pid == 0) {
            int step = 0;
            FileSteps::setHook([&](FileSteps::Step s, const QString&) {
                if (step++ == k)
                    ::raise(SIGKILL);
                return skipSync(s);
            });
            const auto progress = [k](double fraction) {
                if (k < 0 && fraction >= 0.5)
                    ::raise(SIGKILL);
                return true;
            };
            try {
                VideoRedactor::bakeOrThrow(zones, clip, original, style, progress, store.root());
            } catch (const std::exception&) {
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";

        JournalRun::open(store);
        const QStringList left = leftoversIn({lib.root(), lib.path(kA)});
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        const auto readsAFrame = [&] {
            try {
                return VideoReader(clip).nextFrame().has_value();
            } catch (const std::exception&) {
                return false;
            }
        };
        if (lib.readFile(kA + "/05.mov") != capture) {
            EXPECT_TRUE(readsAFrame()) << "the baked clip is whole";
        }
    }
}

// A clip bake killed at any step, while encoding or while the baked clip takes the clip's place
// with its record: once the library is opened again, the clip is the capture and its record
// lists no zones, or the clip is baked and its record lists the zones; nothing stays behind.
TEST(ClipBakeCrash, AKillAtAnyStepKeepsTheClipAndItsRecordTogether)
{
    TempLibrary lib;
    const ClipInFlow clip(lib);
    int steps = 0;
    FileSteps::setHook([&](FileSteps::Step step, const QString&) {
        ++steps;
        return skipSync(step);
    });
    ASSERT_TRUE(clip.bakeAndRecord());
    FileSteps::setHook({});
    ASSERT_GT(steps, 5);

    // -1: killed halfway through the encoding; k: killed at step k.
    for (int k = -1; k < steps; ++k) {
        SCOPED_TRACE("killed at " + std::to_string(k));
        clip.reset();
        const pid_t pid = ::fork();
        if (pid == 0) {
            int step = 0;
            FileSteps::setHook([&](FileSteps::Step s, const QString&) {
                if (step++ == k)
                    ::raise(SIGKILL);
                return skipSync(s);
            });
            try {
                clip.bakeAndRecord([k](double fraction) {
                    if (k < 0 && fraction >= 0.5)
                        ::raise(SIGKILL);
                    return true;
                });
            } catch (const std::exception&) {
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";

        ASSERT_NO_THROW(JournalRun::open(clip.store));
        const QStringList left = leftoversIn({lib.root(), lib.path(kA)});
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        clip.expectClipAndRecordAgree();
    }
}
