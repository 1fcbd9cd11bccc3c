/*
 * Tests the FlowStore operations that create, re-file, rename, adopt and move flow folders. Each
 * test checks both the result and what a failure leaves behind. Failures are injected by replacing
 * the store's directoryCreator, indexWriter, folderRemover or folderCopier. They are also injected
 * through FileSteps::setHook, which makes chosen file steps fail with EIO by path. The usual check
 * takes the folder tree and the raw index bytes before the call and compares them afterwards.
 * JournalRun::open puts back a move that was left half done, and JournalRun::pending lists journal
 * entries still outstanding.
 */
#include "storage/stale_target_error.h"
#include "storage/empty_flow_creation_error.h"
#include "storage/empty_flow_rollback_error.h"
#include "platform/file_error.h"
#include "platform/file_steps.h"
#include "storage/flow_store.h"
#include "storage/store_journal.h"
#include "json/json_error.h"
#include "platform/unsafe_name_error.h"
#include "storage/store_faults.h"
#include "support/temp_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>

using namespace zembra;
using zembra::test::TempLibrary;
using zembra::test::tree;
using zembra::test::folders;

namespace {

const QString kApp = QStringLiteral("Photo Editor");

// Reads the index back from disk through the store's snapshot loader.
LibraryIndex indexOf(const TempLibrary& lib)
{
    return lib.store().loadIndexSnapshotForMutation().index;
}

}  // namespace

TEST(CreateEmptyFlow, WritesATrimmedRecordItsFolderAndItsIndexEntry)
{
    TempLibrary lib;
    const FlowStore store = lib.store();
    // Surrounding whitespace is trimmed from the application and the name. The slugs are lowercase
    // and hyphenated, so "  Photo Editor\n" becomes photo-editor and " Sign Up \t" becomes
    // sign-up. The blank category is filed under uncategorized.
    const FlowSummary first = store.createEmptyFlow(QStringLiteral("  Photo Editor\n"), QStringLiteral(" Sign Up \t"),
                                                    QStringLiteral("  "), Date{123.5});
    EXPECT_EQ(first.folderName, "photo-editor/uncategorized/sign-up");
    EXPECT_EQ(first.application, kApp);
    EXPECT_EQ(first.name, "Sign Up");
    EXPECT_FALSE(first.categoryL1.has_value()) << "a blank category is stored as absent";
    EXPECT_EQ(first.screenCount, 0);

    const FlowMeta meta = store.readMeta(first.folderName);
    EXPECT_EQ(meta.id, first.id);
    // The id must be an uppercase, hyphenated UUID string.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(meta.id).hasMatch());
    EXPECT_EQ(meta.date, Date{123.5});
    // A new empty flow is marked to be kept while empty; it has no screens, no device name and a
    // 0×0 size.
    EXPECT_EQ(meta.preservesWhenEmpty, true);
    EXPECT_TRUE(meta.screens.empty());
    EXPECT_FALSE(meta.deviceName.has_value());
    EXPECT_EQ(meta.width, 0);
    EXPECT_EQ(meta.height, 0);

    // Same name in the same category: the next free leaf.
    const FlowSummary second = store.createEmptyFlow(kApp, QStringLiteral("Sign Up"), QStringLiteral("Onboarding"), Date{1});
    const FlowSummary third = store.createEmptyFlow(kApp, QStringLiteral("sign-up"), QStringLiteral("Onboarding"), Date{2});
    // second does not clash with the first flow because its category differs. third's "sign-up"
    // has the same slug as second, so it gets the -2 counter.
    EXPECT_EQ(second.folderName, "photo-editor/onboarding/sign-up");
    EXPECT_EQ(third.folderName, "photo-editor/onboarding/sign-up-2");

    const LibraryIndex index = indexOf(lib);
    ASSERT_EQ(index.flows.size(), 3u);
    EXPECT_EQ(index.flows[0], first);
    EXPECT_EQ(index.flows[2], third);
    // Only one category is listed: the first flow has none, and the two Onboarding flows share one
    // entry.
    ASSERT_EQ(index.categories.size(), 1u);
    EXPECT_EQ(index.categories[0].name, "Onboarding");
}

TEST(CreateEmptyFlow, RefusesAMissingApplicationOrNameBeforeTouchingAnything)
{
    const struct {
        std::optional<QString> application;
        QString name;
        EmptyFlowCreationError::Kind kind;
        const char* text;
    } cases[] = {
        {std::nullopt, "Flow", EmptyFlowCreationError::Kind::missingApplication, "Select an application first."},
        {QStringLiteral(" \n "), "Flow", EmptyFlowCreationError::Kind::missingApplication, "Select an application first."},
        {QStringLiteral(" "), " ", EmptyFlowCreationError::Kind::missingApplication, "Select an application first."},
        {kApp, " \n\t ", EmptyFlowCreationError::Kind::missingName, "Enter a flow name."},
    };
    for (const auto& c : cases) {
        TempLibrary lib;
        try {
            lib.store().createEmptyFlow(c.application, c.name, std::nullopt, Date{0});
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EmptyFlowCreationError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.text(), QString::fromUtf8(c.text));
        }
        // An empty tree proves the refusal came before any folder was made.
        EXPECT_TRUE(tree(lib.root()).isEmpty()) << c.text;
    }
}

// Each failing step, over each state the parent folders were in before: only what the call made
// (and left empty) is taken away, and the step's own error reaches the caller.
TEST(CreateEmptyFlow, RollbackRemovesOnlyTheFoldersItCreated)
{
    // flowFolder fails only when the leaf folder itself is created. record uses a NaN date, which
    // makes encoding the record throw JsonError. index fails the index write.
    enum class Step { flowFolder, record, index };
    const struct {
        const char* label;
        Step step;
    } steps[] = {{"flow folder creation", Step::flowFolder}, {"record encoding", Step::record}, {"index write", Step::index}};
    // Layouts present before the call. Folders the call did not make, even empty ones like
    // photo-editor/sign-up, must survive the rollback.
    const struct {
        const char* label;
        QStringList before;
    } states[] = {
        {"nothing", {}},
        {"application folder", {"photo-editor", "photo-editor/other"}},
        {"empty category folder", {"photo-editor", "photo-editor/sign-up"}},
    };

    for (const auto& step : steps) {
        for (const auto& state : states) {
            SCOPED_TRACE(std::string(step.label) + " after " + state.label);
            TempLibrary lib;
            // An unrelated flow gives an existing index.json whose bytes can be compared.
            lib.addFlow("maps/travel/route", "Route", QStringLiteral("Maps"), QStringLiteral("Travel"));
            for (const QString& folder : state.before)
                QDir().mkpath(lib.path(folder));
            const QByteArray indexBefore = lib.readFile("index.json");
            const QStringList treeBefore = tree(lib.root());

            FlowStore store = lib.store();
            if (step.step == Step::flowFolder) {
                // Calls that create intermediate folders are passed through to the real creator,
                // so the parents are made and must then be rolled back. Only the leaf creation
                // throws.
                store.directoryCreator = [create = store.directoryCreator](const QString& p, bool intermediates) {
                    if (!intermediates)
                        throw test::injectedError(FileError::Kind::createFailed, p);
                    create(p, intermediates);
                };
            }
            if (step.step == Step::index)
                store.indexWriter = test::failingIndexWriter();
            const Date date{step.step == Step::record ? std::numeric_limits<double>::quiet_NaN() : 0.0};

            if (step.step == Step::record)
                EXPECT_THROW(store.createEmptyFlow(kApp, "Welcome", QStringLiteral("Sign Up"), date), JsonError);
            else
                EXPECT_THROW(store.createEmptyFlow(kApp, "Welcome", QStringLiteral("Sign Up"), date), FileError);
            // An unchanged tree shows that only the folders this call made were removed.
            EXPECT_EQ(tree(lib.root()), treeBefore);
            EXPECT_EQ(lib.readFile("index.json"), indexBefore);
        }
    }
}

TEST(CreateEmptyFlow, FailedCleanupIsReportedWithBothErrors)
{
    // Each case expects the rollback error to name either the category folder or the flow folder
    // inside it, whichever could not be cleaned up.
    const QString category = QStringLiteral("photo-editor/sign-up");
    const QString flow = category + QStringLiteral("/welcome");
    const QString indexError = QStringLiteral("index failed");

    // How the remover behaves, which step failed, which folder the error names, what the cleanup error says.
    const struct {
        const char* label;
        bool failFlowFolder;
        std::function<void(const QString&)> remover;
        QString namedFolder;
        QString cleanupText;
        QStringList left;
    } cases[] = {
        {"remover fails on the flow folder", false,
         [](const QString& p) { throw test::injectedError(FileError::Kind::removeFailed, p); }, flow,
         "Couldn’t remove “%1/" + flow + "”: injected failure", {"photo-editor", category, flow, flow + "/meta.json"}},
        {"remover reports success but leaves the flow folder", false, [](const QString&) {}, flow,
         "The flow folder still exists at %1/" + flow + " after cleanup.", {"photo-editor", category, flow, flow + "/meta.json"}},
        {"flow folder removed, category folder removal fails", false,
         [](const QString& p) {
             // Only the flow leaf ends in /welcome; it goes to the real remover, and removing the
             // category folder then fails.
             if (p.endsWith("/welcome"))
                 FlowStore::defaultFolderRemover()(p);
             else
                 throw test::injectedError(FileError::Kind::removeFailed, p);
         },
         flow, "Couldn’t remove “%1/" + category + "”: injected failure", {"photo-editor", category}},
        {"flow folder never made, category removal leaves it", true, [](const QString&) {}, category,
         "The flow folder still exists at %1/" + category + " after cleanup.", {"photo-editor", category}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempLibrary lib;
        FlowStore store = lib.store();
        store.folderRemover = c.remover;
        // The index write always fails, so in the first three cases the save error is this write
        // error.
        store.indexWriter = [&](const QByteArray&, const QString& p) {
            throw FileError(FileError::Kind::writeFailed, p, indexError);
        };
        if (c.failFlowFolder) {
            store.directoryCreator = [create = store.directoryCreator](const QString& p, bool intermediates) {
                if (!intermediates)
                    throw test::injectedError(FileError::Kind::createFailed, p);
                create(p, intermediates);
            };
        }
        try {
            store.createEmptyFlow(kApp, "Welcome", QStringLiteral("Sign Up"), Date{0});
            ADD_FAILURE() << "no error";
        } catch (const EmptyFlowRollbackError& e) {
            // The save error is the first failure: the leaf creation in the last case, the index
            // write otherwise.
            const QString saveText = c.failFlowFolder
                                         ? "Couldn’t create “" + lib.path(flow) + "”: injected failure"
                                         : "Couldn’t write “" + lib.path("index.json") + "”: " + indexError;
            EXPECT_EQ(e.folderPath(), lib.path(c.namedFolder));
            // The message joins the folder, the save error and the cleanup error in that order; %1
            // in the cleanup text is the library root.
            EXPECT_EQ(e.text(), "Failed to save the flow and remove its folder at " + lib.path(c.namedFolder)
                                    + ". Save error: " + saveText + " Cleanup error: " + c.cleanupText.arg(lib.root()));
            // The original save error is kept and can be rethrown as its own FileError.
            EXPECT_THROW(e.persistenceError().rethrow(), FileError);
        }
        EXPECT_EQ(tree(lib.root()), c.left);
    }
}

TEST(UpdateFlow, RefilesToAnotherCategoryAndPrunesTheOldOne)
{
    TempLibrary lib;
    FlowMeta meta = lib.addFlow("photo-editor/sign-up/welcome", "Welcome", kApp, QStringLiteral("Sign Up"), 2);
    lib.addFlow("photo-editor/onboarding/welcome", "Welcome", kApp, QStringLiteral("Onboarding"));

    // Onboarding already holds a welcome folder, so the re-filed flow takes the next free leaf,
    // welcome-2.
    meta.categoryL1 = QStringLiteral("Onboarding");
    meta.deviceName = QStringLiteral("Other Phone");
    const QString name = lib.store().updateFlow(meta, "photo-editor/sign-up/welcome");

    EXPECT_EQ(name, "photo-editor/onboarding/welcome-2");
    EXPECT_EQ(lib.store().readMeta(name), meta);
    // addFlow's screen files hold "png:" followed by their file name.
    EXPECT_EQ(lib.readFile(name + "/02.png"), "png:02.png") << "the screens moved with the folder";
    EXPECT_FALSE(lib.exists("photo-editor/sign-up")) << "the emptied category folder is pruned";
    EXPECT_TRUE(lib.exists("photo-editor/onboarding/welcome"));
    const LibraryIndex index = indexOf(lib);
    // The re-filed flow keeps its first place in the index, and its screen count comes from the
    // record.
    EXPECT_EQ(folders(index.flows), (std::vector<QString>{name, "photo-editor/onboarding/welcome"}));
    EXPECT_EQ(index.flows[0].screenCount, 2);
}

TEST(UpdateFlow, SameSlugKeepsTheFolderAndRewritesTheRecord)
{
    TempLibrary lib;
    FlowMeta meta = lib.addFlow("photo-editor/sign-up/welcome", "Welcome", kApp, QStringLiteral("Sign Up"));
    // "sign up!" has the slug sign-up, which is the current category folder, so nothing moves. The
    // index still takes the new category text as given.
    meta.categoryL1 = QStringLiteral("sign up!");
    meta.name = QStringLiteral("Hello");
    EXPECT_EQ(lib.store().updateFlow(meta, "photo-editor/sign-up/welcome"), "photo-editor/sign-up/welcome");
    EXPECT_EQ(lib.store().readMeta("photo-editor/sign-up/welcome"), meta);
    const LibraryIndex index = indexOf(lib);
    ASSERT_EQ(index.flows.size(), 1u);
    EXPECT_EQ(index.flows[0].name, "Hello");
    EXPECT_EQ(index.flows[0].categoryL1, QStringLiteral("sign up!"));
}

// The index still names the old folder when the write after the move fails, so the folder goes back.
TEST(UpdateFlow, FailedWriteAfterTheMovePutsTheFolderBack)
{
    TempLibrary lib;
    FlowMeta meta = lib.addFlow("photo-editor/sign-up/welcome", "Welcome", kApp, QStringLiteral("Sign Up"), 1);
    const QByteArray indexBefore = lib.readFile("index.json");
    const QStringList treeBefore = tree(lib.root());

    FlowStore store = lib.store();
    store.indexWriter = test::failingIndexWriter();
    // A new application means a move to maps/sign-up/welcome before the index write, which then
    // fails.
    meta.application = QStringLiteral("Maps");
    EXPECT_THROW(store.updateFlow(meta, "photo-editor/sign-up/welcome"), FileError);

    EXPECT_EQ(lib.readFile("index.json"), indexBefore);
    EXPECT_TRUE(lib.exists("photo-editor/sign-up/welcome/01.png"));
    EXPECT_FALSE(lib.exists("maps")) << "the folders made for the move are gone again";
    const QStringList treeAfter = tree(lib.root());
    EXPECT_EQ(treeAfter, treeBefore);
}

// The record written into the moved folder goes back with it: the old folder must not keep
// a record that its index entry and folder disagree with.
TEST(UpdateFlow, FailedIndexWriteAfterTheMovePutsTheRecordBackToo)
{
    TempLibrary lib;
    FlowMeta meta = lib.addFlow("photo-editor/sign-up/welcome", "Welcome", kApp, QStringLiteral("Sign Up"), 1);
    // The record's exact bytes are kept so the put-back can be compared.
    const QByteArray metaBefore = lib.readFile("photo-editor/sign-up/welcome/meta.json");

    FlowStore store = lib.store();
    store.indexWriter = test::failingIndexWriter();
    meta.application = QStringLiteral("Maps");
    meta.name = QStringLiteral("Renamed");
    EXPECT_THROW(store.updateFlow(meta, "photo-editor/sign-up/welcome"), FileError);

    EXPECT_EQ(lib.readFile("photo-editor/sign-up/welcome/meta.json"), metaBefore);
    EXPECT_EQ(lib.store().readMeta("photo-editor/sign-up/welcome").application, kApp);
    // With a working index the same update then moves the flow.
    EXPECT_EQ(lib.store().updateFlow(meta, "photo-editor/sign-up/welcome"), "maps/sign-up/welcome");
}

TEST(UpdateFlow, FailedMoveChangesNothing)
{
    TempLibrary lib;
    FlowMeta meta = lib.addFlow("photo-editor/sign-up/welcome", "Welcome", kApp, QStringLiteral("Sign Up"));
    const QByteArray indexBefore = lib.readFile("index.json");
    const QByteArray metaBefore = lib.readFile("photo-editor/sign-up/welcome/meta.json");

    FlowStore store = lib.store();
    // Every folder creation fails, so the move never starts and neither the record nor the index
    // is written.
    store.directoryCreator = [](const QString& p, bool) { throw test::injectedError(FileError::Kind::createFailed, p); };
    meta.categoryL1 = QStringLiteral("Onboarding");
    EXPECT_THROW(store.updateFlow(meta, "photo-editor/sign-up/welcome"), FileError);
    EXPECT_EQ(lib.readFile("index.json"), indexBefore);
    EXPECT_EQ(lib.readFile("photo-editor/sign-up/welcome/meta.json"), metaBefore);
    // An old folder that climbs out of the library is refused.
    EXPECT_THROW(store.updateFlow(meta, "../escape"), UnsafeNameError);
}

TEST(RenameFlow, FollowsTheNameOrLeavesEverythingAlone)
{
    const struct {
        const char* label;
        QString folder;
        QString newName;
        QStringList otherFolders;
        QString expected;
    } cases[] = {
        {"same slug", "app/cat/sign-up", "Sign-up", {}, "app/cat/sign-up"},
        {"new name", "app/cat/sign-up", "Log In", {}, "app/cat/log-in"},
        {"name taken", "app/cat/sign-up", "Log In", {"app/cat/log-in"}, "app/cat/log-in-2"},
        {"counter dropped when free again", "app/cat/flow-2", "Flow", {}, "app/cat/flow"},
        {"taken name resolves back to own leaf", "app/cat/flow-2", "Flow", {"app/cat/flow"}, "app/cat/flow-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempLibrary lib;
        const FlowMeta meta = lib.addFlow(c.folder, "Old", QStringLiteral("App"), QStringLiteral("Cat"), 1);
        for (const QString& other : c.otherFolders)
            QDir().mkpath(lib.path(other));
        const QByteArray indexBefore = lib.readFile("index.json");

        EXPECT_EQ(lib.store().renameFlow(c.folder, c.newName), c.expected);
        EXPECT_TRUE(lib.exists(c.expected + "/01.png"));
        // Renaming moves the folder but leaves the record alone, so the name in it stays "Old".
        EXPECT_EQ(lib.store().readMeta(c.expected), meta) << "the record is not written";
        if (c.expected == c.folder) {
            EXPECT_EQ(lib.readFile("index.json"), indexBefore);
        } else {
            EXPECT_FALSE(lib.exists(c.folder));
            // The index entry now points at the new folder only.
            EXPECT_EQ(folders(indexOf(lib).flows), std::vector<QString>{c.expected});
        }
    }
}

// The index finds a flow by its record: a folder moved without one would be listed nowhere.
TEST(RenameFlow, UnreadableRecordIsRefusedAndMovesNothing)
{
    TempLibrary lib;
    lib.addFlow("app/cat/one", "One", QStringLiteral("App"), QStringLiteral("Cat"));
    // Corrupting the record makes the rename refuse with recordMissing before it moves anything.
    lib.writeFile("app/cat/one/meta.json", "{broken");
    const QByteArray indexBefore = lib.readFile("index.json");
    const QStringList treeBefore = tree(lib.root());

    try {
        lib.store().renameFlow("app/cat/one", "First");
        ADD_FAILURE() << "not refused";
    } catch (const StaleTargetError& e) {
        EXPECT_EQ(e.kind(), StaleTargetError::Kind::recordMissing);
        EXPECT_EQ(e.text(), QStringLiteral("This flow's record can't be read. Nothing was renamed."));
    }
    EXPECT_EQ(lib.readFile("index.json"), indexBefore);
    EXPECT_EQ(tree(lib.root()), treeBefore);
}

// The index still names the old folder when its write fails, so the folder goes back there
// rather than leave an entry that leads nowhere.
TEST(RenameFlow, FailingIndexPutsTheFolderBack)
{
    TempLibrary lib;
    lib.addFlow("app/cat/two", "Two", QStringLiteral("App"), QStringLiteral("Cat"), 1);
    const QByteArray indexBefore = lib.readFile("index.json");
    const QStringList treeBefore = tree(lib.root());

    FlowStore failing = lib.store();
    failing.indexWriter = test::failingIndexWriter();
    // The folder has already moved when the index write fails, so it must be moved back to
    // app/cat/two.
    EXPECT_THROW(failing.renameFlow("app/cat/two", "Second"), FileError);
    EXPECT_EQ(lib.readFile("index.json"), indexBefore);
    EXPECT_TRUE(lib.exists("app/cat/two/01.png"));
    EXPECT_FALSE(lib.exists("app/cat/second"));
    EXPECT_EQ(tree(lib.root()), treeBefore);
}

// A move of a flow's folder that fails on the way is put back; the failure names the flow as
// the user knows it and the folder that holds it now, never the one it was on its way to. When
// putting it back fails too, it names the folder the flow is left in, until the next open puts
// it back.
TEST(FlowFolderMoves, AFailureNamesTheFlowAndTheFolderThatHoldsIt)
{
    const QString folder = QStringLiteral("photo-editor/sign-up/welcome");
    const auto refile = [&](const FlowStore& store, FlowMeta meta) {
        meta.categoryL1 = QStringLiteral("Onboarding");
        return store.updateFlow(meta, folder);
    };
    const auto rename = [&](const FlowStore& store, const FlowMeta&) { return store.renameFlow(folder, "Hello"); };
    // Journal files live under the library with this prefix in their name.
    const auto journal = [](const QString& path) { return path.contains(QStringLiteral("/.zembra-journal-")); };
    const auto index = [](const QString& path) { return path.endsWith(QStringLiteral("/index.json")); };
    const struct {
        const char* label;
        std::function<QString(const FlowStore&, const FlowMeta&)> move;
        // The file step that fails, by the path it acts on.
        std::function<bool(const QString&)> fails;
        // Where the flow is left when it can't be put back.
        const char* leftIn = nullptr;
        // The folder of the new category that can't be made, named after where the flow is.
        const char* notMade = nullptr;
    } cases[] = {
        {"re-filed, its record not written", refile,
         [](const QString& path) { return path.contains(QStringLiteral("/photo-editor/onboarding/welcome/")); }},
        {"re-filed, its journal not written", refile, journal},
        {"re-filed, the index not written", refile, index},
        {"re-filed, its new category's folder not made", refile,
         [](const QString& path) { return path.endsWith(QStringLiteral("/photo-editor/onboarding")); }, nullptr,
         "photo-editor/onboarding"},
        // The journal's second write is its commit mark; the move back is the only one into
        // the flow's own folder.
        {"re-filed, its commit mark not written nor its folder put back", refile,
         [&](const QString& path) {
             // A journal path that already exists and is not the staged copy is the commit mark's
             // write. Failing it together with any step onto the original folder stops the
             // put-back, leaving the flow in onboarding/welcome.
             return (journal(path) && !path.endsWith(QStringLiteral(".staged")) && QFileInfo::exists(path))
                 || path.endsWith(QStringLiteral("/photo-editor/sign-up/welcome"));
         },
         "photo-editor/onboarding/welcome"},
        {"renamed, its journal not written", rename, journal},
        {"renamed, the index not written", rename, index},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempLibrary lib;
        const FlowMeta meta = lib.addFlow(folder, "Welcome", kApp, QStringLiteral("Sign Up"), 1);
        const QStringList treeBefore = tree(lib.root());
        const QByteArray indexBefore = lib.readFile("index.json");

        // The hook returns EIO for matching paths and 0 to let other steps proceed. The guard
        // clears it even if an assertion returns early.
        FileSteps::setHook([&](FileSteps::Step, const QString& path) { return c.fails(path) ? EIO : 0; });
        const auto unhook = qScopeGuard([] { FileSteps::setHook({}); });
        // The system text for EIO ends each expected message.
        const QString reason = QString::fromLocal8Bit(std::strerror(EIO));
        try {
            c.move(lib.store(), meta);
            ADD_FAILURE() << "no failure";
        } catch (const FileError& e) {
            // There are three message forms: left elsewhere until the next open, a category folder
            // that could not be made, or still in its original folder.
            const QString told = c.leftIn
                ? QStringLiteral("“Welcome” is in “%1” until the library next opens, which puts it back in “%2”: %3.")
                      .arg(lib.path(c.leftIn), lib.path(folder), reason)
                : c.notMade ? QStringLiteral("“Welcome” is still in “%1”. Couldn’t create “%2”: %3.")
                                  .arg(lib.path(folder), lib.path(c.notMade), reason)
                            : QStringLiteral("“Welcome” is still in “%1”: %2.").arg(lib.path(folder), reason);
            EXPECT_EQ(e.text().toStdString(), told.toStdString());
        }
        FileSteps::setHook({});
        if (c.leftIn) {
            EXPECT_EQ(lib.store().readMeta(c.leftIn), meta) << "the folder named holds the flow";
            // Opening the journal replays the unfinished move, which takes the flow out of leftIn
            // and restores the index bytes.
            JournalRun::open(lib.store());
            EXPECT_FALSE(lib.exists(c.leftIn)) << "the next open put it back";
            EXPECT_EQ(lib.readFile("index.json"), indexBefore);
        } else {
            EXPECT_EQ(tree(lib.root()), treeBefore);
        }
        // Whichever step failed, the flow ends up in its original folder with its original record.
        EXPECT_EQ(lib.store().readMeta(folder), meta) << "the folder named holds the flow";
    }
}

TEST(AdoptFlow, CopiesTheFolderUnderAFreeNameAndIndexesIt)
{
    TempLibrary lib;
    lib.addFlow("maps/travel/route", "Route", QStringLiteral("Maps"), QStringLiteral("Travel"));
    QTemporaryDir outside;
    const QString source = outside.path() + "/route";
    QDir().mkpath(source + "/.thumbs/v1");
    QFile f(source + "/01.png");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pixels");
    f.close();
    // A stale meta.json in the source must be replaced by the record given to adoptFlow.
    QFile stale(source + "/meta.json");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("{stale}");
    stale.close();

    FlowMeta meta = test::sampleMeta("Route", 1);
    meta.application = QStringLiteral("Maps");
    meta.categoryL1 = QStringLiteral("Travel");
    // A trailing slash on the source is accepted, and the leaf is still route, taken here, so it
    // becomes route-2.
    const QString name = lib.store().adoptFlow(meta, source + "/");

    EXPECT_EQ(name, "maps/travel/route-2");
    EXPECT_EQ(lib.readFile(name + "/01.png"), "pixels");
    EXPECT_TRUE(QFileInfo(lib.path(name + "/.thumbs/v1")).isDir());
    EXPECT_EQ(lib.store().readMeta(name), meta) << "the given record replaces the copied one";
    // Adoption copies, so the source stays where it was.
    EXPECT_TRUE(QFileInfo::exists(source + "/01.png")) << "the source stays in place";
    const LibraryIndex index = indexOf(lib);
    ASSERT_EQ(index.flows.size(), 2u);
    EXPECT_EQ(index.flows[1], FlowStore::summary(meta, name));

    // A missing source throws FileError and leaves no folder in the library.
    EXPECT_THROW(lib.store().adoptFlow(meta, outside.path() + "/missing"), FileError);
    EXPECT_FALSE(lib.exists("maps/travel/missing"));
}

TEST(AdoptFlow, ReplacingRemovesTheOldFolderOnlyOnceTheCopyCheckedOut)
{
    QTemporaryDir outside;
    const QString source = outside.path() + "/route";
    QDir().mkpath(source + "/.thumbs/v1");
    for (const char* name : {"01.png", ".thumbs/v1/01.jpg"}) {
        QFile f(source + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("bytes of ") + name);
    }
    const auto write = [](const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    struct Case {
        const char* what;
        std::function<void(const QString& copy)> spoil;  // after the copy, before the check
    };
    // Each spoil makes the copy differ from the source: shorter content, changed content, a
    // missing file or an extra file. The check must catch each one.
    const Case cases[] = {
        {"a file cut short", [&](const QString& copy) { write(copy + "/01.png", "bytes"); }},
        {"a file changed", [&](const QString& copy) { write(copy + "/.thumbs/v1/01.jpg", "bytes of 01.JPG"); }},
        {"a file missing", [](const QString& copy) { QFile::remove(copy + "/01.png"); }},
        {"a file too many", [&](const QString& copy) { write(copy + "/02.png", "?"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempLibrary lib;
        FlowMeta old = lib.addFlow("maps/travel/route", "Route", QStringLiteral("Maps"), QStringLiteral("Travel"), 1);
        const auto treeBefore = tree(lib.root());
        const QByteArray indexBefore = lib.readFile("index.json");
        FlowMeta meta = old;
        meta.name = QStringLiteral("Route (imported)");

        FlowStore spoiling = lib.store();
        // The real copy runs first; the spoil then damages the result before the store checks it.
        spoiling.folderCopier = [&](const QString& from, const QString& to) {
            FlowStore::defaultFolderCopier()(from, to);
            c.spoil(to);
        };
        // The third argument is the flow being replaced. Failed verification removes the copy and
        // keeps the old flow and index as they were.
        EXPECT_THROW(spoiling.adoptFlow(meta, source, "maps/travel/route"), FileError);
        EXPECT_EQ(tree(lib.root()), treeBefore) << "no copy, no leftover, the old flow in place";
        EXPECT_EQ(lib.readFile("index.json"), indexBefore);

        // Unspoilt, the copy replaces the old flow under the same id.
        const QString adopted = lib.store().adoptFlow(meta, source, "maps/travel/route");
        // The copy lands at route-2 because route is still occupied while it is made; only
        // afterwards is route removed.
        EXPECT_EQ(adopted, "maps/travel/route-2");
        EXPECT_FALSE(lib.exists("maps/travel/route"));
        EXPECT_EQ(lib.store().readMeta(adopted), meta);
        EXPECT_EQ(lib.readFile(adopted + "/.thumbs/v1/01.jpg"), "bytes of .thumbs/v1/01.jpg");
        // The replaced flow's entry is the only one left, rebuilt from the new record and folder.
        EXPECT_EQ(indexOf(lib).flows, (std::vector<FlowSummary>{FlowStore::summary(meta, adopted)}));
        // A completed adoption leaves no journal entry pending.
        EXPECT_TRUE(JournalRun::pending(lib.store()).isEmpty());
    }
}

TEST(FileHelpers, MoveFileReplacesInOneStepAndRemoveDirectoryToleratesNothing)
{
    TempLibrary lib;
    lib.writeFile("a/01.png", "new");
    lib.writeFile("b/01.png", "old");
    // The move replaces an existing target file.
    FlowStore::moveFile(lib.path("a/01.png"), lib.path("b/01.png"));
    EXPECT_EQ(lib.readFile("b/01.png"), "new");
    EXPECT_FALSE(lib.exists("a/01.png"));

    // A move that fails must not have taken the target away first.
    EXPECT_THROW(FlowStore::moveFile(lib.path("a/missing.png"), lib.path("b/01.png")), FileError);
    EXPECT_EQ(lib.readFile("b/01.png"), "new");

    FlowStore::removeDirectory(lib.path("b"));
    EXPECT_FALSE(lib.exists("b"));
    // Removing a directory that no longer exists does not throw.
    EXPECT_NO_THROW(FlowStore::removeDirectory(lib.path("b")));
}
