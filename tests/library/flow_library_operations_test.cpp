/*
 * Tests FlowLibrary's operations that change the library: renaming categories, moving flows,
 * deleting flows and applications, creating empty flows, and the writers it forwards to the store.
 * It also covers text line lookup and the per-flow design archive. Each test lays out a
 * TempLibrary, opens it through Model, calls operations, and checks both the files on disk and the
 * summaries the library publishes again. QSignalSpy on summariesChanged counts reloads. The counts
 * tell apart operations that reload the model from those that leave reloading to their caller.
 */
#include "library/flow_library.h"
#include "library/library_harness.h"
#include "ocr/ocr_sidecar.h"
#include "storage/empty_flow_creation_error.h"
#include "storage/file_times.h"
#include "json/json_coding.h"
#include "support/zip_fixture.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// A model over `lib` whose passes recognise nothing worth waiting for.
struct Model {
    // Declared before library so it is built first, because the library's constructor reads
    // *settings.
    TestSettings settings;
    FlowLibrary library;

    explicit Model(const TempLibrary& lib)
        : settings(lib.root()), library(*settings, std::make_shared<CountingRecognizer>())
    {
    }
    // The destructor body runs before the members are destroyed, so the pass finishes while the
    // library and its settings still exist.
    ~Model() { waitForIndexing(library); }
    // Lets tests write model->operation() in place of model.library.operation().
    FlowLibrary* operator->() { return &library; }
};

// Appends an index entry whose folder name no store would write.
void addRawIndexEntry(const TempLibrary& lib, const FlowSummary& entry)
{
    // Loads the current index through the store and appends the entry unchecked, so it can hold a
    // folder name the store would refuse.
    LibraryIndex index = lib.store().loadIndexSnapshotForMutation().index;
    index.flows.push_back(entry);
    // index.json is written as raw bytes, bypassing the store's own writers.
    lib.writeFile("index.json", FlowStore::encoder().encode(index));
}

}  // namespace

TEST(LibraryOperations, RenamingACategoryToABlankOrTheSameNameDoesNothing)
{
    TempLibrary lib;
    lib.addFlow("shop/checkout/pay", "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"));
    Model model(lib);
    // Byte snapshot used to show that index.json is never rewritten.
    const QByteArray index = lib.readFile("index.json");
    QSignalSpy reloads(&model.library, &FlowLibrary::summariesChanged);

    // A name that is blank after trimming, or equal to the current name after trimming ("
    // Checkout " gives "Checkout"), reports success but changes nothing.
    for (const QString& to : {QStringLiteral("   "), QStringLiteral(" \n\t"), QStringLiteral("Checkout"),
                              QStringLiteral("  Checkout ")}) {
        EXPECT_TRUE(model->renameCategory("Shop", "Checkout", to));
    }
    EXPECT_EQ(reloads.count(), 0);
    EXPECT_EQ(lib.readFile("index.json"), index);
    EXPECT_TRUE(lib.exists("shop/checkout/pay/meta.json"));
}

TEST(LibraryOperations, RenamingACategoryMovesOneApplicationsFlowsAndMergesIntoAnExistingName)
{
    TempLibrary lib;
    lib.addFlow("shop/payments/card", "Card", QStringLiteral("Shop"), QStringLiteral("Payments"));
    lib.addFlow("shop/checkout/pay", "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"));
    lib.addFlow("maps/checkout/route", "Route", QStringLiteral("Maps"), QStringLiteral("Checkout"));
    lib.addFlow("shop/uncategorized/loose", "Loose", QStringLiteral("Shop"), std::nullopt);
    Model model(lib);

    // The new name trims to "Payments", which Shop already uses, so pay merges into shop/payments;
    // Checkout leaves the order even though the Maps flow still carries it.
    EXPECT_TRUE(model->renameCategory("Shop", "Checkout", "  Payments\n"));
    EXPECT_EQ(model->categoryOrder(), QStringList({"Payments"})) << "the old entry leaves the order";
    EXPECT_EQ(lib.store().readMeta("shop/payments/pay").categoryL1, "Payments");
    EXPECT_FALSE(lib.exists("shop/checkout"));
    EXPECT_EQ(lib.store().readMeta("maps/checkout/route").categoryL1, "Checkout") << "other applications keep theirs";

    // "Uncategorized" stands for flows without a category; they join the new one at the end.
    EXPECT_TRUE(model->renameCategory("Shop", "Uncategorized", "Later"));
    EXPECT_EQ(lib.store().readMeta("shop/later/loose").categoryL1, "Later");
    EXPECT_EQ(model->categoryOrder(), QStringList({"Payments", "Later"}));
    // Summaries keep their positions; only the folder names of the moved flows change.
    EXPECT_EQ(folders(model->summaries()),
              (std::vector<QString>{"shop/payments/card", "shop/payments/pay", "maps/checkout/route", "shop/later/loose"}));
}

TEST(LibraryOperations, MovingAFlowReordersAndRefilesIt)
{
    TempLibrary lib;
    lib.addFlow("shop/checkout/a", "A", QStringLiteral("Shop"), QStringLiteral("Checkout"));
    lib.addFlow("shop/checkout/b", "B", QStringLiteral("Shop"), QStringLiteral("Checkout"));
    lib.addFlow("shop/payments/c", "C", QStringLiteral("Shop"), QStringLiteral("Payments"));
    Model model(lib);

    // Into its own section: only the order changes.
    EXPECT_TRUE(model->moveFlow("shop/checkout/b", QStringLiteral("shop/checkout/a"), QStringLiteral("Checkout")));
    EXPECT_EQ(folders(model->summaries()), (std::vector<QString>{"shop/checkout/b", "shop/checkout/a", "shop/payments/c"}));

    // Into "Uncategorized": the category is cleared and the folder moves.
    EXPECT_TRUE(model->moveFlow("shop/payments/c", std::nullopt, QStringLiteral("Uncategorized")));
    EXPECT_FALSE(lib.store().readMeta("shop/uncategorized/c").categoryL1);
    EXPECT_FALSE(lib.exists("shop/payments"));
    EXPECT_EQ(folders(model->summaries()),
              (std::vector<QString>{"shop/checkout/b", "shop/checkout/a", "shop/uncategorized/c"}));

    // Into another section before a flow there: refiled, then placed under its new name.
    EXPECT_TRUE(model->moveFlow("shop/checkout/a", QStringLiteral("shop/uncategorized/c"), QStringLiteral("Payments")));
    EXPECT_EQ(folders(model->summaries()),
              (std::vector<QString>{"shop/checkout/b", "shop/payments/a", "shop/uncategorized/c"}));

    // An unknown folder makes the move fail with false.
    EXPECT_FALSE(model->moveFlow("shop/checkout/missing", std::nullopt, QStringLiteral("Payments")));
}

TEST(LibraryOperations, DeletionsLogEachFailureAndGoOn)
{
    TempLibrary lib;
    lib.addFlow("shop/checkout/a", "A", QStringLiteral("Shop"), QStringLiteral("Checkout"));
    // An entry with folder "../outside", which the store refuses, sits between Shop's good flows.
    addRawIndexEntry(lib, FlowSummary{"BAD-ID", QStringLiteral("Shop"), "Bad", "../outside", std::nullopt, Date{}, 0});
    lib.addFlow("shop/checkout/b", "B", QStringLiteral("Shop"), QStringLiteral("Checkout"));
    lib.addFlow("sans-application/uncategorized/c", "C", std::nullopt, std::nullopt);
    Model model(lib);

    LogCapture log;
    // deleteApplication goes on past failures: both valid Shop flows are deleted, the bad entry
    // logs one line, and the overall result is false.
    EXPECT_FALSE(model->deleteApplication("Shop"));
    EXPECT_EQ(log.lines, QStringList({"Flow deletion failed for ../outside: The name “../outside” can’t be used "
                                      "inside the library."}));
    EXPECT_FALSE(lib.exists("shop/checkout/a"));
    EXPECT_FALSE(lib.exists("shop/checkout/b"));
    EXPECT_EQ(folders(model->summaries()), (std::vector<QString>{"../outside", "sans-application/uncategorized/c"}));

    log.lines.clear();
    EXPECT_FALSE(model->deleteFlow("../outside"));
    EXPECT_EQ(log.lines.size(), 1);
    // Returns true without logging a second line: a record that can't be read is not taken as
    // empty, so no deletion is attempted.
    EXPECT_TRUE(model->deleteFlowIfEmpty("../outside")) << "an unreadable record is not an empty flow";

    // An emptied flow goes without a reload: its caller reloads.
    lib.addFlow("maps/search/empty", "Empty", QStringLiteral("Maps"), std::nullopt);
    QSignalSpy reloads(&model.library, &FlowLibrary::summariesChanged);
    // The empty flow's folder is removed, along with the maps folder it leaves empty, and no
    // signal fires.
    EXPECT_TRUE(model->deleteFlowIfEmpty("maps/search/empty"));
    EXPECT_FALSE(lib.exists("maps"));
    EXPECT_EQ(reloads.count(), 0);
    EXPECT_EQ(log.lines.size(), 1);
    // Reload by hand, as a caller of deleteFlowIfEmpty must.
    model->reload();

    // Every Sans application entry is valid, so the deletion succeeds and only the bad entry
    // remains.
    EXPECT_TRUE(model->deleteApplication("Sans application"));
    EXPECT_FALSE(lib.exists("sans-application"));
    EXPECT_EQ(folders(model->summaries()), std::vector<QString>{"../outside"});
}

TEST(LibraryOperations, CreatingAnEmptyFlowReloadsOrRethrowsWithoutReloading)
{
    TempLibrary lib;
    Model model(lib);
    QSignalSpy reloads(&model.library, &FlowLibrary::summariesChanged);

    // A blank application name throws EmptyFlowCreationError, which passes straight through with
    // no reload.
    EXPECT_THROW(model->createEmptyFlow(QStringLiteral("  "), "Sign up", std::nullopt), EmptyFlowCreationError);
    EXPECT_EQ(reloads.count(), 0);
    EXPECT_TRUE(model->summaries().empty());

    // The folder comes from the names lower-cased and hyphenated: Shop, Onboarding and "Sign up"
    // give shop/onboarding/sign-up.
    const QString folder = model->createEmptyFlow(QStringLiteral("Shop"), "Sign up", QStringLiteral("Onboarding"));
    EXPECT_EQ(folder, "shop/onboarding/sign-up");
    EXPECT_EQ(folders(model->summaries()), std::vector<QString>{folder});
    EXPECT_EQ(model->applications(), QStringList({"Shop"}));
}

TEST(LibraryOperations, ForwardingOperationsWriteThroughTheStoreAndReportFailure)
{
    TempLibrary lib;
    FlowMeta meta = lib.addFlow("shop/checkout/pay", "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 2);
    Model model(lib);
    QSignalSpy reloads(&model.library, &FlowLibrary::summariesChanged);

    meta.name = "Pay now";
    meta.categoryL1 = QStringLiteral("Payments");
    // Changing categoryL1 through save refiles the folder from checkout to payments.
    EXPECT_TRUE(model->save(meta, "shop/checkout/pay"));
    EXPECT_EQ(folders(model->summaries()), std::vector<QString>{"shop/payments/pay"});
    EXPECT_EQ(model->summaries().at(0).name, "Pay now");

    // The new leaf is derived from the name: "Pay now" gives pay-now.
    EXPECT_TRUE(model->renameFolder("shop/payments/pay", "Pay now"));
    EXPECT_EQ(folders(model->summaries()), std::vector<QString>{"shop/payments/pay-now"});

    EXPECT_TRUE(model->setFigmaFileURL("shop/payments/pay-now", QStringLiteral("https://figma.example/file/K")));
    EXPECT_EQ(lib.store().readMeta("shop/payments/pay-now").figmaFileURL, "https://figma.example/file/K");

    ScreenComment pin;
    pin.id = "PIN-1";
    pin.text = "Too busy";
    EXPECT_TRUE(model->saveComments("shop/payments/pay-now", "02.png", {pin}));
    EXPECT_EQ(model->comments("shop/payments/pay-now", "02.png"), std::vector<ScreenComment>{pin});
    EXPECT_TRUE(model->comments("shop/payments/pay-now", "01.png").empty());
    // A screen with no comments and a file the flow doesn't have both read as empty.
    EXPECT_TRUE(model->comments("shop/payments/pay-now", "09.png").empty());
    // Four reloads, one each for save, renameFolder, setFigmaFileURL and saveComments.
    EXPECT_EQ(reloads.count(), 4);

    EXPECT_TRUE(model->removeCommentLocally("shop/payments/pay-now", "02.png", "PIN-1"));
    EXPECT_TRUE(model->comments("shop/payments/pay-now", "02.png").empty());
    FigmaThread thread;
    thread.rootId = "T-1";
    EXPECT_TRUE(model->saveFigmaThreads("shop/payments/pay-now", {{"01.png", {thread}}}, Date{5}));
    EXPECT_EQ(model->figmaThreads("shop/payments/pay-now", "01.png").size(), 1u);
    // removeCommentLocally and saveFigmaThreads leave the count at four.
    EXPECT_EQ(reloads.count(), 4) << "the comment sync's writers do not reload";

    // The store's failure reaches the caller as false; the library reloads as the disk is.
    lib.writeFile("shop/payments/pay-now/meta.json", "{ broken");
    FlowMeta other = meta;
    other.categoryL1 = QStringLiteral("Elsewhere");
    // Saving to a missing folder fails, yet the library still reloads, bringing the count to five.
    EXPECT_FALSE(model->save(other, "shop/missing/flow"));
    EXPECT_EQ(reloads.count(), 5);
    EXPECT_TRUE(model->comments("shop/payments/pay-now", "02.png").empty());
    // A folder outside the library gives no threads.
    EXPECT_TRUE(model->figmaThreads("../x", "01.png").empty());
}

TEST(LibraryOperations, TextLinesAreGivenOnlyForTheScreenFileTheyWereRecognisedFrom)
{
    TempLibrary lib;
    lib.addFlow("a/b/f", "F", QStringLiteral("A"), std::nullopt, 3);
    // The image's modification time is stored with the entry so later reads can tell whether the
    // image changed.
    const double stamp = FileTimes::modificationSeconds(lib.path("a/b/f/01.png"));
    const TextLine line{"Hello", NormRect{0, 0, 0.5, 0.1}, std::nullopt};
    // Three entries: real lines, an empty line list, and no line list at all.
    OCRSidecar sidecar{7, {{"01.png", {"hello", stamp, std::vector<TextLine>{line}}},
                           {"02.png", {"", FileTimes::modificationSeconds(lib.path("a/b/f/02.png")), std::vector<TextLine>{}}},
                           {"03.png", {"x", FileTimes::modificationSeconds(lib.path("a/b/f/03.png")), std::nullopt}}}};
    lib.writeFile("a/b/f/ocr.json", FlowStore::encoder().encode(sidecar));
    Model model(lib);
    waitForIndexing(model.library);
    // The pass rewrites a version-7 file; put it back to read it as it stands.
    lib.writeFile("a/b/f/ocr.json", FlowStore::encoder().encode(sidecar));

    // The result pairs the image's file identity with its recognised lines.
    EXPECT_EQ(model->textLines("a/b/f", "01.png"),
              (RecognisedText{*FileIdentity::of(lib.path("a/b/f/01.png")), {line}}))
        << "the version is not tested here";
    EXPECT_FALSE(model->textLines("a/b/f", "02.png")) << "empty lines";
    EXPECT_FALSE(model->textLines("a/b/f", "03.png")) << "no lines";
    EXPECT_FALSE(model->textLines("a/b/f", "04.png")) << "no entry";

    // Moving the image's modification time makes the stored stamp stale, so the lines are
    // withheld.
    FileTimes::setModificationTime(lib.path("a/b/f/01.png"), FileTimes::Stamp{1'800'000'000, 1});
    EXPECT_FALSE(model->textLines("a/b/f", "01.png")) << "the image changed since";

    // A sidecar without entries yields nothing.
    lib.writeFile("a/b/f/ocr.json", "{}");
    EXPECT_FALSE(model->textLines("a/b/f", "01.png"));
}

TEST(LibraryOperations, TheFigmaArchiveLivesInTheFlowFolderUnderTheFlowsName)
{
    TempLibrary lib;
    FlowMeta meta = lib.addFlow("shop/checkout/pay", "Sign up / Log in", QStringLiteral("Shop"), std::nullopt);
    writeScreen(lib, "shop/checkout/pay/01.png", 30);
    // One screen reference is added so the archive has a still to include.
    meta.screens.push_back(ScreenRef{});
    meta.screens.back().filename = "01.png";
    lib.store().writeMeta(meta, "shop/checkout/pay");
    Model model(lib);

    EXPECT_FALSE(model->existingFigmaZip("shop/checkout/pay", "Sign up / Log in"));
    const auto written = model->exportToFigmaInFlowFolder("shop/checkout/pay");
    ASSERT_TRUE(written);
    // The slash in the flow name becomes " - " in the archive file name, which sits in the flow
    // folder.
    EXPECT_EQ(*written, lib.path("shop/checkout/pay/Sign up - Log in.figflow.zip"));
    EXPECT_EQ(model->existingFigmaZip("shop/checkout/pay", "Sign up / Log in"), written);
    EXPECT_EQ(readZip(*written).size(), 3u) << "folder, manifest and the one still";

    lib.writeFile("shop/checkout/pay/flow.figflow.zip", "zip");
    // With an empty flow name, the lookup finds flow.figflow.zip.
    EXPECT_EQ(model->existingFigmaZip("shop/checkout/pay", ""), lib.path("shop/checkout/pay/flow.figflow.zip"));

    model->removeFigmaZip("shop/checkout/pay", "Sign up / Log in");
    model->removeFigmaZip("shop/checkout/pay", "Sign up / Log in");  // already gone: nothing happens
    EXPECT_FALSE(lib.exists("shop/checkout/pay/Sign up - Log in.figflow.zip"));
    // A missing flow gives no archive path.
    EXPECT_FALSE(model->exportToFigmaInFlowFolder("shop/checkout/missing"));
}
