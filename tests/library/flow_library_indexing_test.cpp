/*
 * Tests the background recognition pass that `FlowLibrary` runs over a temporary library. It
 * checks which stills the pass sends to a `CountingRecognizer`, what it writes to each flow's
 * ocr.json sidecar, and what it publishes through `ocrIndex`, `mediaIndex` and their signals. Each
 * test builds flows with `addScreensFlow`, lets the library start its first pass on construction,
 * and waits with `waitForIndexing` before comparing results. Tests that act in the middle of a
 * pass set `held` or `heldWidth`, call `waitUntilHeld`, change files or call library methods, then
 * `release` the recognizer. One test uses the library's default recognizer on a drawn image.
 */
#include "library/flow_library.h"
#include "library/library_harness.h"
#include "ocr/ocr_sidecar.h"
#include "storage/file_times.h"
#include "json/json_coding.h"
#include "support/future_wait.h"

#include <QFile>
#include <QFont>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

using namespace zembra;
using namespace zembra::test;

namespace {

using Texts = std::map<QString, QString>;

// Decodes the sidecar as it is on disk, so checks see what the pass wrote and not what it
// published.
OCRSidecar sidecarOf(const TempLibrary& lib, const QString& folder)
{
    return decodeJson<OCRSidecar>(lib.readFile(folder + "/ocr.json"));
}

// Returns the modification time as fractional seconds; tests compare it exactly with an entry's
// mtime, so the stored stamp must keep the sub-second part.
double stampOf(const TempLibrary& lib, const QString& relative)
{
    return FileTimes::modificationSeconds(lib.path(relative));
}

// Fixed nanoseconds of 123456789 make the new stamp differ from the old one in the fraction as
// well as the seconds, so the pass must see the still as rewritten.
void touch(const TempLibrary& lib, const QString& relative, qint64 seconds)
{
    FileTimes::setModificationTime(lib.path(relative), FileTimes::Stamp{seconds, 123456789});
}

// Member order matters: the library is declared last, so it is destroyed before the settings and
// recognizer it was built from.
struct Indexed {
    std::shared_ptr<CountingRecognizer> recognizer = std::make_shared<CountingRecognizer>();
    TestSettings settings;
    std::unique_ptr<FlowLibrary> library;

    // `held` is set before the library is constructed, so the pass the constructor starts already
    // stops at the recognizer when `held` is non-zero.
    explicit Indexed(const TempLibrary& lib, int held = 0) : settings(lib.root())
    {
        recognizer->held = held;
        library = std::make_unique<FlowLibrary>(*settings, recognizer);
    }
    // Lets tests call library methods as `indexed->reload()` while still reaching `recognizer` and
    // `library` directly.
    FlowLibrary* operator->() { return library.get(); }
};

}  // namespace

TEST(IndexingPass, IndexesStillsOnceAndAnUnchangedLibraryIsLeftAlone)
{
    TempLibrary lib;
    addScreensFlow(lib, "shop/checkout/pay", QStringLiteral("Shop"), QStringLiteral("Checkout"),
                   {{"01.png", 31}, {"02.mov"}, {"03.png", 33}});
    addScreensFlow(lib, "shop/onboarding/hello", QStringLiteral("Shop"), QStringLiteral("Onboarding"), {{"01.png", 41}});

    Indexed indexed(lib);
    ASSERT_TRUE(waitForIndexing(*indexed.library));

    // Three calls are 31 and 33 from pay plus 41 from hello; 02.mov is counted but never sent.
    EXPECT_EQ(indexed.recognizer->calls, 3) << "clips are never recognised";
    EXPECT_EQ(indexed->ocrIndex(),
              (LibraryOcrIndex{{"shop/checkout/pay", Texts{{"01.png", "screen 31"}, {"03.png", "screen 33"}}},
                               {"shop/onboarding/hello", Texts{{"01.png", "screen 41"}}}}));
    // `MediaCounts{2, 1}` is two stills and one clip out of pay's three files.
    EXPECT_EQ(indexed->mediaIndex().at("shop/checkout/pay"), (MediaCounts{2, 1}));
    EXPECT_EQ(indexed->mediaIndex().at("shop/onboarding/hello"), (MediaCounts{1, 0}));

    const OCRSidecar sidecar = sidecarOf(lib, "shop/checkout/pay");
    EXPECT_EQ(sidecar.version, 2);
    ASSERT_EQ(sidecar.screens.size(), 2u);
    const OCRSidecar::Entry& first = sidecar.screens.at("01.png");
    // An exact double comparison, so the sidecar must round-trip the full stamp.
    EXPECT_EQ(first.mtime, stampOf(lib, "shop/checkout/pay/01.png")) << "the stamp keeps its nanoseconds";
    EXPECT_EQ(first.text, "screen 31");
    ASSERT_TRUE(first.lines);
    // The published text is lower case, "screen 31", while the stored line keeps "Screen 31" and
    // its normalised box.
    EXPECT_EQ(first.lines->at(0), (TextLine{"Screen 31", NormRect{0.1, 0.2, 0.3, 0.05}, std::nullopt}));

    // Second pass over the same files: nothing recognised, written or announced.
    const QByteArray bytes = lib.readFile("shop/checkout/pay/ocr.json");
    // Bytes and stamp are both captured, so a rewrite with identical content would still be
    // caught.
    const double written = stampOf(lib, "shop/checkout/pay/ocr.json");
    // The spies are created after the first pass, so they count only signals from the reloads
    // below.
    QSignalSpy texts(indexed.library.get(), &FlowLibrary::ocrIndexChanged);
    QSignalSpy media(indexed.library.get(), &FlowLibrary::mediaIndexChanged);
    indexed->reload();
    ASSERT_TRUE(waitForIndexing(*indexed.library));
    EXPECT_EQ(indexed.recognizer->calls, 3);
    EXPECT_EQ(lib.readFile("shop/checkout/pay/ocr.json"), bytes);
    EXPECT_EQ(stampOf(lib, "shop/checkout/pay/ocr.json"), written);
    EXPECT_EQ(texts.count(), 0);
    EXPECT_EQ(media.count(), 0);

    // A still rewritten since (new modification time) is recognised again; the others are not.
    touch(lib, "shop/checkout/pay/03.png", 1'800'000'000);
    indexed->reload();
    ASSERT_TRUE(waitForIndexing(*indexed.library));
    // Only 03.png is recognised again: 3 + 1 = 4 calls.
    EXPECT_EQ(indexed.recognizer->calls, 4);
    EXPECT_EQ(sidecarOf(lib, "shop/checkout/pay").screens.at("03.png").mtime,
              stampOf(lib, "shop/checkout/pay/03.png"));
    // The recognizer gives the same text for the same image, so republishing would add nothing.
    EXPECT_EQ(texts.count(), 0) << "same text again: the published map did not change";
}

TEST(IndexingPass, ThreeReloadsDuringAPassCauseExactlyOneMorePass)
{
    TempLibrary lib;
    // A still the recogniser has no answer for is tried by every pass: one call per pass.
    addScreensFlow(lib, "shop/checkout/pay", QStringLiteral("Shop"), std::nullopt, {{"01.png", 13}});
    // Holding the constructor's pass leaves it running while the three reloads arrive.
    Indexed indexed(lib, 1);
    // Width 13 matches the only still, so every pass asks once and gets no answer.
    indexed.recognizer->silentWidth = 13;
    ASSERT_TRUE(indexed.recognizer->waitUntilHeld());

    for (int i = 0; i < 3; ++i)
        indexed->reload();
    // The reloads only mark a rerun while the pass is running; none starts a pass of its own.
    EXPECT_TRUE(indexed->ocrIndexing());
    EXPECT_TRUE(indexed->ocrRerunRequested());

    indexed.recognizer->release();
    ASSERT_TRUE(waitForIndexing(*indexed.library));
    // Two calls: the held pass and the single rerun the three reloads collapse into.
    EXPECT_EQ(indexed.recognizer->calls, 2);
    EXPECT_FALSE(indexed->ocrRerunRequested());
    EXPECT_FALSE(lib.exists("shop/checkout/pay/ocr.json")) << "no answer, no entry";
    // The flow is still published, with an empty text map, though no sidecar exists.
    EXPECT_EQ(indexed->ocrIndex().at("shop/checkout/pay"), Texts{});
}

TEST(IndexingPass, AnEmptyLibraryEndsAtOnceAndStillRunsAQueuedRerun)
{
    TempLibrary lib;
    Indexed indexed(lib);
    // With no flows the constructor's pass has nothing to recognise and is already over.
    EXPECT_FALSE(indexed->ocrIndexing());

    // A flow added while a pass runs is indexed by the rerun, not by the pass.
    addScreensFlow(lib, "shop/checkout/pay", QStringLiteral("Shop"), std::nullopt, {{"01.png", 21}});
    addScreensFlow(lib, "shop/checkout/later", QStringLiteral("Shop"), std::nullopt, {{"01.png", 22}});
    indexed.recognizer->held = 1;
    indexed->reload();
    ASSERT_TRUE(indexed.recognizer->waitUntilHeld());
    // Both flows are listed while the pass is held, which shows the reload rescanned the folders.
    EXPECT_EQ(indexed->summaries().size(), 2u);
    // Issued during the held pass, so it only queues a rerun.
    indexed->reload();
    indexed.recognizer->release();
    ASSERT_TRUE(waitForIndexing(*indexed.library));
    EXPECT_EQ(indexed->ocrIndex().size(), 2u);
    // Each still is recognised once across the pass and the rerun: two calls.
    EXPECT_EQ(indexed.recognizer->calls, 2);
}

TEST(IndexingPass, SidecarEntriesFollowTheFlowsScreens)
{
    // One row per sidecar situation; `recognitions` is the expected recognizer call count,
    // `published` the flow's index entry, and `counts` its stills and clips.
    struct Case {
        const char* what;
        std::vector<StandInScreen> screens;
        std::optional<QByteArray> before;  // ocr.json; absent: none
        int recognitions;
        std::optional<std::vector<QString>> after;  // entries afterwards; absent: no file written
        Texts published;
        MediaCounts counts;
    };
    // An mtime of 1.5 seconds matches no real file, so a still whose entry is `old` must be
    // recognised again.
    const OCRSidecar::Entry old{"old text", 1.5, std::nullopt};
    // Uses the same encoder as the store, so the bytes are a sidecar the store could have written.
    const auto encoded = [](const OCRSidecar& sidecar) { return FlowStore::encoder().encode(sidecar); };
    const Case cases[] = {
        {"only clips, no sidecar: nothing is written",
         {{"01.mov"}, {"02.MOV"}}, std::nullopt, 0, std::nullopt, {}, MediaCounts{0, 2}},
        {"a stale version is rewritten as version 2, even with only clips",
         {{"01.mov"}}, encoded(OCRSidecar{1, {{"01.mov", old}}}), 0, std::vector<QString>{}, {}, MediaCounts{0, 1}},
        {"a sidecar without version is stale too",
         {{"01.png", 11}}, encoded(OCRSidecar{std::nullopt, {{"01.png", old}}}), 1, std::vector<QString>{"01.png"},
         {{"01.png", "screen 11"}}, MediaCounts{1, 0}},
        {"the entry of a deleted screen goes; a clip's entry stays",
         {{"01.png", 11}, {"02.mov"}}, encoded(OCRSidecar{2, {{"03.png", old}, {"02.mov", old}}}), 1,
         std::vector<QString>{"01.png", "02.mov"}, {{"01.png", "screen 11"}, {"02.mov", "old text"}}, MediaCounts{1, 1}},
        {"an unreadable sidecar counts as none",
         {{"01.png", 11}}, QByteArray(R"({"version": 2, "screens": {"01.png": {"text": "x"}}})"), 1,
         std::vector<QString>{"01.png"}, {{"01.png", "screen 11"}}, MediaCounts{1, 0}},
    };
    // Each case gets a fresh library and model, so no case sees another's files or calls.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempLibrary lib;
        addScreensFlow(lib, "a/b/f", QStringLiteral("A"), std::nullopt, c.screens);
        // Cases without `before` start with no ocr.json at all.
        if (c.before)
            lib.writeFile("a/b/f/ocr.json", *c.before);

        Indexed indexed(lib);
        ASSERT_TRUE(waitForIndexing(*indexed.library));
        EXPECT_EQ(indexed.recognizer->calls, c.recognitions);
        if (c.after) {
            const OCRSidecar sidecar = sidecarOf(lib, "a/b/f");
            EXPECT_EQ(sidecar.version, 2);
            std::vector<QString> names;
            // Entry names are collected in the sidecar's own iteration order and compared with
            // `after` in that order.
            for (const auto& [name, entry] : sidecar.screens)
                names.push_back(name);
            EXPECT_EQ(names, *c.after);
        } else {
            EXPECT_FALSE(lib.exists("a/b/f/ocr.json"));
        }
        // In the deleted-screen case the clip's old text is published too, while 03.png's entry is
        // gone.
        EXPECT_EQ(indexed->ocrIndex().at("a/b/f"), c.published);
        EXPECT_EQ(indexed->mediaIndex().at("a/b/f"), c.counts);
    }
}

TEST(IndexingPass, AFlowWithoutAReadableRecordKeepsWhatWasPublishedAndItsSidecar)
{
    TempLibrary lib;
    addScreensFlow(lib, "a/b/f", QStringLiteral("A"), std::nullopt, {{"01.png", 11}});
    Indexed indexed(lib);
    ASSERT_TRUE(waitForIndexing(*indexed.library));
    const LibraryOcrIndex published = indexed->ocrIndex();
    const QByteArray sidecar = lib.readFile("a/b/f/ocr.json");

    // The flow's record becomes unparseable while a new still is added and an old one is touched.
    lib.writeFile("a/b/f/meta.json", "{ not json");
    writeScreen(lib, "a/b/f/02.png", 12);
    touch(lib, "a/b/f/01.png", 1'800'000'000);
    indexed->reload();
    ASSERT_TRUE(waitForIndexing(*indexed.library));
    // The count stays at the first pass's single call: neither the new nor the touched still is
    // recognised.
    EXPECT_EQ(indexed.recognizer->calls, 1);
    EXPECT_EQ(indexed->ocrIndex(), published);
    EXPECT_EQ(lib.readFile("a/b/f/ocr.json"), sidecar);

    // A flow deleted from the library keeps its entries for the model's life.
    lib.store().deleteFlow("a/b/f");
    indexed->reload();
    ASSERT_TRUE(waitForIndexing(*indexed.library));
    // The removed flow's published texts remain unchanged after the rescan.
    EXPECT_EQ(indexed->ocrIndex(), published);
}

// The pass writes ocr.json on the main thread over the file as it is after recognition, so
// lines the editor stored while a screen was being recognised are kept.
TEST(IndexingPass, LinesStoredDuringRecognitionAreNotOverwritten)
{
    TempLibrary lib;
    addScreensFlow(lib, "a/b/f", QStringLiteral("A"), std::nullopt, {{"01.png", 11}});
    Indexed indexed(lib);
    ASSERT_TRUE(waitForIndexing(*indexed.library));

    // Adding 02.png to the record gives the next pass one still to recognise, which is where it is
    // held.
    writeScreen(lib, "a/b/f/02.png", 12);
    FlowMeta meta = lib.store().readMeta("a/b/f");
    meta.screens.push_back(ScreenRef{});
    meta.screens.back().filename = "02.png";
    lib.store().writeMeta(meta, "a/b/f");

    indexed.recognizer->held = 1;
    indexed->reload();
    ASSERT_TRUE(indexed.recognizer->waitUntilHeld());
    TextLine translated{"Screen 11", NormRect{0.1, 0.2, 0.3, 0.05}, std::nullopt};
    translated.setTranslation("Écran 11", "fr");
    // Stores translated lines for 01.png under the file's current identity while the pass is held
    // on 02.png.
    ASSERT_TRUE(indexed->saveTextLines({*FileIdentity::of(lib.path("a/b/f/01.png")), {translated}}, "a/b/f", "01.png"));
    indexed.recognizer->release();
    ASSERT_TRUE(waitForIndexing(*indexed.library));

    const OCRSidecar sidecar = sidecarOf(lib, "a/b/f");
    ASSERT_EQ(sidecar.screens.size(), 2u);
    // The pass's own write keeps the lines stored during recognition instead of the sidecar it
    // read beforehand.
    EXPECT_EQ(sidecar.screens.at("01.png").lines, std::vector<TextLine>{translated});
    EXPECT_EQ(sidecar.screens.at("02.png").text, "screen 12");
    // Two calls: 01.png in the first pass and 02.png in the second; 01.png was not recognised
    // again.
    EXPECT_EQ(indexed.recognizer->calls, 2);

    // A screen rewritten while it was recognised keeps no lines of its old image.
    indexed.recognizer->held = 1;
    // The new stamp makes the next pass recognise 02.png, and the pass is held on it.
    touch(lib, "a/b/f/02.png", 1'800'000'000);
    indexed->reload();
    ASSERT_TRUE(indexed.recognizer->waitUntilHeld());
    // While held, the image is replaced (width 14) and stamped again, so the result in flight
    // belongs to the old picture.
    writeScreen(lib, "a/b/f/02.png", 14);
    touch(lib, "a/b/f/02.png", 1'900'000'000);
    indexed.recognizer->release();
    ASSERT_TRUE(waitForIndexing(*indexed.library));
    // Nor the lines of the image before: they are another picture's text.
    EXPECT_FALSE(sidecarOf(lib, "a/b/f").screens.count("02.png"));
    indexed->reload();
    ASSERT_TRUE(waitForIndexing(*indexed.library));
    // The following pass recognises the new image and stores its text.
    EXPECT_EQ(sidecarOf(lib, "a/b/f").screens.at("02.png").text, "screen 14");
}

// Stills imported from an archive share whole-second times. When two of them trade names
// while they are recognised, each name still gets the text of the picture it holds.
TEST(IndexingPass, TextFollowsItsStillWhenScreensTradeNamesDuringRecognition)
{
    TempLibrary lib;
    addScreensFlow(lib, "a/b/f", QStringLiteral("A"), std::nullopt, {{"01.png", 31}, {"02.png", 32}});
    // Both stills get the same whole-second stamp with zero nanoseconds, so their times cannot
    // tell them apart.
    for (const char* name : {"01.png", "02.png"})
        FileTimes::setModificationTime(lib.path(QStringLiteral("a/b/f/") + name), FileTimes::Stamp{1'700'000'000, 0});

    Indexed indexed(lib, 1);
    ASSERT_TRUE(indexed.recognizer->waitUntilHeld());
    // Runs while the pass is held on one still. The expectations below show that afterwards 01.png
    // holds the picture drawn as 32 and 02.png the one drawn as 31.
    indexed->reorderScreens("a/b/f", {"02.png", "01.png"});
    indexed.recognizer->release();
    ASSERT_TRUE(waitForIndexing(*indexed.library));
    // A still whose result was for another file is recognised by the next pass.
    indexed->reload();
    ASSERT_TRUE(waitForIndexing(*indexed.library));

    const OCRSidecar sidecar = sidecarOf(lib, "a/b/f");
    ASSERT_EQ(sidecar.screens.size(), 2u);
    // Each name ends up with the text of the picture it now holds, not of the name it was
    // recognised under.
    EXPECT_EQ(sidecar.screens.at("01.png").text, "screen 32");
    EXPECT_EQ(sidecar.screens.at("02.png").text, "screen 31");
    EXPECT_EQ(indexed->ocrIndex().at("a/b/f"), (Texts{{"01.png", "screen 32"}, {"02.png", "screen 31"}}));
}

// Stills are recognised side by side, across flows, and each flow's text is written and
// published as soon as its own stills are read: one slow screen holds back none of the flows
// after it, even more of them than the pass reads ahead at once.
TEST(IndexingPass, RecognisesInParallelAndPublishesEachFlowOnceItsOwnStillsAreRead)
{
    TempLibrary lib;
    addScreensFlow(lib, "a/b/slow", QStringLiteral("A"), std::nullopt, {{"01.png", 11}});
    std::map<QString, Texts> quick;
    // With 4 ideal threads this gives 2 * 4 + 3 = 11 quick flows, more than the workers can take
    // at once.
    const int quickFlows = 2 * std::max(2, QThread::idealThreadCount()) + 3;
    for (int i = 0; i < quickFlows; ++i) {
        const QString folder = QStringLiteral("a/b/quick-%1").arg(i);
        // Widths 20 + 2i and 21 + 2i are distinct and never 11, so only the slow still is held;
        // the last of 11 flows uses 40 and 41.
        const int width = 20 + 2 * i;
        addScreensFlow(lib, folder, QStringLiteral("A"), std::nullopt, {{"01.png", width}, {"02.png", width + 1}});
        quick[folder] = Texts{{"01.png", QStringLiteral("screen %1").arg(width)},
                              {"02.png", QStringLiteral("screen %1").arg(width + 1)}};
    }
    auto recognizer = std::make_shared<CountingRecognizer>();
    // Only the still drawn at width 11, the slow flow's, is held.
    recognizer->heldWidth = 11;
    // A failed check still lets the slow screen go, so that the run can end.
    auto letGo = qScopeGuard([&] { recognizer->release(); });
    TestSettings settings(lib.root());
    FlowLibrary library(*settings, recognizer);
    // Spies on `flowIndexed` from the start, so it counts every flow the first pass publishes.
    QSignalSpy indexedFlows(&library, &FlowLibrary::flowIndexed);

    ASSERT_TRUE(recognizer->waitUntilHeld());
    const auto quickOnesPublished = [&] {
        return std::all_of(quick.begin(), quick.end(), [&](const auto& flow) {
            const auto published = library.ocrIndex().find(flow.first);
            return published != library.ocrIndex().end() && published->second == flow.second;
        });
    };
    // The quick flows must be published while the slow still is still held.
    ASSERT_TRUE(eventually(quickOnesPublished)) << "the quick flows wait for the slow one";
    for (const auto& [folder, texts] : quick) {
        SCOPED_TRACE(folder.toStdString());
        Texts written;
        for (const auto& [name, entry] : sidecarOf(lib, folder).screens)
            written.emplace(name, entry.text);
        EXPECT_EQ(written, texts);
    }
    EXPECT_TRUE(library.ocrIndexing());
    // The slow flow is neither published nor written before its still is read.
    EXPECT_EQ(library.ocrIndex().count("a/b/slow"), 0u);
    EXPECT_FALSE(lib.exists("a/b/slow/ocr.json"));

    // The guard is dismissed so the release below happens here and not again at scope exit.
    letGo.dismiss();
    recognizer->release();
    ASSERT_TRUE(waitForIndexing(library));
    // For 11 quick flows that is 1 + 22 = 23 calls: every still exactly once.
    EXPECT_EQ(recognizer->calls, 1 + 2 * quickFlows);
    EXPECT_EQ(library.ocrIndex().at("a/b/slow"), (Texts{{"01.png", "screen 11"}}));
    EXPECT_EQ(sidecarOf(lib, "a/b/slow").screens.at("01.png").text, "screen 11");
    ASSERT_EQ(indexedFlows.count(), 1 + quickFlows) << "each flow is published once";
    // The slow flow is published last, after all quick ones.
    EXPECT_EQ(indexedFlows.last().at(0).toString(), "a/b/slow");
}

// A pass dropped while a slow screen is read writes nothing once it is dropped; what it had
// finished before stays.
TEST(IndexingPass, AModelReleasedDuringAPassEndsItWithoutWriting)
{
    TempLibrary lib;
    addScreensFlow(lib, "a/b/f", QStringLiteral("A"), std::nullopt, {{"01.png", 11}});
    addScreensFlow(lib, "a/b/g", QStringLiteral("A"), std::nullopt, {{"01.png", 12}});
    auto recognizer = std::make_shared<CountingRecognizer>();
    // Only a/b/f's still, drawn at width 11, is held; a/b/g's is read without waiting.
    recognizer->heldWidth = 11;
    // Releases the recognizer if an assertion leaves the test early, so the held call can end.
    auto letGo = qScopeGuard([&] { recognizer->release(); });
    {
        TestSettings settings(lib.root());
        FlowLibrary library(*settings, recognizer);
        ASSERT_TRUE(recognizer->waitUntilHeld());
        // a/b/g is finished and published before the model goes away.
        ASSERT_TRUE(eventually([&] { return library.ocrIndex().count("a/b/g") == 1; }));
    }
    const QByteArray finished = lib.readFile("a/b/g/ocr.json");
    letGo.dismiss();
    recognizer->release();
    // The held call does run to its end once released, which makes two calls.
    ASSERT_TRUE(eventually([&] { return recognizer->calls == 2; }));
    QTest::qWait(50);  // room for a delivery that must not come
    // The result for a/b/f comes after the model was destroyed and leaves no sidecar.
    EXPECT_FALSE(lib.exists("a/b/f/ocr.json"));
    EXPECT_EQ(lib.readFile("a/b/g/ocr.json"), finished);
}

TEST(IndexingPassWithTesseract, FindsTheTextOfARealScreen)
{
    TempLibrary lib;
    FlowMeta meta = lib.addFlow("shop/checkout/pay", "Pay", QStringLiteral("Shop"), std::nullopt);
    // Black 48-pixel text on a white 800 by 600 image gives the recognizer a plain line to read.
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(48);
    painter.setFont(font);
    painter.drawText(QRect(40, 260, 720, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Welcome back"));
    painter.end();
    ASSERT_TRUE(image.save(lib.path("shop/checkout/pay/01.png"), "PNG"));
    // The still is listed in the flow's record so that the pass treats it as a screen.
    meta.screens.push_back(ScreenRef{});
    meta.screens.back().filename = "01.png";
    lib.store().writeMeta(meta, "shop/checkout/pay");

    TestSettings settings(lib.root());
    // No recognizer is passed, so the library uses its default one.
    FlowLibrary library(*settings);
    // Real recognition on a loaded machine can take long; the wait ends when the pass does.
    ASSERT_TRUE(waitForIndexing(library, 5 * waitCeilingMs));
    // The published text is lower case, while the stored line below keeps "Welcome back".
    EXPECT_EQ(library.ocrIndex().at("shop/checkout/pay").at("01.png"), "welcome back");
    const auto text = library.textLines("shop/checkout/pay", "01.png");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->lines.at(0).text, "Welcome back");
}

// The pass reads and recognises below the window's priority: on a machine with few cores its
// workers never take the interface's turn (Qt's low thread priority alone changes nothing).
TEST(IndexingPass, WorkersRunBelowTheWindowsPriority)
{
    struct NiceRecognizer : CountingRecognizer {
        // Starts at -100, outside the range of nice values, so a recognize call that never ran
        // cannot pass as a real reading.
        mutable std::atomic<int> nice{-100};
        std::optional<std::vector<Line>> recognize(QImage image) const override
        {
            // Records the nice value of the worker thread that is running the recognition.
            nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            return CountingRecognizer::recognize(std::move(image));
        }
    };
    TempLibrary lib;
    addScreensFlow(lib, "a/b/one", QStringLiteral("A"), std::nullopt, {{"01.png", 11}});
    auto recognizer = std::make_shared<NiceRecognizer>();
    TestSettings settings(lib.root());
    FlowLibrary library(*settings, recognizer);
    ASSERT_TRUE(waitForIndexing(library));
    ASSERT_EQ(recognizer->calls, 1);
    // Reads the test thread's own nice value as the window's reference.
    const int window = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    // Workers run 10 nice steps below the window, capped at 19, the weakest value: a window at 0
    // gives 10, one at 15 gives 19.
    EXPECT_EQ(recognizer->nice, std::min(window + 10, 19)) << "the window's nice value is " << window;
}
