#include "gallery/gallery_operations.h"
#include "library/flow_library.h"
#include "library/flow_write_queue.h"
#include "library/library_harness.h"
#include "redaction/still_file.h"
#include "support/future_wait.h"
#include "support/test_images.h"

#include <QSemaphore>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace zembra;
using namespace zembra::test;

namespace {

const QString kFolder = QStringLiteral("shop/checkout/pay");
const RedactStyle kStyle{1, 1, 1, 0.2, 6};

// An edit of the main thread that reads a flow's record and writes it back, and how to see
// that it was kept.
struct RecordEdit {
    const char* name;
    std::function<bool(FlowLibrary&)> make;
    std::function<bool(const FlowMeta&)> kept;
};

void PrintTo(const RecordEdit& edit, std::ostream* out) { *out << edit.name; }

const ScreenRef& firstScreen(const FlowMeta& meta) { return meta.screens.front(); }

std::vector<RecordEdit> edits()
{
    ScreenComment pin;
    pin.id = QStringLiteral("pin-1");
    pin.x = 0.5;
    pin.y = 0.5;
    pin.text = QStringLiteral("Too small");
    const QString link = QStringLiteral("https://www.figma.com/file/abc/Board");
    return {
        {"comment", [pin](FlowLibrary& l) { return l.saveComments(kFolder, QStringLiteral("01.png"), {pin}); },
         [](const FlowMeta& m) { return firstScreen(m).comments && firstScreen(m).comments->size() == 1; }},
        {"screenName", [](FlowLibrary& l) { return l.renameScreen(kFolder, QStringLiteral("01.png"), QStringLiteral("Login")); },
         [](const FlowMeta& m) { return firstScreen(m).name == QStringLiteral("Login"); }},
        {"figmaLink", [link](FlowLibrary& l) { return l.setFigmaFileURL(kFolder, link); },
         [link](const FlowMeta& m) { return m.figmaFileURL == link; }},
        // The gallery's rename: the model's meta() read, then its save().
        {"flowName",
         [](FlowLibrary& l) { return !GalleryOperations::setFlowName(l, kFolder, QStringLiteral("Paying")).has_value(); },
         [](const FlowMeta& m) { return m.name == QStringLiteral("Paying"); }},
    };
}

class RecordWriteRace : public ::testing::TestWithParam<RecordEdit> {
protected:
    RecordWriteRace()
    {
        lib.addFlow(kFolder, "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 1);
        lib.writeFile(kFolder + QStringLiteral("/01.png"), StillFile::encodePng(detailedImage(60, 100)));
        library = std::make_unique<FlowLibrary>(*settings, std::make_shared<CountingRecognizer>());
    }
    ~RecordWriteRace() override { waitForIndexing(*library); }

    TempLibrary lib;
    TestSettings settings{lib.root()};
    std::unique_ptr<FlowLibrary> library;
};

}  // namespace

// The still's save is held in its journaled step right after it read the record; the edit
// comes then. Whichever writes second must build on what the first wrote.
TEST_P(RecordWriteRace, AnEditDuringABackgroundSaveKeepsBothChanges)
{
    std::atomic<bool> entered{false};
    QSemaphore proceed;
    library->adjustEditingStore = [&](FlowStore& store) {
        store.fileMover = [&, move = store.fileMover](const QString& from, const QString& to) {
            if (from.endsWith(QStringLiteral("/01.png"))) {  // the screen moved aside
                entered = true;
                proceed.acquire();
            }
            move(from, to);
        };
    };
    const std::vector<RedactShape> zones{RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 0.5, 0.5}}};
    QFuture<bool> saved = library->saveEditsInBackground(kFolder, QStringLiteral("01.png"), zones, kStyle, {});
    ASSERT_TRUE(waitUntil([&] { return entered.load(); })) << "the save never reached its journaled step";

    // Let the save go on a little later; an edit that does not wait for it writes meanwhile.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        proceed.release();
    });
    const bool edited = GetParam().make(*library);
    opener.join();
    EXPECT_TRUE(edited);
    EXPECT_TRUE(awaitResult(saved));

    const FlowMeta meta = lib.store().readMeta(kFolder);
    EXPECT_TRUE(GetParam().kept(meta)) << "the edit was lost";
    EXPECT_EQ(firstScreen(meta).redactions.value_or(std::vector<RedactShape>{}).size(), 1u) << "the save was lost";
    EXPECT_EQ(lib.store().loadIndexSnapshotForMutation().index.flows.front().name, meta.name);
}

INSTANTIATE_TEST_SUITE_P(Edits, RecordWriteRace, ::testing::ValuesIn(edits()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlowWriteQueue, AFlowsWritesRunInOrderAndSettlingWaitsForThatFlowAlone)
{
    FlowWriteQueue queue;
    QSemaphore otherGo;
    std::atomic<bool> otherDone{false};
    queue.post(QStringLiteral("/lib/b"), [&] {
        otherGo.acquire();
        otherDone = true;
    });
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        queue.post(QStringLiteral("/lib/a"), [&order, i] {
            // The first takes longest: only the queue keeps them in order.
            std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 40 : 0));
            order.push_back(i);
        });
    }
    // Should settling also wait for the other flow, this lets it go after a while instead of hanging.
    QSemaphore settled;
    std::thread fallback([&] {
        if (!settled.tryAcquire(1, 2000))
            otherGo.release();
    });
    queue.settle(QStringLiteral("/lib/./a"));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(otherDone) << "settling one flow waited for another";
    settled.release();
    fallback.join();
    otherGo.release();
    queue.settle(QStringLiteral("/lib/b"));
    EXPECT_TRUE(otherDone);
}
