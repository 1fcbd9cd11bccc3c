/*
 * Tests deleting flows from a temporary library with FlowStore. deleteFlow moves a flow folder
 * into a hidden quarantine beside it, writes the index without the folder's entries, removes the
 * quarantine and then prunes parent folders left empty; a failed index write moves the folder
 * back. The store's folderMover, folderRemover and indexWriter hooks are swapped for counting or
 * failing lambdas so that each step can fail on purpose. Each test then checks the disk tree, the
 * bytes of index.json and the error thrown. deleteFlowIfEmpty is checked to remove only flows with
 * no screens and no keep-when-empty flag.
 */
#include "platform/file_error.h"
#include "storage/flow_deletion_cleanup_error.h"
#include "storage/flow_deletion_rollback_error.h"
#include "storage/flow_store.h"
#include "json/json_error.h"
#include "platform/unsafe_name_error.h"
#include "storage/store_faults.h"
#include "support/temp_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace zembra;
using zembra::test::TempLibrary;
using zembra::test::tree;

namespace {

// Application, category and flow folders; the leaf "welcome" is what the quarantine name starts
// with.
const QString kFlow = QStringLiteral("photo-editor/sign-up/welcome");

// Index entries in their stored order, duplicates kept, so a test sees exactly which entries
// survived.
std::vector<QString> folderNames(const TempLibrary& lib)
{
    std::vector<QString> out;
    for (const auto& f : lib.store().loadIndexSnapshotForMutation().index.flows)
        out.push_back(f.folderName);
    return out;
}

// Hidden quarantine folders beside the flows of a category.
QStringList quarantines(const TempLibrary& lib, const QString& category)
{
    // Quarantine names start with a dot, so QDir::Hidden is needed for them to be listed.
    return QDir(lib.path(category)).entryList({"*.deleting-*"}, QDir::Dirs | QDir::Hidden);
}

}  // namespace

TEST(DeleteFlow, RemovesEveryEntryTheFolderAndEmptyParents)
{
    TempLibrary lib;
    lib.addFlow(kFlow, "Welcome", QStringLiteral("Photo Editor"), QStringLiteral("Sign Up"), 2);
    lib.addFlow("maps/travel/route", "Route", QStringLiteral("Maps"), QStringLiteral("Travel"));
    // A second entry naming the same folder goes too.
    FlowSummary twin = FlowStore::summary(test::sampleMeta("Twin"), kFlow);
    // The index now holds two entries, Welcome and Twin, for the one folder kFlow.
    lib.store().appendToIndex(twin);
    // Welcome, Twin and Route.
    ASSERT_EQ(folderNames(lib).size(), 3u);

    lib.store().deleteFlow(kFlow);

    EXPECT_EQ(folderNames(lib), std::vector<QString>{"maps/travel/route"});
    EXPECT_FALSE(lib.exists("photo-editor")) << "empty category and application folders are pruned";
    const LibraryIndex index = lib.store().loadIndexSnapshotForMutation().index;
    // Sign Up stays in the category order although its last flow is gone, next to Travel.
    ASSERT_EQ(index.categories.size(), 2u) << "the category order remembers the category";
    EXPECT_EQ(index.categories[0].name, "Sign Up");
}

TEST(DeleteFlow, PruningStopsAtFoldersThatStillHoldSomething)
{
    // Each case adds one file that must stop the pruning; left is the whole tree after deletion,
    // compared without index.json.
    const struct {
        const char* label;
        QString extra;
        QStringList left;
    } cases[] = {
        {"hidden file in the category", "photo-editor/sign-up/.keep", {"photo-editor", "photo-editor/sign-up", "photo-editor/sign-up/.keep"}},
        {"another category of the application", "photo-editor/other/x", {"photo-editor", "photo-editor/other", "photo-editor/other/x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempLibrary lib;
        lib.addFlow(kFlow, "Welcome", QStringLiteral("Photo Editor"), QStringLiteral("Sign Up"));
        lib.writeFile(c.extra, "x");
        lib.store().deleteFlow(kFlow);
        // With .keep, both sign-up and photo-editor stay; with another category, sign-up is pruned
        // but photo-editor stays.
        QStringList left = tree(lib.root());
        left.removeAll("index.json");
        EXPECT_EQ(left, c.left);
    }
}

TEST(DeleteFlow, FolderWithoutEntryOrEntryWithoutFolder)
{
    TempLibrary lib;
    lib.addFlow("maps/travel/route", "Route", QStringLiteral("Maps"), QStringLiteral("Travel"));
    // A folder on disk that no index entry names.
    lib.writeFile("maps/travel/stray/01.png", "x");
    // Held by shared_ptr so the copy of the lambda inside the store and this test see the same
    // count.
    auto writes = std::make_shared<int>(0);
    FlowStore store = lib.store();
    store.indexWriter = test::countingIndexWriter(writes);

    // On disk, not indexed: removed through quarantine, index not rewritten.
    store.deleteFlow("maps/travel/stray");
    EXPECT_FALSE(lib.exists("maps/travel/stray"));
    EXPECT_TRUE(quarantines(lib, "maps/travel").isEmpty());
    // No write at all: a folder with no entry is removed without rewriting index.json.
    EXPECT_EQ(*writes, 0);

    // Indexed, missing on disk: entry removed, nothing moved, parents pruned.
    QDir(lib.path("maps/travel/route")).removeRecursively();
    // Wraps the default mover so the folder is still moved while each move is counted.
    auto moves = std::make_shared<int>(0);
    store.folderMover = [moves](const QString& from, const QString& to) {
        ++*moves;
        FlowStore::defaultFolderMover()(from, to);
    };
    store.deleteFlow("maps/travel/route");
    // The stray deletion wrote nothing, so this one write is the route deletion.
    EXPECT_EQ(*writes, 1);
    // The folder is already gone, so nothing goes to quarantine.
    EXPECT_EQ(*moves, 0);
    EXPECT_TRUE(folderNames(lib).empty());
    // With route and stray both gone, travel and then maps are empty and pruned.
    EXPECT_FALSE(lib.exists("maps"));
}

TEST(DeleteFlow, FailedIndexWriteMovesTheFolderBackAndRethrowsTheWriteError)
{
    TempLibrary lib;
    lib.addFlow(kFlow, "Welcome", QStringLiteral("Photo Editor"), QStringLiteral("Sign Up"), 1);
    const QByteArray indexBefore = lib.readFile("index.json");
    const QStringList treeBefore = tree(lib.root());

    FlowStore store = lib.store();
    store.indexWriter = test::failingIndexWriter();
    try {
        store.deleteFlow(kFlow);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.kind(), FileError::Kind::writeFailed);
        EXPECT_EQ(e.path(), lib.path("index.json"));
    }
    // The tree matches before and after, so the move into quarantine was undone.
    EXPECT_EQ(tree(lib.root()), treeBefore) << "the folder is back and no quarantine is left";
    EXPECT_EQ(lib.readFile("index.json"), indexBefore);
}

TEST(DeleteFlow, FailedMoveBackLeavesTheDataInQuarantineAndSaysWhere)
{
    TempLibrary lib;
    lib.addFlow(kFlow, "Welcome", QStringLiteral("Photo Editor"), QStringLiteral("Sign Up"), 1);
    FlowStore store = lib.store();
    // Every index write fails, so deleteFlow must try to move the quarantined folder back.
    store.indexWriter = [](const QByteArray&, const QString& p) {
        throw FileError(FileError::Kind::writeFailed, p, "disk full");
    };
    // Call 1 moves the folder into quarantine and succeeds; call 2, the move back, fails with
    // "busy" naming the quarantine.
    store.folderMover = [calls = std::make_shared<int>(0)](const QString& from, const QString& to) {
        if (++*calls == 2)
            throw FileError(FileError::Kind::moveFailed, from, "busy");
        FlowStore::defaultFolderMover()(from, to);
    };

    try {
        store.deleteFlow(kFlow);
        ADD_FAILURE() << "no error";
    } catch (const FlowDeletionRollbackError& e) {
        const QStringList q = quarantines(lib, "photo-editor/sign-up");
        // Exactly one quarantine, holding the data that could not go back.
        ASSERT_EQ(q.size(), 1);
        // A dot, the flow's leaf, ".deleting-", then an uppercase UUID in hex groups of 8, 4, 4, 4
        // and 12.
        EXPECT_TRUE(QRegularExpression("^\\.welcome\\.deleting-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$").match(q[0]).hasMatch())
            << q[0].toStdString();
        const QString quarantine = lib.path("photo-editor/sign-up/" + q[0]);
        EXPECT_EQ(e.originalFolderPath(), lib.path(kFlow));
        EXPECT_EQ(e.quarantinePath(), quarantine);
        // The message names both places and carries both failures, the index write error first and
        // the rollback error second.
        EXPECT_EQ(e.text(), "Failed to update the flow index and move quarantined data back to " + lib.path(kFlow)
                                + ". Recoverable data remains at " + quarantine + ". Index error: Couldn’t write “"
                                + lib.path("index.json") + "”: disk full Move rollback error: Couldn’t move “"
                                + quarantine + "”: busy");
        // The screen file is whole in quarantine, the same size as the content the fixture wrote.
        EXPECT_EQ(QFile(quarantine + "/01.png").size(), QByteArray("png:01.png").size());
        // The index write error is kept and can be rethrown as its own FileError.
        EXPECT_THROW(e.indexWriteError().rethrow(), FileError);
    }
    // The failed write left the index as it was, still naming the flow.
    EXPECT_EQ(folderNames(lib), std::vector<QString>{kFlow});
}

TEST(DeleteFlow, FailedQuarantineRemovalKeepsTheIndexWithoutTheFlow)
{
    TempLibrary lib;
    lib.addFlow(kFlow, "Welcome", QStringLiteral("Photo Editor"), QStringLiteral("Sign Up"), 1);
    FlowStore store = lib.store();
    // Removal always fails, so the failure comes after the index has been written.
    store.folderRemover = [](const QString& p) { throw FileError(FileError::Kind::removeFailed, p, "in use"); };
    try {
        store.deleteFlow(kFlow);
        ADD_FAILURE() << "no error";
    } catch (const FlowDeletionCleanupError& e) {
        EXPECT_EQ(e.text(), "The flow was removed from the index, but its quarantined data could not be fully removed at "
                                + e.quarantinePath() + ". Cleanup error: Couldn’t remove “" + e.quarantinePath()
                                + "”: in use");
        // The data is still reachable at the path the error gives.
        EXPECT_TRUE(QFile::exists(e.quarantinePath() + "/01.png"));
    }
    EXPECT_TRUE(folderNames(lib).empty());
    EXPECT_EQ(quarantines(lib, "photo-editor/sign-up").size(), 1) << "parents are not pruned";
    // The flow folder itself is gone, moved to quarantine.
    EXPECT_FALSE(lib.exists(kFlow));
}

TEST(DeleteFlow, EarlyFailuresChangeNothing)
{
    const struct {
        const char* label;
        // Sets up the failure, either on the store's hooks or on the library's files.
        std::function<void(const TempLibrary&, FlowStore&)> arrange;
    } cases[] = {
        {"move to quarantine fails",
         [](const TempLibrary&, FlowStore& s) {
             s.folderMover = [](const QString& from, const QString&) {
                 throw FileError(FileError::Kind::moveFailed, from, "busy");
             };
         }},
        {"index unreadable", [](const TempLibrary& lib, FlowStore&) { lib.writeFile("index.json", "{\"flows\": ["); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempLibrary lib;
        lib.addFlow(kFlow, "Welcome", QStringLiteral("Photo Editor"), QStringLiteral("Sign Up"), 1);
        FlowStore store = lib.store();
        c.arrange(lib, store);
        const QByteArray indexBefore = lib.readFile("index.json");
        const QStringList treeBefore = tree(lib.root());
        // Either failure must surface as an AppError.
        EXPECT_THROW(store.deleteFlow(kFlow), AppError);
        EXPECT_EQ(tree(lib.root()), treeBefore);
        EXPECT_EQ(lib.readFile("index.json"), indexBefore);
    }
}

// A folder name from the index must never turn the deletion on the root or on anything outside it.
TEST(DeleteFlow, RefusesEmptyAndEscapingNames)
{
    TempLibrary lib;
    lib.addFlow(kFlow, "Welcome", QStringLiteral("Photo Editor"), QStringLiteral("Sign Up"), 1);
    QTemporaryDir outside;
    QFile victim(outside.path() + "/keep.txt");
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep");
    victim.close();
    // A link inside the library that leads outside it; deleting through it must not reach
    // keep.txt.
    ASSERT_TRUE(QFile::link(outside.path(), lib.path("photo-editor/link")));
    // A folder beside the library root, the target of the ".." names.
    const QString sibling = QFileInfo(lib.root()).path() + "/sibling";
    QDir().mkpath(sibling);

    // All three hooks share one counter; any call would mean a refused name got as far as moving,
    // removing or writing.
    auto calls = std::make_shared<int>(0);
    FlowStore store = lib.store();
    store.folderMover = [calls](const QString&, const QString&) { ++*calls; };
    store.folderRemover = [calls](const QString&) { ++*calls; };
    store.indexWriter = [calls](const QByteArray&, const QString&) { ++*calls; };
    const QByteArray indexBefore = lib.readFile("index.json");

    // Empty, dot, parent, root, an absolute path, escapes through "..", the link, a backslash and
    // a trailing slash.
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("/"), outside.path(),
                               QStringLiteral("../sibling"), QStringLiteral("photo-editor/../../sibling"),
                               QStringLiteral("photo-editor/link"), QStringLiteral("a\\b"), QStringLiteral("photo-editor/")}) {
        EXPECT_THROW(store.deleteFlow(bad), UnsafeNameError) << bad.toStdString();
    }
    // Each name was refused before any hook ran.
    EXPECT_EQ(*calls, 0);
    EXPECT_TRUE(QFile::exists(outside.path() + "/keep.txt"));
    EXPECT_TRUE(QFileInfo(sibling).isDir());
    EXPECT_TRUE(lib.exists(kFlow + "/01.png"));
    EXPECT_EQ(lib.readFile("index.json"), indexBefore);
}

TEST(DeleteFlowIfEmpty, DeletesOnlyEmptyFlowsNotKeptWhenEmpty)
{
    const struct {
        const char* label;
        int screens;
        // Absent and false both let an empty flow be deleted; only true keeps it.
        std::optional<bool> preserves;
        bool brokenMeta;
        bool deleted;
    } cases[] = {
        {"empty, keep flag absent", 0, std::nullopt, false, true},
        {"empty, keep flag false", 0, false, false, true},
        {"empty, kept when empty", 0, true, false, false},
        {"has screens", 2, std::nullopt, false, false},
        {"unreadable record", 0, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempLibrary lib;
        FlowMeta meta = lib.addFlow(kFlow, "Welcome", QStringLiteral("Photo Editor"), QStringLiteral("Sign Up"), c.screens);
        meta.preservesWhenEmpty = c.preserves;
        lib.store().writeMeta(meta, kFlow);
        // A record that cannot be read keeps the flow: the result is false, not an exception.
        if (c.brokenMeta)
            lib.writeFile(kFlow + "/meta.json", "{\"id\": 1}");

        EXPECT_EQ(lib.store().deleteFlowIfEmpty(kFlow), c.deleted);
        EXPECT_EQ(lib.exists(kFlow), !c.deleted);
        EXPECT_EQ(folderNames(lib).size(), c.deleted ? 0u : 1u);
    }
    TempLibrary lib;
    // A flow that does not exist gives false rather than an error.
    EXPECT_FALSE(lib.store().deleteFlowIfEmpty("missing/flow/here"));
}

// A folder name may use all 255 bytes a name can have; its quarantine name must still fit.
TEST(DeleteFlow, LongFolderNamesCanBeDeleted)
{
    // In UTF-8 these leaves take 230 bytes, 120 × 2 = 240 bytes and 63 × 3 + 2 = 191 bytes, so
    // counting characters would not match the byte limit.
    const QString leaves[] = {QString(230, QLatin1Char('a')), QString(120, QChar(0x00E9)),  // 240 bytes
                              QString(63, QChar(0x6587)) + QStringLiteral("ab")};             // 191 bytes
    for (const QString& leaf : leaves) {
        SCOPED_TRACE(leaf.size());
        TempLibrary lib;
        const QString flow = "photo-editor/sign-up/" + leaf;
        lib.addFlow(flow, "Long", QStringLiteral("Photo Editor"), QStringLiteral("Sign Up"), 1);
        // A second flow keeps sign-up from being pruned, so only the long flow disappears.
        lib.addFlow("photo-editor/sign-up/other", "Other", QStringLiteral("Photo Editor"), QStringLiteral("Sign Up"), 1);
        ASSERT_TRUE(lib.exists(flow + "/01.png"));

        lib.store().deleteFlow(flow);

        EXPECT_FALSE(lib.exists(flow));
        EXPECT_EQ(folderNames(lib), std::vector<QString>{"photo-editor/sign-up/other"});
        EXPECT_TRUE(quarantines(lib, "photo-editor/sign-up").isEmpty());
    }
    // Even a 255-byte leaf gives a quarantine leaf of at most 255 UTF-8 bytes, so the part of the
    // leaf kept in the name has to be shortened.
    EXPECT_LE(FlowStore::quarantineLeaf(QString(255, QLatin1Char('x'))).toUtf8().size(), 255);
}
