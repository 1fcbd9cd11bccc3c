// Opening the library while work is still under way in this process: recovery is for runs
// cut short, never for live ones.
#include "platform/file_system.h"
#include "storage/flow_store.h"
#include "storage/store_journal.h"
#include "support/temp_library.h"

#include <gtest/gtest.h>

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
