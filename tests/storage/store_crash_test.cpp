// Every multi-step store operation, cut short after each single file step (the process killed)
// or with that step failing (full disk, I/O error), then the library opened again: every record
// matches the pixels beside it, every screen is listed as often as the outcome allows, nothing
// is unreachable and no leftover stays behind.
#include "models/uuid_text.h"
#include "platform/file_steps.h"
#include "platform/file_system.h"
#include "platform/video_reader.h"
#include "redaction/video_redactor.h"
#include "storage/flow_store.h"
#include "storage/store_journal.h"
#include "json/json_coding.h"
#include "support/temp_library.h"
#include "support/test_clips.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

using namespace zembra;
using zembra::test::TempLibrary;

namespace {

const QString kA = QStringLiteral("app/cat/a");
const QString kB = QStringLiteral("app/cat/b");

QByteArray hash(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha1); }
QByteArray pixels(const QString& id) { return "px:" + id.toUtf8(); }
QByteArray originalPixels(const QString& id) { return "orig:" + id.toUtf8(); }
QByteArray patchPixels(const QString& id) { return "patch:" + id.toUtf8(); }

// Each screen carries its identity in its display name; its file holds "px:<identity>". Screen
// A2 is edited: it has an original and a patch image.
void addFlow(const TempLibrary& lib, const QString& folder, const QString& prefix, int screens)
{
    FlowMeta meta = test::sampleMeta(prefix);
    meta.application = QStringLiteral("App");
    meta.categoryL1 = QStringLiteral("Cat");
    for (int i = 1; i <= screens; ++i) {
        const QString id = prefix + QString::number(i);
        ScreenRef s;
        s.filename = QStringLiteral("%1.png").arg(i, 2, 10, QLatin1Char('0'));
        s.name = id;
        lib.writeFile(folder + "/" + s.filename, pixels(id));
        if (id == QLatin1String("A2")) {
            lib.writeFile(folder + "/02.orig.png", originalPixels(id));
            RedactPatch patch;
            patch.file = QStringLiteral("02.patch-") + newUuidText() + QStringLiteral(".png");
            patch.rect = NormRect{0.1, 0.1, 0.2, 0.2};
            lib.writeFile(folder + "/" + patch.file, patchPixels(id));
            s.patches = std::vector<RedactPatch>{patch};
        }
        meta.screens.push_back(s);
    }
    const FlowStore store = lib.store();
    store.writeMeta(meta, folder);
    store.appendToIndex(FlowStore::summary(meta, folder));
}

void fixture(const TempLibrary& lib)
{
    addFlow(lib, kA, QStringLiteral("A"), 4);
    addFlow(lib, kB, QStringLiteral("B"), 2);
}

// How often each screen identity may be listed once the operation finished or was undone.
using Counts = std::map<QString, std::vector<int>>;

struct Operation {
    const char* name;
    std::function<void(const TempLibrary&)> prepare;  // after the fixture, before the fault
    std::function<void(const FlowStore&)> run;
    Counts allowed;  // identities not named are listed exactly once
    // Groups of identities that go (or stay) together: never some of them alone.
    std::vector<std::vector<QString>> together;
};

// A still's edits saved as the editor saves them: the files staged first (in the background),
// then put in place with the record. Its pixels stay those of the screen, its new patch image
// holds the patch's.
void saveStill(const FlowStore& s, const QString& filename, const QString& id)
{
    const RedactPatch patch{QUuid::createUuid(), filename.left(2) + ".patch-" + newUuidText() + ".png",
                            NormRect{0.3, 0.3, 0.2, 0.2}};
    FlowStore::StagedStill staged = s.stageCapture(kA, filename);
    s.stageStillFiles(staged, {{patch.file, patchPixels(id)}}, pixels(id));
    s.saveStillEdits(kA, filename, std::vector<RedactShape>{RedactShape{QUuid::createUuid(), RedactShape::Kind::rect,
                                                                        NormRect{0, 0, 0.5, 0.5}}},
                     RedactStyle{1, 1, 1, 0.2, 6}, {patch}, staged);
}

// An unpacked archive's flow folder beside the library.
QString importSource(const FlowStore& store)
{
    return store.root() + QStringLiteral("/../import/b");
}

void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }

std::vector<Operation> operations()
{
    const auto nothing = [](const TempLibrary&) {};
    return {
        {"renumber",
         [](const TempLibrary& lib) {
             FlowMeta meta = lib.store().readMeta(kA);
             std::swap(meta.screens[0], meta.screens[3]);
             std::swap(meta.screens[1], meta.screens[2]);
             lib.store().writeMeta(meta, kA);
         },
         [](const FlowStore& s) { s.renumberScreens(kA); }, {}, {}},
        {"reorder", nothing, [](const FlowStore& s) { s.reorderScreens(kA, {"03.png", "01.png", "04.png", "02.png"}); }, {}, {}},
        {"moveScreens", nothing, [](const FlowStore& s) { s.moveScreens(kA, {"02.png", "04.png"}, kB, 1); }, {}, {}},
        {"duplicateScreens", nothing, [](const FlowStore& s) { s.duplicateScreens(kA, {"02.png", "03.png"}); },
         {{"A2", {1, 2}}, {"A3", {1, 2}}}, {}},
        {"deleteScreens", nothing, [](const FlowStore& s) { s.deleteScreens(kA, {"01.png", "02.png"}); },
         {{"A1", {0, 1}}, {"A2", {0, 1}}}, {{"A1", "A2"}}},
        {"updateFlow", nothing,
         [](const FlowStore& s) {
             FlowMeta meta = s.readMeta(kA);
             meta.application = QStringLiteral("Other App");
             meta.name = QStringLiteral("Moved");
             s.updateFlow(meta, kA);
         },
         {}, {}},
        {"deleteFlow", nothing, [](const FlowStore& s) { s.deleteFlow(kB); }, {{"B1", {0, 1}}, {"B2", {0, 1}}},
         {{"B1", "B2"}}},
        // A2 saved with a new patch in place of its old one.
        {"saveEdits", nothing, [](const FlowStore& s) { saveStill(s, "02.png", "A2"); }, {}, {}},
        // A3 saved for the first time: its capture is kept as the original.
        {"saveEditsFirst", nothing, [](const FlowStore& s) { saveStill(s, "03.png", "A3"); }, {}, {}},
        // Flow B comes again from an archive, with one screen more; the old copy goes.
        {"importReplace",
         [](const TempLibrary& lib) {
             FlowMeta meta = lib.store().readMeta(kB);
             ScreenRef s;
             s.filename = QStringLiteral("03.png");
             s.name = QStringLiteral("C1");
             meta.screens.push_back(s);
             const QString source = importSource(lib.store());
             QDir().mkpath(source);
             for (const ScreenRef& screen : meta.screens)
                 FileSystem::writeFileAtomically(source + "/" + screen.filename, pixels(*screen.name));
             FileSystem::writeFileAtomically(source + "/meta.json", FlowStore::encoder().encode(meta));
         },
         [](const FlowStore& s) {
             const QString source = importSource(s);
             s.adoptFlow(decodeJson<FlowMeta>(FileSystem::readFile(source + "/meta.json")), source, kB);
         },
         {{"C1", {0, 1}}}, {}},
    };
}

// Names the file layer, the store and the journal use for work in progress.
bool isLeftover(const QString& name)
{
    return name.startsWith(QLatin1Char('.')) && name != QLatin1String(".thumbs");
}

// The work-in-progress names left in these folders.
QStringList leftoversIn(const QStringList& folders)
{
    QStringList left;
    for (const QString& folder : folders) {
        for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (isLeftover(name))
                left << name;
        }
    }
    return left;
}

// Checks the library against the invariants; returns the screens listed per identity.
std::map<QString, int> checkInvariants(const TempLibrary& lib)
{
    const FlowStore store = lib.store();
    std::map<QString, int> listed;
    const LibraryIndex index = store.loadIndexSnapshotForMutation().index;
    std::set<QString> indexed;
    for (const FlowSummary& flow : index.flows) {
        SCOPED_TRACE(flow.folderName.toStdString());
        EXPECT_TRUE(indexed.insert(flow.folderName).second) << "listed twice";
        const std::optional<FlowMeta> meta = store.readMetaIfReadable(flow.folderName);
        if (!meta) {
            ADD_FAILURE() << "the index lists a flow whose record can't be read";
            continue;
        }
        EXPECT_EQ(FlowStore::summary(*meta, flow.folderName), flow) << "index entry and record disagree";
        std::set<QString> referenced{QStringLiteral("meta.json"), QStringLiteral("ocr.json")};
        for (const ScreenRef& s : meta->screens) {
            const QString id = s.name.value_or(QString());
            ++listed[id];
            referenced.insert(s.filename);
            EXPECT_EQ(hash(lib.readFile(flow.folderName + "/" + s.filename)), hash(pixels(id)))
                << s.filename.toStdString() << " does not hold the pixels of " << id.toStdString();
            const QString original = FlowStore::originalFilename(s.filename);
            if (id == QLatin1String("A2")) {
                referenced.insert(original);
                EXPECT_EQ(hash(lib.readFile(flow.folderName + "/" + original)), hash(originalPixels(id)))
                    << "original of " << id.toStdString();
                if (!s.patches || s.patches->size() != 1)
                    ADD_FAILURE() << "the patch of " << id.toStdString() << " is not recorded";
            } else if (lib.exists(flow.folderName + "/" + original)) {
                // Kept at a first save: a copy of the capture, which the screen still shows.
                referenced.insert(original);
                EXPECT_EQ(hash(lib.readFile(flow.folderName + "/" + original)), hash(pixels(id)))
                    << "original of " << id.toStdString();
            }
            for (const RedactPatch& patch : s.patches.value_or(std::vector<RedactPatch>{})) {
                referenced.insert(patch.file);
                EXPECT_EQ(hash(lib.readFile(flow.folderName + "/" + patch.file)), hash(patchPixels(id)))
                    << "patch of " << id.toStdString();
            }
        }
        for (const QString& name : QDir(lib.path(flow.folderName)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            EXPECT_TRUE(referenced.count(name)) << "unreferenced file " << name.toStdString();
            EXPECT_FALSE(isLeftover(name)) << "leftover " << name.toStdString();
        }
    }
    // Every flow folder on disk is reachable through the index; nothing is left at the root.
    for (const QString& name : QDir(lib.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        EXPECT_FALSE(isLeftover(name)) << "leftover " << name.toStdString();
    for (const QString& app : QDir(lib.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString& category : QDir(lib.path(app)).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            for (const QString& leaf : QDir(lib.path(app + "/" + category)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
                const QString folder = app + "/" + category + "/" + leaf;
                EXPECT_TRUE(indexed.count(folder)) << "unreachable " << folder.toStdString();
            }
        }
    }
    return listed;
}

// A killed process loses nothing the kernel already has: syncing proves nothing here and
// only costs time. The steps still count.
int skipSync(FileSteps::Step step)
{
    return step == FileSteps::Step::sync || step == FileSteps::Step::syncFolder ? FileSteps::skip : 0;
}

// The fixture without syncs, for the same reason.
class NoSyncs {
public:
    NoSyncs() { FileSteps::setHook([](FileSteps::Step step, const QString&) { return skipSync(step); }); }
    ~NoSyncs() { FileSteps::setHook({}); }
};

// kill, noSpace and ioError hit one step; the last two hold from their step on: a disk that
// stays full (what writes data fails, renames and removals still go through), and a disk that
// fails everything.
enum class Fault { kill, noSpace, ioError, fullFromStep, brokenFromStep };

const char* label(Fault f)
{
    switch (f) {
    case Fault::kill: return "killed after step";
    case Fault::noSpace: return "ENOSPC at step";
    case Fault::ioError: return "EIO at step";
    case Fault::fullFromStep: return "ENOSPC on every write from step";
    case Fault::brokenFromStep: return "EIO on every step from";
    }
    return "";
}

// What a step answers under a fault that holds from step `k` on, as the `steps`-th step.
int persistentFault(Fault fault, int k, int steps, FileSteps::Step step)
{
    if (steps < k)
        return skipSync(step);
    if (fault == Fault::brokenFromStep)
        return EIO;
    switch (step) {
    case FileSteps::Step::create:
    case FileSteps::Step::write:
    case FileSteps::Step::sync:
    case FileSteps::Step::close:
    case FileSteps::Step::makeFolder: return ENOSPC;
    default: return skipSync(step);
    }
}

// Runs the operation with the fault at step `k`: a kill in a child process, which ends with
// SIGKILL when it was killed, else 0; a failing step in this process.
int runFaulted(const TempLibrary& lib, const Operation& op, Fault fault, int k)
{
    if (fault == Fault::fullFromStep || fault == Fault::brokenFromStep) {
        int steps = 0;
        FileSteps::setHook([&](FileSteps::Step step, const QString&) { return persistentFault(fault, k, ++steps, step); });
        try {
            op.run(lib.store());
        } catch (const std::exception&) {
        }
        FileSteps::setHook({});
        return 0;
    }
    if (fault != Fault::kill) {
        int steps = 0;
        FileSteps::setHook([&](FileSteps::Step step, const QString&) {
            return ++steps == k ? (fault == Fault::noSpace ? ENOSPC : EIO) : skipSync(step);
        });
        try {
            op.run(lib.store());
        } catch (const std::exception&) {
        }
        FileSteps::setHook({});
        return 0;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        int steps = 0;
        FileSteps::setHook([&](FileSteps::Step step, const QString&) {
            ++steps;
            if (fault == Fault::kill && steps == k + 1)
                ::raise(SIGKILL);
            if (fault != Fault::kill && steps == k)
                return fault == Fault::noSpace ? ENOSPC : EIO;
            return skipSync(step);
        });
        try {
            op.run(lib.store());
        } catch (const std::exception&) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

int countSteps(const Operation& op)
{
    TempLibrary lib;
    {
        const NoSyncs noSyncs;
        fixture(lib);
        op.prepare(lib);
    }
    int steps = 0;
    FileSteps::setHook([&](FileSteps::Step step, const QString&) {
        ++steps;
        return skipSync(step);
    });
    op.run(lib.store());
    FileSteps::setHook({});
    // The undisturbed run holds the invariants too.
    checkInvariants(lib);
    return steps;
}

}  // namespace

class StoreCrash : public ::testing::TestWithParam<Operation> {};

namespace {

// Runs `op` under `fault` at every step, opens the library again each time and checks it.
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

            const int status = runFaulted(lib, op, fault, k);
            if (fault == Fault::kill && k < steps)
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";
            else
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

            // Opening the library again.
            {
                const NoSyncs noSyncs;
                ASSERT_NO_THROW(JournalRun::open(lib.store()));
            }
            const std::map<QString, int> listed = checkInvariants(lib);
            for (const char* name : {"A1", "A2", "A3", "A4", "B1", "B2"}) {
                const QString id = QString::fromLatin1(name);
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

// The disk stays full (or broken) from some step on, through the operation's own undo; once
// it works again, opening the library finds every screen reachable and nothing set aside.
TEST_P(StoreCrash, FailuresThatPersistFromAStepOnLeaveEveryScreenReachable)
{
    faultEveryStep(GetParam(), {Fault::fullFromStep, Fault::brokenFromStep});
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
    fixture(lib);
    const FlowStore store = lib.store();
    test::writeClip(lib.path(kA + "/05.orig.mov"), QSize(64, 48), 20, 10, false);
    const QByteArray capture = lib.readFile(kA + "/05.orig.mov");
    FlowMeta meta = store.readMeta(kA);
    ScreenRef clipEntry;
    clipEntry.filename = QStringLiteral("05.mov");
    meta.screens.push_back(clipEntry);
    store.writeMeta(meta, kA);
    const QByteArray record = lib.readFile(kA + "/meta.json");
    const std::vector<RedactShape> zones{RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 1, 0.5}}};
    const RedactStyle style{1, 1, 1, 0.2, 6};

    // What the library does once the original is kept: bake beside the root, then one step.
    const auto bakeAndRecord = [&](const std::function<bool(double)>& progress) {
        FlowStore::StagedStill staged;
        staged.screenWas = FileIdentity::of(lib.path(kA + "/05.mov"));
        const std::optional<QString> baked =
            VideoRedactor::bakeToTemporary(zones, lib.path(kA + "/05.orig.mov"), style, progress, store.root());
        if (!baked)
            return false;
        staged.screen = *baked;
        return store.saveStillEdits(kA, "05.mov", zones, style, {}, staged) == FlowStore::StillSaved::saved;
    };
    const auto reset = [&] {
        lib.writeFile(kA + "/05.mov", capture);
        lib.writeFile(kA + "/meta.json", record);
    };

    reset();
    int steps = 0;
    FileSteps::setHook([&](FileSteps::Step step, const QString&) {
        ++steps;
        return skipSync(step);
    });
    ASSERT_TRUE(bakeAndRecord({}));
    FileSteps::setHook({});
    ASSERT_GT(steps, 5);

    // -1: killed halfway through the encoding; k: killed at step k.
    for (int k = -1; k < steps; ++k) {
        SCOPED_TRACE("killed at " + std::to_string(k));
        reset();
        const pid_t pid = ::fork();
        if (pid == 0) {
            int step = 0;
            FileSteps::setHook([&](FileSteps::Step s, const QString&) {
                if (step++ == k)
                    ::raise(SIGKILL);
                return skipSync(s);
            });
            try {
                bakeAndRecord([k](double fraction) {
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

        ASSERT_NO_THROW(JournalRun::open(store));
        const QStringList left = leftoversIn({lib.root(), lib.path(kA)});
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        const FlowMeta after = store.readMeta(kA);
        ASSERT_EQ(after.screens.size(), 5u);
        const bool listsZones = after.screens[4].redactions.has_value();
        if (lib.readFile(kA + "/05.mov") == capture) {
            EXPECT_FALSE(listsZones) << "the record lists zones the clip doesn't show";
        } else {
            EXPECT_TRUE(listsZones) << "the baked clip's zones are lost";
            EXPECT_TRUE(VideoReader(lib.path(kA + "/05.mov")).nextFrame().has_value()) << "the baked clip is whole";
        }
        EXPECT_EQ(lib.readFile(kA + "/05.orig.mov"), capture);
    }
}
