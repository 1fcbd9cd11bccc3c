#pragma once

// A small library of two flows whose screens carry their identity in their pixels, the store
// operations that change it, and the faults that cut them short: killing the process after a
// file step, or failing steps (once, or from a step on). checkInvariants tells whether the
// library opened afterwards still lists every screen with its own pixels.
#include "platform/library_lock.h"
#include "models/uuid_text.h"
#include "platform/file_steps.h"
#include "platform/file_system.h"
#include "platform/folder_lock.h"
#include "platform/video_reader.h"
#include "redaction/video_redactor.h"
#include "session/leftover_sessions.h"
#include "session/session_controller.h"
#include "storage/change_will_finish_error.h"
#include "storage/flow_deletion_cleanup_error.h"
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


namespace zembra::test::crash {


inline const QString kA = QStringLiteral("app/cat/a");
inline const QString kB = QStringLiteral("app/cat/b");

inline QByteArray hash(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha1); }
inline QByteArray pixels(const QString& id) { return "px:" + id.toUtf8(); }
inline QByteArray originalPixels(const QString& id) { return "orig:" + id.toUtf8(); }
inline QByteArray patchPixels(const QString& id) { return "patch:" + id.toUtf8(); }

// Each screen carries its identity in its display name; its file holds "px:<identity>". Screen
// A2 is edited: it has an original and a patch image.
inline void addFlow(const TempLibrary& lib, const QString& folder, const QString& prefix, int screens)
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

inline void fixture(const TempLibrary& lib)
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
    // Whether the library holds the operation's change.
    std::function<bool(const FlowStore&)> applied;
    // A2 may be reverted: its screen then holds its original's pixels, with neither original
    // nor patch left.
    bool revertsA2 = false;
    // Identities of captures staged for it, each kept exactly once: in a flow or still staged.
    QStringList captures = {};
    // Tried again on a healthy disk after it told a failure, as the user does.
    std::function<void()> again = {};
};

// The first screen of the record carrying that identity.
inline std::optional<ScreenRef> screenNamed(const FlowStore& s, const QString& folder, const QString& id)
{
    for (const ScreenRef& screen : s.readMeta(folder).screens) {
        if (screen.name == id)
            return screen;
    }
    return std::nullopt;
}

inline bool indexHas(const FlowStore& s, const std::function<bool(const FlowSummary&)>& wanted)
{
    const auto flows = s.loadIndexSnapshotForMutation().index.flows;
    return std::any_of(flows.begin(), flows.end(), wanted);
}

// A still's edits saved as the editor saves them: the files staged first (in the background),
// then put in place with the record. Its pixels stay those of the screen, its new patch image
// holds the patch's.
inline void saveStill(const FlowStore& s, const QString& filename, const QString& id)
{
    const RedactPatch patch{QUuid::createUuid(), filename.left(2) + ".patch-" + newUuidText() + ".png",
                            NormRect{0.3, 0.3, 0.2, 0.2}};
    FlowStore::StagedStill staged = s.stageCapture(kA, filename);
    s.stageStillFiles(staged, {{patch.file, patchPixels(id)}}, pixels(id));
    const FlowStore::StillSaved saved = s.saveStillEdits(
        kA, filename, std::vector<RedactShape>{RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 0.5, 0.5}}},
        RedactStyle{1, 1, 1, 0.2, 6}, {patch}, staged);
    if (saved != FlowStore::StillSaved::saved)
        throw std::runtime_error("not saved");
}

// An unpacked archive's flow folder beside the library.
inline QString importSource(const FlowStore& store)
{
    return store.root() + QStringLiteral("/../import/b");
}

inline void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }

// A capture session that never stopped: two stills and a clip in staging, their bytes carrying
// their identity.
inline const QString kSession = QStringLiteral("5f0c1d2e-3a4b-4c5d-8e6f-7a8b9c0d1e2f");
inline const QStringList kCaptures{QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")};

inline void stageSession(const TempLibrary& lib)
{
    const QString staging = QStringLiteral(".inprogress/") + kSession + QLatin1Char('/');
    lib.writeFile(staging + "01.png", pixels(kCaptures[0]));
    lib.writeFile(staging + "02.png", pixels(kCaptures[1]));
    lib.writeFile(staging + "03.mov", pixels(kCaptures[2]));
}

// The session the Stop rows resume and stop. It outlives a Stop that failed, as the capture
// screen's does, so that Stop can be tried again.
inline std::unique_ptr<SessionController>& stoppingSession()
{
    static std::unique_ptr<SessionController> session;
    return session;
}

inline const SessionController::StopRequest kNewFlowStop{QStringLiteral("Shop"), QStringLiteral("Checkout"),
                                                         QStringLiteral("Pay"), QStringLiteral("Test Phone")};
inline const QString kStoppedFlow = QStringLiteral("shop/pay/checkout");

// Resumes the staged session (appending to flow A, or as a new flow) and stops it.
inline void resumeAndStop(const FlowStore& s, bool append)
{
    stoppingSession() = std::make_unique<SessionController>(s, [] { return QImage(); });
    if (append)
        stoppingSession()->resume(kSession, kA, s.readMeta(kA).id);
    else
        stoppingSession()->resume(kSession);
    stoppingSession()->stop(kNewFlowStop);
}

inline void stopAgain()
{
    const std::unique_ptr<SessionController> session = std::move(stoppingSession());
    session->stop(kNewFlowStop);
}

// Whether one indexed flow lists every staged capture.
inline bool capturesSavedIn(const FlowStore& s, const QString& folder, std::size_t screens)
{
    return indexHas(s, [&](const FlowSummary& f) { return f.folderName == folder && f.screenCount == qint64(screens); })
        && s.readMeta(folder).screens.size() == screens;
}

inline std::vector<Operation> operations()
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
         [](const FlowStore& s) { s.renumberScreens(kA); }, {}, {},
         [](const FlowStore& s) { return s.readMeta(kA).screens.at(0).filename == "01.png"; }},
        {"reorder", nothing, [](const FlowStore& s) { s.reorderScreens(kA, {"03.png", "01.png", "04.png", "02.png"}); }, {}, {},
         [](const FlowStore& s) { return s.readMeta(kA).screens.at(0).name == "A3"; }},
        {"moveScreens", nothing, [](const FlowStore& s) { s.moveScreens(kA, {"02.png", "04.png"}, kB, 1); }, {}, {},
         [](const FlowStore& s) { return s.readMeta(kB).screens.size() == 4; }},
        {"duplicateScreens", nothing, [](const FlowStore& s) { s.duplicateScreens(kA, {"02.png", "03.png"}); },
         {{"A2", {1, 2}}, {"A3", {1, 2}}}, {}, [](const FlowStore& s) { return s.readMeta(kA).screens.size() == 6; }},
        {"deleteScreens", nothing, [](const FlowStore& s) { s.deleteScreens(kA, {"01.png", "02.png"}); },
         {{"A1", {0, 1}}, {"A2", {0, 1}}}, {{"A1", "A2"}},
         [](const FlowStore& s) { return s.readMeta(kA).screens.size() == 2; }},
        {"updateFlow", nothing,
         [](const FlowStore& s) {
             FlowMeta meta = s.readMeta(kA);
             meta.application = QStringLiteral("Other App");
             meta.name = QStringLiteral("Moved");
             s.updateFlow(meta, kA);
         },
         {}, {}, [](const FlowStore& s) { return indexHas(s, [](const FlowSummary& f) { return f.name == "Moved"; }); }},
        {"deleteFlow", nothing, [](const FlowStore& s) { s.deleteFlow(kB); }, {{"B1", {0, 1}}, {"B2", {0, 1}}},
         {{"B1", "B2"}}, [](const FlowStore& s) { return !indexHas(s, [](const FlowSummary& f) { return f.folderName == kB; }); }},
        // A2 saved with a new patch in place of its old one.
        {"saveEdits", nothing, [](const FlowStore& s) { saveStill(s, "02.png", "A2"); }, {}, {},
         [](const FlowStore& s) { return screenNamed(s, kA, "A2")->redactions.has_value(); }},
        // A3 saved for the first time: its capture is kept as the original.
        {"saveEditsFirst", nothing, [](const FlowStore& s) { saveStill(s, "03.png", "A3"); }, {}, {},
         [](const FlowStore& s) { return screenNamed(s, kA, "A3")->redactions.has_value(); }},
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
         {{"C1", {0, 1}}}, {}, [](const FlowStore& s) { return indexHas(s, [](const FlowSummary& f) { return f.screenCount == 3; }); }},
        // A capture session stopped: its captures make a new flow, in an application and a
        // category that don't exist yet.
        {"stopNewFlow", stageSession, [](const FlowStore& s) { resumeAndStop(s, false); }, {}, {},
         [](const FlowStore& s) { return capturesSavedIn(s, kStoppedFlow, 3); }, false, kCaptures, stopAgain},
        // ...or are added to flow A.
        {"stopAppend", stageSession, [](const FlowStore& s) { resumeAndStop(s, true); }, {}, {},
         [](const FlowStore& s) { return capturesSavedIn(s, kA, 7); }, false, kCaptures, stopAgain},
        // A flow's folder follows its name; a name saved alone; a screen put back as captured.
        {"renameFlow", nothing, [](const FlowStore& s) { s.renameFlow(kA, QStringLiteral("Renamed")); }, {}, {},
         [](const FlowStore& s) { return indexHas(s, [](const FlowSummary& f) { return f.folderName == "app/cat/renamed"; }); }},
        {"updateFlowName", nothing,
         [](const FlowStore& s) {
             FlowMeta meta = s.readMeta(kA);
             meta.name = QStringLiteral("Named");
             s.updateFlow(meta, kA);
         },
         {}, {}, [](const FlowStore& s) { return indexHas(s, [](const FlowSummary& f) { return f.name == "Named"; }); }},
        {"revertScreen", nothing, [](const FlowStore& s) { s.revertScreen(kA, QStringLiteral("02.png")); }, {}, {},
         [](const FlowStore& s) { return !screenNamed(s, kA, "A2")->patches.has_value(); }, true},
    };
}

// Names the file layer, the store and the journal use for work in progress.
inline bool isLeftover(const QString& name)
{
    return name.startsWith(QLatin1Char('.')) && name != QLatin1String(".thumbs") && name != LibraryLock::fileName();
}

// The identity a screen's bytes carry; empty when they carry none.
inline QString identityOf(const QByteArray& bytes)
{
    return bytes.startsWith("px:") ? QString::fromUtf8(bytes.mid(3)) : QString();
}

// The captures of the sessions the next window offers, by identity.
inline std::map<QString, int> offeredCaptures(const TempLibrary& lib)
{
    std::map<QString, int> offered;
    for (const LeftoverSession& session : SessionController::leftoversIn(lib.root())) {
        for (const QString& name : session.filenames) {
            const QString id = identityOf(lib.readFile(".inprogress/" + session.sessionID + "/" + name));
            EXPECT_FALSE(id.isEmpty()) << "staged " << name.toStdString() << " lost its bytes";
            ++offered[id];
        }
    }
    return offered;
}

// The work-in-progress names left in these folders.
inline QStringList leftoversIn(const QStringList& folders)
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

// Checks the library against the invariants; returns the screens listed per identity. With
// `a2MayBeReverted`, A2 is either as the fixture made it or reverted, whole either way.
inline std::map<QString, int> checkInvariants(const TempLibrary& lib, bool a2MayBeReverted = false)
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
            // A saved capture is named by nothing but its bytes.
            const QString id = s.name.value_or(identityOf(lib.readFile(flow.folderName + "/" + s.filename)));
            ++listed[id];
            referenced.insert(s.filename);
            const QString original = FlowStore::originalFilename(s.filename);
            if (id == QLatin1String("A2") && a2MayBeReverted && !s.patches && !s.redactions) {
                // Reverted: the screen file is the capture again, and nothing else of its edits stays.
                EXPECT_EQ(hash(lib.readFile(flow.folderName + "/" + s.filename)), hash(originalPixels(id)))
                    << "the reverted " << id.toStdString() << " does not hold its original's pixels";
                EXPECT_FALSE(lib.exists(flow.folderName + "/" + original)) << "the original of the reverted A2 stays";
                continue;
            }
            EXPECT_EQ(hash(lib.readFile(flow.folderName + "/" + s.filename)), hash(pixels(id)))
                << s.filename.toStdString() << " does not hold the pixels of " << id.toStdString();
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
    // A capture still staged is kept as well: what the next window offers.
    for (const auto& [id, n] : offeredCaptures(lib))
        listed[id] += n;
    // Every flow folder on disk is reachable through the index; nothing is left at the root,
    // nor in staging.
    for (const QString& name : QDir(lib.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name != QLatin1String(".inprogress")) {
            EXPECT_FALSE(isLeftover(name)) << "leftover " << name.toStdString();
        }
    }
    for (const QString& session : QDir(lib.path(".inprogress")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QStringList left = leftoversIn({lib.path(".inprogress/" + session)});
        // The session's lock file is the folder's own: it goes with the folder.
        left.removeAll(FolderLock::fileName());
        EXPECT_TRUE(left.isEmpty()) << "leftover in staging: " << left.join(' ').toStdString();
    }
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
inline int skipSync(FileSteps::Step step)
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
enum class Fault { kill, noSpace, ioError, fullFromStep, brokenFromStep, everythingFullFromStep };

inline const char* label(Fault f)
{
    switch (f) {
    case Fault::kill: return "killed after step";
    case Fault::noSpace: return "ENOSPC at step";
    case Fault::ioError: return "EIO at step";
    case Fault::fullFromStep: return "ENOSPC on every write from step";
    case Fault::brokenFromStep: return "EIO on every step from";
    case Fault::everythingFullFromStep: return "ENOSPC on every step from";
    }
    return "";
}

// What a step answers under a fault that holds from step `k` on, as the `steps`-th step.
inline int persistentFault(Fault fault, int k, int steps, FileSteps::Step step)
{
    if (steps < k)
        return skipSync(step);
    if (fault == Fault::brokenFromStep)
        return EIO;
    if (fault == Fault::everythingFullFromStep)
        return ENOSPC;
    switch (step) {
    case FileSteps::Step::create:
    case FileSteps::Step::write:
    case FileSteps::Step::sync:
    case FileSteps::Step::close:
    case FileSteps::Step::makeFolder: return ENOSPC;
    default: return skipSync(step);
    }
}

// What an operation told its caller: the change stands (also when it is finished later), or
// it failed.
enum class Told { stands, failed };

inline Told outcomeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ChangeWillFinishError&) {
    } catch (const FlowDeletionCleanupError&) {
        // Says the flow left the index.
    } catch (const std::exception&) {
        return Told::failed;
    }
    return Told::stands;
}

// Runs the operation with the fault at step `k`: a kill in a child process, which ends with
// SIGKILL when it was killed, else 0; a failing step in this process, which sets `told`. A
// fault that persists holds through the opening of the library that follows a failure, as
// the library reloads after one.
inline int runFaulted(const TempLibrary& lib, const Operation& op, Fault fault, int k, Told* told = nullptr)
{
    Told ignored;
    Told& answer = told ? *told : ignored;
    if (fault == Fault::fullFromStep || fault == Fault::brokenFromStep || fault == Fault::everythingFullFromStep) {
        int steps = 0;
        FileSteps::setHook([&](FileSteps::Step step, const QString&) { return persistentFault(fault, k, ++steps, step); });
        answer = outcomeOf([&] { op.run(lib.store()); });
        try {
            JournalRun::open(lib.store());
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
        answer = outcomeOf([&] { op.run(lib.store()); });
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

inline int countSteps(const Operation& op)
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
    stoppingSession().reset();
    // The undisturbed run holds the invariants too.
    checkInvariants(lib, op.revertsA2);
    return steps;
}


// Opens the library with an I/O error at its `r`-th step that can fail in its own way: a file
// not written (its creation; failing its write, sync or close ends the same), a rename, a
// rename whose folder sync fails, a removal, a folder creation. Answers whether the opening
// got that far.
inline bool openFailingAt(const FlowStore& store, int r)
{
    int steps = 0;
    FileSteps::setHook([&](FileSteps::Step step, const QString&) {
        using S = FileSteps::Step;
        const bool own = step != S::write && step != S::sync && step != S::close;
        return own && ++steps == r ? EIO : skipSync(step);
    });
    try {
        JournalRun::open(store);
    } catch (const std::exception&) {
    }
    FileSteps::setHook({});
    return steps >= r;
}

// Whether a journal other than those `known` holds the commit mark.
inline bool committedJournalOnDisk(const FlowStore& store, const QStringList& known = {})
{
    for (const QString& file : JournalRun::pending(store)) {
        if (known.contains(file))
            continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const std::optional<StoreJournal> journal = StoreJournal::decode(f.readAll());
        if (journal && journal->committed)
            return true;
    }
    return false;
}

// Runs `work` in a child process killed at its first file step once a journal it wrote holds
// the commit mark; the child's status.
inline int killAfterCommitMark(const FlowStore& store, const std::function<void()>& work)
{
    const QStringList earlier = JournalRun::pending(store);
    const pid_t pid = ::fork();
    if (pid == 0) {
        FileSteps::setHook([&](FileSteps::Step step, const QString&) {
            if (committedJournalOnDisk(store, earlier))
                ::raise(SIGKILL);
            return skipSync(step);
        });
        try {
            work();
        } catch (const std::exception&) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Flow A of the fixture with a clip "05.mov" listed last, its capture kept as its original.
struct ClipInFlow {
    explicit ClipInFlow(const TempLibrary& library) : lib(library), store(library.store())
    {
        fixture(lib);
        test::writeClip(lib.path(kA + "/05.orig.mov"), QSize(64, 48), 20, 10, false);
        capture = lib.readFile(kA + "/05.orig.mov");
        FlowMeta meta = store.readMeta(kA);
        ScreenRef clipEntry;
        clipEntry.filename = QStringLiteral("05.mov");
        meta.screens.push_back(clipEntry);
        store.writeMeta(meta, kA);
        record = lib.readFile(kA + "/meta.json");
        reset();
    }

    // What the library does once the original is kept: bake beside the root, then one step.
    bool bakeAndRecord(const std::function<bool(double)>& progress = {}) const
    {
        FlowStore::StagedStill staged;
        staged.screenWas = FileIdentity::of(lib.path(kA + "/05.mov"));
        const std::optional<QString> baked =
            VideoRedactor::bakeToTemporary(zones, lib.path(kA + "/05.orig.mov"), style, progress, store.root());
        if (!baked)
            return false;
        staged.screen = *baked;
        return store.saveStillEdits(kA, "05.mov", zones, style, {}, staged) == FlowStore::StillSaved::saved;
    }

    void reset() const
    {
        lib.writeFile(kA + "/05.mov", capture);
        lib.writeFile(kA + "/meta.json", record);
    }

    // The clip is the capture and its record lists no zones, or it is baked, whole, and its
    // record lists the zones; the original is the capture either way. Answers whether baked.
    bool expectClipAndRecordAgree() const
    {
        const FlowMeta after = store.readMeta(kA);
        if (after.screens.size() != 5u) {
            ADD_FAILURE() << "the clip's entry is gone";
            return false;
        }
        const bool listsZones = after.screens[4].redactions.has_value();
        EXPECT_EQ(lib.readFile(kA + "/05.orig.mov"), capture);
        if (!lib.exists(kA + "/05.mov")) {
            ADD_FAILURE() << "listed file missing: 05.mov";
            return false;
        }
        if (lib.readFile(kA + "/05.mov") == capture) {
            EXPECT_FALSE(listsZones) << "the record lists zones the clip doesn't show";
            return false;
        }
        EXPECT_TRUE(listsZones) << "the baked clip's zones are lost";
        EXPECT_TRUE(VideoReader(lib.path(kA + "/05.mov")).nextFrame().has_value()) << "the baked clip is whole";
        return true;
    }

    const TempLibrary& lib;
    const FlowStore store;
    QByteArray capture;
    QByteArray record;
    const std::vector<RedactShape> zones{RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 1, 0.5}}};
    const RedactStyle style{1, 1, 1, 0.2, 6};
};

}  // namespace zembra::test::crash
