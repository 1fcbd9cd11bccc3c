// Opening the library after a crash, when that recovery itself fails or meets another
// journal's work: nothing a pending journal still needs is taken away, and the next opening
// finishes what the first could not.
#include "storage/crash_library.h"

using namespace zembra;
using namespace zembra::test::crash;
using zembra::test::TempLibrary;

namespace {

const Operation& operationNamed(const std::vector<Operation>& ops, const char* name)
{
    return *std::find_if(ops.begin(), ops.end(), [&](const Operation& op) { return std::strcmp(op.name, name) == 0; });
}

}  // namespace

// A still's save killed right after its commit mark leaves its new files staged at the root;
// the next opening fails once while putting them in place, and the one after that finishes the
// save: every screen file the record lists is there.
TEST(RecoveryAfterACommit, AStillSaveFinishesAfterAFailedRecovery)
{
    const std::vector<Operation> ops = operations();
    for (const char* name : {"saveEdits", "saveEditsFirst"}) {
        SCOPED_TRACE(name);
        const Operation& op = operationNamed(ops, name);
        TempLibrary lib;
        {
            const NoSyncs noSyncs;
            fixture(lib);
            op.prepare(lib);
        }
        const FlowStore store = lib.store();
        const int status = killAfterCommitMark(store, [&] { op.run(store); });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";
        ASSERT_EQ(JournalRun::pending(store).size(), 1);

        ASSERT_TRUE(openFailingAt(store, 1));
        EXPECT_EQ(JournalRun::pending(store).size(), 1) << "the journal whose recovery failed is kept";
        {
            const NoSyncs noSyncs;
            ASSERT_NO_THROW(JournalRun::open(store));
        }
        EXPECT_TRUE(JournalRun::pending(store).isEmpty());
        checkInvariants(lib);
        EXPECT_TRUE(op.applied(store)) << "the committed save was not finished";
    }
}

// The same for a clip's bake: the baked clip waits at the root for its journal.
TEST(RecoveryAfterACommit, AClipBakeFinishesAfterAFailedRecovery)
{
    TempLibrary lib;
    const ClipInFlow clip(lib);
    const int status = killAfterCommitMark(clip.store, [&] { clip.bakeAndRecord(); });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";
    ASSERT_EQ(JournalRun::pending(clip.store).size(), 1);

    ASSERT_TRUE(openFailingAt(clip.store, 1));
    EXPECT_EQ(JournalRun::pending(clip.store).size(), 1) << "the journal whose recovery failed is kept";
    ASSERT_NO_THROW(JournalRun::open(clip.store));
    EXPECT_TRUE(JournalRun::pending(clip.store).isEmpty());
    EXPECT_TRUE(clip.expectClipAndRecordAgree()) << "the committed bake was not finished";
    const QStringList left = leftoversIn({lib.root(), lib.path(kA)});
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

namespace {

// Flow A again from an archive, with one screen more, under a name of its own in the same
// category folder as B: the copy waits there under a hidden name until it is indexed.
void prepareImportOfA(const TempLibrary& lib)
{
    FlowMeta meta = lib.store().readMeta(kA);
    ScreenRef s;
    s.filename = QStringLiteral("05.png");
    s.name = QStringLiteral("C1");
    meta.screens.push_back(s);
    const QString source = lib.root() + QStringLiteral("/../import/a");
    QDir().mkpath(source);
    for (const ScreenRef& screen : meta.screens) {
        const QString original = FlowStore::originalFilename(screen.filename);
        if (lib.exists(kA + "/" + original))
            FileSystem::writeFileAtomically(source + "/" + original, lib.readFile(kA + "/" + original));
        for (const RedactPatch& patch : screen.patches.value_or(std::vector<RedactPatch>{}))
            FileSystem::writeFileAtomically(source + "/" + patch.file, lib.readFile(kA + "/" + patch.file));
        FileSystem::writeFileAtomically(source + "/" + screen.filename, pixels(*screen.name));
    }
    FileSystem::writeFileAtomically(source + "/meta.json", FlowStore::encoder().encode(meta));
}

void importA(const FlowStore& store)
{
    const QString source = store.root() + QStringLiteral("/../import/a");
    store.adoptFlow(decodeJson<FlowMeta>(FileSystem::readFile(source + "/meta.json")), source, kA);
}

// Kills the deletion of flow B right after it moved B's folder aside (its journal staged) or
// right after its commit mark.
int killDeletionOfB(const FlowStore& store, bool committed)
{
    if (committed)
        return killAfterCommitMark(store, [&] { store.deleteFlow(kB); });
    const pid_t pid = ::fork();
    if (pid == 0) {
        bool movedAside = false;
        FileSteps::setHook([&](FileSteps::Step step, const QString& path) {
            if (movedAside)
                ::raise(SIGKILL);
            movedAside = step == FileSteps::Step::rename && path.contains(QLatin1String(".deleting-"));
            return skipSync(step);
        });
        try {
            store.deleteFlow(kB);
        } catch (const std::exception&) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

}  // namespace

// A deletion of B and a committed import of A both left pending in the one category folder:
// recovering either first never takes the other's work for a leftover. The import is finished
// and B is deleted (or back, when its deletion was not yet committed).
TEST(RecoveryOrder, TwoJournalsInOneCategoryFolderAreRecoveredInEitherOrder)
{
    for (const bool deletionCommitted : {false, true}) {
        for (const bool deletionFirst : {true, false}) {
            SCOPED_TRACE(std::string(deletionCommitted ? "committed" : "staged") + " deletion, recovered "
                         + (deletionFirst ? "first" : "second"));
            TempLibrary lib;
            {
                const NoSyncs noSyncs;
                fixture(lib);
                prepareImportOfA(lib);
            }
            const FlowStore store = lib.store();
            int status = killDeletionOfB(store, deletionCommitted);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the deletion was not killed";
            status = killAfterCommitMark(store, [&] { importA(store); });
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the import was not killed";
            ASSERT_EQ(JournalRun::pending(store).size(), 2);

            {
                const NoSyncs noSyncs;
                ASSERT_NO_THROW(JournalRun::recover(store, {deletionFirst ? kB : kA}));
                ASSERT_NO_THROW(JournalRun::open(store));
            }
            EXPECT_TRUE(JournalRun::pending(store).isEmpty());
            const std::map<QString, int> listed = checkInvariants(lib);
            for (const char* id : {"A1", "A2", "A3", "A4", "C1"})
                EXPECT_EQ(listed.count(id) ? listed.at(id) : 0, 1) << id << " of the imported flow";
            for (const char* id : {"B1", "B2"})
                EXPECT_EQ(listed.count(id) ? listed.at(id) : 0, deletionCommitted ? 0 : 1) << id;
        }
    }
}

// A copy marked made but not yet put in place can be written to before the journal is
// finished (it is listed where it lies): finishing the journal keeps the newer record, and the
// index names it where the copy then is, never the hidden folder it was written in.
TEST(RecoveryAfterACommit, ARecordWrittenIntoAPendingCopyIsIndexedWhereTheCopyIsPut)
{
    TempLibrary lib;
    const FlowMeta old = lib.addFlow(QStringLiteral("shop/checkout/pay"), QStringLiteral("Pay (old)"),
                                     QStringLiteral("Shop"), QStringLiteral("Checkout"));
    const FlowStore store = lib.store();
    FlowMeta copied = old;
    copied.name = QStringLiteral("Pay");
    const QString staging = QStringLiteral("shop/checkout/.zembra-00000000-0000-0000-0000-000000000001.tmp");
    const QString final = QStringLiteral("shop/checkout/pay-2");
    QDir().mkpath(lib.path(staging));
    const QByteArray record = FlowStore::encoder().encode(copied);
    lib.writeFile(staging + QStringLiteral("/meta.json"), record);

    StoreJournal journal;
    journal.operation = QStringLiteral("adoptFlow");
    journal.committed = true;
    journal.copies.push_back({QString(), staging, true});
    journal.install.push_back({staging, final, true});
    journal.records.push_back({final + QStringLiteral("/meta.json"), std::nullopt, record, final});
    journal.removals.push_back(QStringLiteral("shop/checkout/pay"));
    journal.prune.push_back(QStringLiteral("shop/checkout/pay"));
    lib.writeFile(QStringLiteral(".zembra-journal-") + newUuidText(), journal.encode());

    // Written into the copy where it lies, as the library lists it: its index entry names it there.
    FlowMeta renamed = copied;
    renamed.name = QStringLiteral("Pay (renamed)");
    store.writeMeta(renamed, staging);
    store.appendToIndex(FlowStore::summary(renamed, staging));

    ASSERT_NO_THROW(JournalRun::open(store));
    EXPECT_TRUE(JournalRun::pending(store).isEmpty());
    const std::vector<FlowSummary> flows = store.loadIndexSnapshotForMutation().index.flows;
    ASSERT_EQ(flows.size(), 1u);
    EXPECT_EQ(flows.front().folderName, final);
    EXPECT_EQ(flows.front().name, QStringLiteral("Pay (renamed)"));
    EXPECT_EQ(store.readMeta(final).name, QStringLiteral("Pay (renamed)"));
    EXPECT_FALSE(QFileInfo::exists(lib.path(staging)));
    EXPECT_FALSE(QFileInfo::exists(lib.path(QStringLiteral("shop/checkout/pay"))));
}
