#include "library/flow_library.h"
#include "library/library_harness.h"
#include "platform/file_steps.h"
#include "storage/seen_target.h"
#include "storage/stale_target_error.h"
#include "storage/store_journal.h"
#include "support/future_wait.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <limits>

using namespace zembra;
using namespace zembra::test;

// What a flow operation tells its caller, on a disk that stays full or broken from one file
// step on, must be what the library holds once it is opened again on a working disk: never
// "failed" for a change that then appears, never "done" for one that doesn't.

namespace {

// Every file step from the `k`-th on fails with `err`, on any thread, until the object goes.
class DiskBrokenFrom {
public:
    DiskBrokenFrom(int k, int err)
    {
        FileSteps::setHook([this, k, err](FileSteps::Step, const QString&) { return ++steps_ >= k ? err : 0; });
    }
    ~DiskBrokenFrom() { FileSteps::setHook({}); }
    int steps() const { return steps_; }

private:
    std::atomic<int> steps_{0};
};

struct Model {
    TestSettings settings;
    FlowLibrary library;
    explicit Model(const QString& root) : settings(root), library(*settings, std::make_shared<CountingRecognizer>()) {}
    ~Model() { waitForIndexing(library); }
};

const std::optional<FlowSummary> flowWithId(const FlowLibrary& library, const QString& id)
{
    for (const FlowSummary& flow : library.summaries()) {
        if (flow.id == id)
            return flow;
    }
    return std::nullopt;
}

// The flows the model lists can all be read where it lists them.
void expectEveryListedFlowReadable(FlowLibrary& library)
{
    for (const FlowSummary& flow : library.summaries())
        EXPECT_TRUE(library.meta(flow.folderName).has_value())
            << "listed but unreadable: " << flow.folderName.toStdString() << " in\n"
            << treeListing(library.store().root()).join("\n").toStdString();
}

// Runs `run` once on a disk that never fails, to count the steps the operation takes, then
// with the disk failing from steps spread over the whole table (every one of a short table):
// full for odd steps and broken for even ones, a sample of both kinds. `run` sets `steps` to
// what its DiskBrokenFrom saw.
using Run = std::function<void(int k, int err, int& steps)>;
void eachStep(const Run& run)
{
    int steps = 0;
    run(std::numeric_limits<int>::max(), 0, steps);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_GT(steps, 3);
    const int total = steps;
    // An odd stride, so that both kinds of failure keep coming.
    int stride = std::max(1, total / 40);
    if (stride % 2 == 0)
        ++stride;
    for (int k = 1; k <= total; k += stride) {
        const int err = k % 2 ? ENOSPC : EIO;
        SCOPED_TRACE(std::string(err == ENOSPC ? "ENOSPC" : "EIO") + " from step " + std::to_string(k) + " of "
                     + std::to_string(total));
        run(k, err, steps);
        if (::testing::Test::HasFailure())
            return;
    }
}

}  // namespace

TEST(BrokenDiskReports, ReFilingAFlowSaysSavedExactlyWhenTheNextOpenShowsItReFiled)
{
    eachStep([](int k, int err, int& steps) {
        TempLibrary lib;
        const FlowMeta meta = addScreensFlow(lib, "shop/checkout/pay", QStringLiteral("Shop"),
                                             QStringLiteral("Checkout"), {{"01.png", 10}, {"02.png", 11}});
        bool told = false;
        {
            Model model(lib.root());
            ASSERT_TRUE(waitForIndexing(model.library));
            FlowMeta refiled = *model.library.meta("shop/checkout/pay");
            refiled.categoryL1 = QStringLiteral("Elsewhere");
            {
                const DiskBrokenFrom broken(k, err);
                told = bool(model.library.save(refiled, "shop/checkout/pay"));
                steps = broken.steps();
                ASSERT_TRUE(waitForIndexing(model.library));
                // What the window shows now, on the disk as it is: nothing it lists is unreadable.
                expectEveryListedFlowReadable(model.library);
            }
        }
        Model reopened(lib.root());
        EXPECT_TRUE(JournalRun::pending(reopened.library.store()).isEmpty()) << "a change is still pending";
        const std::optional<FlowSummary> flow = flowWithId(reopened.library, meta.id);
        ASSERT_TRUE(flow.has_value()) << "the flow is lost";
        const bool refiled = flow->folderName.startsWith("shop/elsewhere/");
        EXPECT_EQ(told, refiled) << (told ? "said saved, not re-filed" : "said failed, re-filed");
        EXPECT_TRUE(reopened.library.meta(flow->folderName).has_value());
    });
}

TEST(BrokenDiskReports, DeletingAFlowSaysDeletedExactlyWhenTheNextOpenHasItGone)
{
    eachStep([](int k, int err, int& steps) {
        TempLibrary lib;
        const FlowMeta meta = addScreensFlow(lib, "shop/checkout/pay", QStringLiteral("Shop"),
                                             QStringLiteral("Checkout"), {{"01.png", 10}});
        addScreensFlow(lib, "shop/checkout/other", QStringLiteral("Shop"), QStringLiteral("Checkout"), {{"01.png", 12}});
        bool told = false;
        {
            Model model(lib.root());
            ASSERT_TRUE(waitForIndexing(model.library));
            {
                const DiskBrokenFrom broken(k, err);
                told = bool(model.library.deleteFlow("shop/checkout/pay"));
                steps = broken.steps();
                ASSERT_TRUE(waitForIndexing(model.library));
                expectEveryListedFlowReadable(model.library);
            }
        }
        Model reopened(lib.root());
        EXPECT_TRUE(JournalRun::pending(reopened.library.store()).isEmpty()) << "a change is still pending";
        const bool gone = !flowWithId(reopened.library, meta.id);
        EXPECT_EQ(told, gone) << (told ? "said deleted, still there" : "said failed, gone");
        if (gone) {
            EXPECT_FALSE(lib.exists("shop/checkout/pay"));
        }
        EXPECT_TRUE(flowWithId(reopened.library, lib.store().readMeta("shop/checkout/other").id).has_value());
    });
}

namespace {

// The library's own version of "pay": the archived flow's id under another name, one screen.
void writeOldPay(const TempLibrary& lib, const QString& id)
{
    FlowMeta old = addScreensFlow(lib, "shop/checkout/pay", QStringLiteral("Shop"), QStringLiteral("Checkout"),
                                  {{"01.png", 20}});
    LibraryIndex index = lib.store().loadIndexSnapshotForMutation().index;
    index.flows.front().id = id;
    index.flows.front().name = QStringLiteral("Pay (old)");
    lib.writeFile("index.json", FlowStore::encoder().encode(index));
    old.id = id;
    old.name = QStringLiteral("Pay (old)");
    lib.store().writeMeta(old, "shop/checkout/pay");
}

}  // namespace

// An archive of two flows, one replacing a library flow by id: the import counts as failed
// exactly the flows the next open does not hold in their archived version.
TEST(BrokenDiskReports, AnImportCountsAsFailedExactlyTheFlowsTheNextOpenLacks)
{
    TempLibrary source;
    QTemporaryDir out;
    const FlowMeta pay = addScreensFlow(source, "shop/checkout/pay", QStringLiteral("Shop"),
                                        QStringLiteral("Checkout"), {{"01.png", 10}, {"02.png", 11}});
    const FlowMeta hello = addScreensFlow(source, "shop/onboarding/hello", QStringLiteral("Shop"),
                                          QStringLiteral("Onboarding"), {{"01.png", 13}});
    const QString archive = out.path() + "/Shop.zembra.zip";
    {
        Model exporter(source.root());
        exporter.library.exportApplication("Shop", archive);
    }

    eachStep([&](int k, int err, int& steps) {
        TempLibrary lib;
        writeOldPay(lib, pay.id);

        FlowLibrary::ImportResult result;
        {
            Model model(lib.root());
            ASSERT_TRUE(waitForIndexing(model.library));
            FlowLibrary::Inspection inspection = model.library.inspectArchive(archive);
            ASSERT_EQ(inspection.conflicts, 1);
            {
                const DiskBrokenFrom broken(k, err);
                try {
                    result = model.library.importArchive(inspection.extracted,
                                                         FlowLibrary::ImportConflictResolution::replace);
                } catch (const std::exception&) {
                    result.failed = 2;  // refused as a whole: nothing imported
                }
                steps = broken.steps();
                ASSERT_TRUE(waitForIndexing(model.library));
                expectEveryListedFlowReadable(model.library);
            }
        }
        Model reopened(lib.root());
        EXPECT_TRUE(JournalRun::pending(reopened.library.store()).isEmpty()) << "a change is still pending";
        int present = 0;
        for (const FlowMeta& archived : {pay, hello}) {
            const std::optional<FlowSummary> flow = flowWithId(reopened.library, archived.id);
            if (flow && flow->name == archived.name) {
                ++present;
                const std::optional<FlowMeta> record = reopened.library.meta(flow->folderName);
                ASSERT_TRUE(record.has_value());
                EXPECT_EQ(record->screens.size(), archived.screens.size());
            }
        }
        const std::optional<FlowSummary> kept = flowWithId(reopened.library, pay.id);
        ASSERT_TRUE(kept.has_value()) << "neither version of the replaced flow is left";
        EXPECT_TRUE(reopened.library.meta(kept->folderName).has_value());
        EXPECT_EQ(result.failed, 2 - present) << "told " << result.failed << " failed, " << present << " arrived";
        EXPECT_EQ(result.imported, present);
    });
}

// An import that replaces a library flow, on a disk that fails from one step on: the window
// lists the version of that flow the next open holds, where it can be read; a comment pin, a
// new name and a re-filing then given to it on the repaired disk are all kept by that version.
TEST(BrokenDiskReports, AfterAnImportWhatIsWrittenToTheFlowShownIsKeptByTheVersionThatStands)
{
    TempLibrary source;
    QTemporaryDir out;
    const FlowMeta pay = addScreensFlow(source, "shop/checkout/pay", QStringLiteral("Shop"),
                                        QStringLiteral("Checkout"), {{"01.png", 10}, {"02.png", 11}});
    const QString archive = out.path() + "/Shop.zembra.zip";
    {
        Model exporter(source.root());
        exporter.library.exportApplication("Shop", archive);
    }

    eachStep([&](int k, int err, int& steps) {
        TempLibrary lib;
        writeOldPay(lib, pay.id);

        std::optional<FlowSummary> shown;
        bool saved = false;
        {
            Model model(lib.root());
            ASSERT_TRUE(waitForIndexing(model.library));
            FlowLibrary::Inspection inspection = model.library.inspectArchive(archive);
            {
                const DiskBrokenFrom broken(k, err);
                try {
                    model.library.importArchive(inspection.extracted, FlowLibrary::ImportConflictResolution::replace);
                } catch (const std::exception&) {
                }
                steps = broken.steps();
                ASSERT_TRUE(waitForIndexing(model.library));
            }
            // The disk works again; the window still shows what it listed.
            shown = flowWithId(model.library, pay.id);
            ASSERT_TRUE(shown.has_value());
            const std::optional<FlowMeta> record = model.library.meta(shown->folderName);
            ASSERT_TRUE(record.has_value()) << "the flow shown can't be read";
            ScreenComment pin;
            pin.id = QStringLiteral("pin-1");
            pin.x = 0.5;
            pin.y = 0.5;
            pin.text = QStringLiteral("Look here");
            SeenTarget seen;
            seen.flowId = pay.id;
            try {
                saved = model.library.saveComments(shown->folderName, record->screens.front().filename, {pin}, seen);
            } catch (const StaleTargetError& e) {
                ADD_FAILURE() << "refused with: " << e.text().toStdString();
            }
            EXPECT_TRUE(saved) << "the pin wasn't saved on a working disk";
            // As a window does, the flow is found again where the library now lists it.
            const std::optional<FlowSummary> now = flowWithId(model.library, pay.id);
            ASSERT_TRUE(now.has_value());
            const QFuture<StoreOutcome> named =
                model.library.saveFlowName(now->folderName, QStringLiteral("Pay (renamed)"), pay.id);
            ASSERT_TRUE(waitFor(named));
            EXPECT_EQ(named.result().kind(), StoreOutcome::Kind::done) << named.result().text().toStdString();
            std::optional<FlowMeta> renamed = model.library.meta(now->folderName);
            ASSERT_TRUE(renamed.has_value());
            renamed->categoryL1 = QStringLiteral("Elsewhere");
            const StoreOutcome refiled = model.library.save(*renamed, now->folderName);
            EXPECT_EQ(refiled.kind(), StoreOutcome::Kind::done) << refiled.text().toStdString();
            ASSERT_TRUE(waitForIndexing(model.library));
            expectEveryListedFlowReadable(model.library);
        }
        Model reopened(lib.root());
        EXPECT_TRUE(JournalRun::pending(reopened.library.store()).isEmpty()) << "a change is still pending";
        const std::optional<FlowSummary> flow = flowWithId(reopened.library, pay.id);
        ASSERT_TRUE(flow.has_value()) << "the flow is lost";
        const std::optional<FlowMeta> record = reopened.library.meta(flow->folderName);
        ASSERT_TRUE(record.has_value()) << "the flow that stands can't be read";
        EXPECT_EQ(qint64(record->screens.size()), shown->screenCount) << "the window showed a version that didn't stand";
        EXPECT_EQ(flow->name, QStringLiteral("Pay (renamed)"));
        EXPECT_TRUE(flow->folderName.startsWith("shop/elsewhere/")) << flow->folderName.toStdString();
        EXPECT_EQ(reopened.library.summaries().size(), 1u) << "the replaced version is still listed";
        if (saved) {
            const std::optional<std::vector<ScreenComment>>& pins = record->screens.front().comments;
            EXPECT_TRUE(pins && pins->size() == 1 && pins->front().text == QStringLiteral("Look here"))
                << "the pin saved is lost";
        }
    });
}

namespace {

// A change to one flow, what the window told of it, and whether the next open holds it.
struct OneFlowChange {
    const char* name;
    std::function<StoreOutcome(FlowLibrary&, const FlowMeta&)> run;
    std::function<bool(const FlowSummary&)> holds;
};

}  // namespace

// A flow's name saved, and its folder renamed after it, on a disk that fails from one step on:
// the next open lists the flow once, with all its screens, its record and index entry agreeing;
// and the user was told it failed exactly when the change isn't there.
TEST(BrokenDiskReports, NamingAFlowSaysSavedExactlyWhenTheNextOpenHoldsTheName)
{
    const QString folder = QStringLiteral("shop/checkout/pay");
    const std::vector<OneFlowChange> changes = {
        {"the folder renamed after the flow",
         [&](FlowLibrary& library, const FlowMeta&) { return library.renameFolder(folder, QStringLiteral("Pay now")); },
         [](const FlowSummary& flow) { return flow.folderName == QStringLiteral("shop/checkout/pay-now"); }},
        {"the flow's name saved",
         [&](FlowLibrary& library, const FlowMeta& meta) {
             const QFuture<StoreOutcome> named = library.saveFlowName(folder, QStringLiteral("Pay now"), meta.id);
             EXPECT_TRUE(waitFor(named));
             return named.result();
         },
         [](const FlowSummary& flow) { return flow.name == QStringLiteral("Pay now"); }},
    };
    for (const OneFlowChange& change : changes) {
        SCOPED_TRACE(change.name);
        eachStep([&](int k, int err, int& steps) {
            TempLibrary lib;
            const FlowMeta meta = addScreensFlow(lib, folder, QStringLiteral("Shop"), QStringLiteral("Checkout"),
                                                 {{"01.png", 10}, {"02.png", 11}});
            StoreOutcome told;
            {
                Model model(lib.root());
                ASSERT_TRUE(waitForIndexing(model.library));
                {
                    const DiskBrokenFrom broken(k, err);
                    told = change.run(model.library, meta);
                    steps = broken.steps();
                    ASSERT_TRUE(waitForIndexing(model.library));
                    expectEveryListedFlowReadable(model.library);
                }
            }
            Model reopened(lib.root());
            EXPECT_TRUE(JournalRun::pending(reopened.library.store()).isEmpty()) << "a change is still pending";
            ASSERT_EQ(reopened.library.summaries().size(), 1u) << treeListing(lib.root()).join("\n").toStdString();
            const FlowSummary flow = reopened.library.summaries().front();
            ASSERT_EQ(flow.id, meta.id) << "the flow is lost";
            const std::optional<FlowMeta> record = reopened.library.meta(flow.folderName);
            ASSERT_TRUE(record.has_value()) << "the flow listed can't be read";
            EXPECT_EQ(FlowStore::summary(*record, flow.folderName), flow) << "record and index disagree";
            EXPECT_EQ(record->screens.size(), 2u);
            for (const ScreenRef& screen : record->screens)
                EXPECT_TRUE(lib.exists(flow.folderName + QLatin1Char('/') + screen.filename)) << "a screen is lost";
            EXPECT_EQ(told.stands(), change.holds(flow))
                << (told.stands() ? "said saved, but the next open lacks it" : "said failed, but it stands") << ": "
                << told.text().toStdString();
        });
        if (::testing::Test::HasFailure())
            return;
    }
}

namespace {

// A change to every flow of a category of one application, and whether the next open holds it
// for a flow.
struct ManyFlowsChange {
    const char* name;
    std::function<FlowsOutcome(FlowLibrary&)> run;
    std::function<bool(const std::optional<FlowSummary>&)> holds;
};

}  // namespace

// A category renamed, and an application deleted, on a disk that fails from one step on: every
// flow is whole wherever the next open lists it, and the user is told of each flow whether its
// change stands exactly as the next open holds it.
TEST(BrokenDiskReports, AChangeToManyFlowsSaysWhichFlowsTheNextOpenHoldsChanged)
{
    const std::vector<ManyFlowsChange> changes = {
        {"category renamed",
         [](FlowLibrary& library) {
             return library.renameCategory(QStringLiteral("Shop"), QStringLiteral("Checkout"), QStringLiteral("Payments"));
         },
         [](const std::optional<FlowSummary>& flow) {
             return flow && flow->categoryL1 == QStringLiteral("Payments")
                 && flow->folderName.startsWith(QStringLiteral("shop/payments/"));
         }},
        {"application deleted", [](FlowLibrary& library) { return library.deleteApplication(QStringLiteral("Shop")); },
         [](const std::optional<FlowSummary>& flow) { return !flow; }},
        {"application deleted in the background",
         [](FlowLibrary& library) {
             const QFuture<FlowsOutcome> deleting = library.deleteApplicationInBackground(QStringLiteral("Shop"));
             EXPECT_TRUE(waitFor(deleting));
             return deleting.result();
         },
         [](const std::optional<FlowSummary>& flow) { return !flow; }},
    };
    for (const ManyFlowsChange& change : changes) {
        SCOPED_TRACE(change.name);
        eachStep([&](int k, int err, int& steps) {
            TempLibrary lib;
            std::vector<FlowMeta> shop;
            for (const char* leaf : {"pay", "card", "refund"})
                shop.push_back(addScreensFlow(lib, QStringLiteral("shop/checkout/") + leaf, QStringLiteral("Shop"),
                                              QStringLiteral("Checkout"), {{"01.png", 10}, {"02.png", 11}}));
            const FlowMeta maps = addScreensFlow(lib, "maps/search/find", QStringLiteral("Maps"),
                                                 QStringLiteral("Checkout"), {{"01.png", 12}});
            FlowsOutcome told;
            {
                Model model(lib.root());
                ASSERT_TRUE(waitForIndexing(model.library));
                {
                    const DiskBrokenFrom broken(k, err);
                    told = change.run(model.library);
                    steps = broken.steps();
                    ASSERT_TRUE(waitForIndexing(model.library));
                    expectEveryListedFlowReadable(model.library);
                }
            }
            Model reopened(lib.root());
            EXPECT_TRUE(JournalRun::pending(reopened.library.store()).isEmpty()) << "a change is still pending";
            for (const FlowSummary& flow : reopened.library.summaries()) {
                const std::optional<FlowMeta> record = reopened.library.meta(flow.folderName);
                ASSERT_TRUE(record.has_value()) << "listed but unreadable: " << flow.folderName.toStdString();
                EXPECT_EQ(FlowStore::summary(*record, flow.folderName), flow) << "record and index disagree";
                for (const ScreenRef& screen : record->screens)
                    EXPECT_TRUE(lib.exists(flow.folderName + QLatin1Char('/') + screen.filename)) << "a screen is lost";
            }
            const std::optional<FlowSummary> other = flowWithId(reopened.library, maps.id);
            ASSERT_TRUE(other.has_value());
            EXPECT_EQ(other->folderName, QStringLiteral("maps/search/find")) << "another application's flow changed";
            ASSERT_EQ(told.flows.size(), shop.size()) << "not every flow of the category is told of";
            for (const FlowMeta& meta : shop) {
                const auto flow = std::find_if(told.flows.begin(), told.flows.end(),
                                               [&](const FlowsOutcome::Flow& f) { return f.name == meta.name; });
                ASSERT_NE(flow, told.flows.end()) << meta.name.toStdString() << " is not told of";
                EXPECT_EQ(flow->outcome.stands(), change.holds(flowWithId(reopened.library, meta.id)))
                    << meta.name.toStdString() << (flow->outcome.stands() ? " told it stands, but the next open lacks it"
                                                                          : " told it failed, but it stands")
                    << ": " << flow->outcome.text().toStdString();
            }
        });
        if (::testing::Test::HasFailure())
            return;
    }
}
