// Opening the library while work is still under way in this process: recovery is for runs
// cut short, never for live ones. Runs on different flows go side by side.
#include "models/uuid_text.h"
#include "platform/file_system.h"
#include "storage/flow_store.h"
#include "storage/store_journal.h"
#include "support/temp_library.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace zembra;
using zembra::test::TempLibrary;

TEST(JournalOpen, LeavesALiveRunAndStagedFilesAlone)
{
    TempLibrary lib;
    const FlowStore store = lib.store();
    lib.writeFile("x.png", "capture");
    const QString staged = FileSystem::temporaryPath(store.root());
    FileSystem::writeFileAtomically(staged, "baked");

    std::promise<void> moved;
    std::promise<void> proceed;
    std::thread worker([&, went = proceed.get_future()]() mutable {
        StoreJournal plan;
        plan.operation = QStringLiteral("test");
        plan.stage.push_back({QStringLiteral("x.png"), QStringLiteral("y.png")});
        JournalRun run(store, std::move(plan));
        FileSystem::moveItem(lib.path("x.png"), lib.path("y.png"));
        moved.set_value();
        went.wait();
        run.finish();
    });
    moved.get_future().wait();
    JournalRun::open(store);
    EXPECT_TRUE(lib.exists("y.png")) << "a live run's step was undone";
    EXPECT_FALSE(lib.exists("x.png"));
    proceed.set_value();
    worker.join();
    EXPECT_TRUE(JournalRun::pending(store).isEmpty());

    {
        const RootStaging staging;
        JournalRun::open(store);
        EXPECT_TRUE(FileSystem::exists(staged)) << "a staged file was swept while still needed";
    }

    // Nothing under way: the root's temporaries go.
    JournalRun::open(store);
    EXPECT_FALSE(FileSystem::exists(staged));
    EXPECT_TRUE(lib.exists("y.png"));
}

// While a run on one flow is held (a long copy), a journal another flow's run left behind is
// recovered for that flow at once, the live run's journal is left alone, and opening the
// library waits for nothing and recovers nothing.
TEST(JournalRuns, ALeftJournalOfAnotherFlowIsRecoveredBesideALiveRun)
{
    TempLibrary lib;
    const FlowStore store = lib.store();
    const QString a = QStringLiteral("app/cat/a");
    const QString b = QStringLiteral("app/cat/b");
    lib.writeFile(a + "/01.png", "a");
    // B's run was cut short after its staged move: 01.png sits under the provisional name.
    lib.writeFile(b + "/02.png", "b");
    StoreJournal left;
    left.operation = QStringLiteral("test");
    left.stage.push_back({b + "/01.png", b + "/02.png"});
    left.records.push_back({b + "/meta.json", std::nullopt, "{}", b});
    const QString leftFile = store.root() + "/.zembra-journal-" + newUuidText();
    FileSystem::writeFileAtomically(leftFile, left.encode());

    std::promise<void> started;
    std::promise<void> proceed;
    std::thread worker([&, went = proceed.get_future()]() mutable {
        StoreJournal plan;
        plan.operation = QStringLiteral("test");
        plan.stage.push_back({a + "/01.png", a + "/02.png"});
        plan.records.push_back({a + "/meta.json", std::nullopt, "{}", a});
        JournalRun run(store, std::move(plan));
        FileSystem::moveItem(lib.path(a + "/01.png"), lib.path(a + "/02.png"));
        started.set_value();
        went.wait();
        run.finish();
    });
    started.get_future().wait();

    auto recovering = std::async(std::launch::async, [&] { JournalRun::recover(store, {b}); });
    const bool recovered = recovering.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(recovered) << "B's recovery waited for A's run";
    if (!recovered) {
        proceed.set_value();
        recovering.wait();
        worker.join();
        return;
    }
    recovering.get();
    EXPECT_TRUE(lib.exists(b + "/01.png")) << "B's staged move was undone";
    EXPECT_FALSE(lib.exists(b + "/02.png"));
    EXPECT_FALSE(FileSystem::exists(leftFile));
    EXPECT_EQ(JournalRun::pending(store).size(), 1) << "A's live journal stays";
    JournalRun::open(store);
    EXPECT_TRUE(lib.exists(a + "/02.png")) << "a live run's step was undone";

    proceed.set_value();
    worker.join();
    EXPECT_TRUE(JournalRun::pending(store).isEmpty());
}
