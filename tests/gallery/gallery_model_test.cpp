/*
 * Tests GalleryModel over a GallerySearchIndex and a FlowLibrary opened on a temporary library,
 * most of them on the tour library. They cover search matching and narrowing, media counts and the
 * media filter, keeping the selected application and category valid, and the deferred scrolls and
 * reveals that follow a capture. The Gallery fixture builds the library, then the index, then the
 * model, and reads back what the model shows as category and flow names and as search hits. Tests
 * drive the model through settings setters and model calls, then poll with eventually or
 * waitForIndexing where the work is asynchronous.
 */
#include "app/shell_fixture.h"
#include "gallery/gallery_model.h"
#include "library/library_harness.h"
#include "support/ui_tour.h"
#include "support/future_wait.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// The tour library open in a model, as one library section sees it.
struct Gallery {
    TempLibrary lib;
    TestSettings settings{lib.root()};
    std::unique_ptr<FlowLibrary> library;
    std::unique_ptr<GallerySearchIndex> index;
    std::unique_ptr<GalleryModel> model;

    // With tour false the library folder stays empty, which gives the no-application case.
    explicit Gallery(std::shared_ptr<const TextRecognizer> recognizer = std::make_shared<SilentRecognizer>(),
                     bool tour = true)
    {
        if (tour)
            buildTourLibrary(lib);
        open(std::move(recognizer));
    }
    // The order is fixed by the constructors: the index takes the library, and the model takes the
    // library, the settings and the index. Waiting for indexing and then processing events lets
    // the model take in the finished pass before a test reads it.
    void open(std::shared_ptr<const TextRecognizer> recognizer)
    {
        library = std::make_unique<FlowLibrary>(*settings, std::move(recognizer));
        index = std::make_unique<GallerySearchIndex>(*library);
        model = std::make_unique<GalleryModel>(*library, *settings, *index);
        EXPECT_TRUE(waitForIndexing(*library));
        QCoreApplication::processEvents();
    }
    // Category and flow names shown, in order.
    QStringList shown()
    {
        QStringList out;
        for (const CategoryGroup& group : model->filtered()) {
            out << group.name;
            for (const FlowSummary& flow : group.flows)
                out << flow.name;
        }
        return out;
    }
    // Each hit is written as the last folder section and the file name, so
    // shop/checkout/pay-with-card with 03.png reads "pay-with-card/03.png". The list is sorted
    // because the hit set has no order.
    QStringList hits() const
    {
        QStringList out;
        for (const ScreenID& id : model->searchHits().ids())
            out << id.folder.section(QLatin1Char('/'), -1) + QLatin1Char('/') + id.filename;
        out.sort();
        return out;
    }
};

}  // namespace

TEST(GalleryModel, SearchMatchesNamesCategoriesAndScreenText)
{
    Gallery g;
    // Only the Shop application's flows take part, so the Maps text in the last case finds nothing
    // here.
    g.settings->setSelectedApp(QStringLiteral("Shop"));
    struct Case {
        QString text;
        MediaFilter media;
        QStringList shown;
        QStringList hits;
    };
    // Both Shop categories with their one flow each, in the order the model lists them when
    // nothing is filtered.
    const QStringList everything{"Checkout", "Pay with card", "Onboarding", "Sign up"};
    const std::vector<Case> cases = {
        {"", MediaFilter::all, everything, {}},
        {"   \t ", MediaFilter::all, everything, {}},
        {"  WITH ", MediaFilter::all, {"Checkout", "Pay with card"}, {}},  // inside the name
        {"heckou", MediaFilter::all, {"Checkout", "Pay with card"}, {}},   // the category, other case
        {"onfirm", MediaFilter::all, {"Checkout", "Pay with card"}, {"pay-with-card/03.png"}},
        {"CARD", MediaFilter::all, {"Checkout", "Pay with card"}, {"pay-with-card/02.png"}},
        {"Créer", MediaFilter::all, {"Onboarding", "Sign up"}, {"sign-up/01.png"}},
        {"à bord", MediaFilter::all, {"Onboarding", "Sign up"}, {"sign-up/02.png"}},
        {"creer", MediaFilter::all, {}, {}},  // accents are not folded
        {"intro", MediaFilter::all, {"Onboarding", "Sign up"}, {"sign-up/03.mov"}},
        {"intro", MediaFilter::videos, {"Onboarding", "Sign up"}, {"sign-up/03.mov"}},
        {"intro", MediaFilter::images, {}, {"sign-up/03.mov"}},  // hits ignore the filter; the flow does not
        {"", MediaFilter::videos, {"Onboarding", "Sign up"}, {}},
        {"카페", MediaFilter::all, {}, {}},  // another application's text
    };
    // The media filter is set before the search text, so each case is computed with its own filter
    // and not the previous case's.
    for (const Case& c : cases) {
        g.settings->setMediaFilter(c.media);
        g.model->setSearchText(c.text);
        EXPECT_EQ(g.shown(), c.shown) << c.text.toStdString() << " / " << rawValue(c.media).toStdString();
        EXPECT_EQ(g.hits(), c.hits) << c.text.toStdString();
    }

    g.settings->setMediaFilter(MediaFilter::all);
    // Switching to Maps makes the query that found nothing under Shop match the Maps flow.
    g.model->selectApp(QStringLiteral("Maps"));
    g.model->setSearchText(QStringLiteral("카페"));
    EXPECT_EQ(g.shown(), (QStringList{"Search", "Find a café"}));
    EXPECT_EQ(g.hits(), (QStringList{"find-a-cafe/01.png"}));
    EXPECT_EQ(g.model->categories().size(), 1u) << "the sidebar's categories ignore the search";
}

TEST(GalleryModel, TypingOnNarrowsAndBackspacingWidens)
{
    Gallery g;
    g.settings->setSelectedApp(QStringLiteral("Shop"));
    // The steps narrow, widen by backspacing, then switch to an unrelated query, so a model that
    // reuses earlier results is compared against every direction.
    const QStringList steps{"c", "ca", "car", "card", "card ", "card n", "card", "ca", "o", "on"};
    for (const QString& text : steps) {
        g.model->setSearchText(text);
        // The same query on a fresh model, which never narrows.
        Gallery fresh;
        fresh.settings->setSelectedApp(QStringLiteral("Shop"));
        fresh.model->setSearchText(text);
        EXPECT_EQ(g.hits(), fresh.hits()) << text.toStdString();
        EXPECT_EQ(g.shown(), fresh.shown()) << text.toStdString();
    }
}

TEST(GalleryModel, MediaCountsCoverTheSelectedApplication)
{
    Gallery g;
    struct Case {
        std::optional<QString> app;
        GalleryMediaCounts counts;
    };
    // Counts read as images then videos: Shop has 5 stills and 1 clip, Maps 2 stills, and the
    // flows without an application 1 still.
    for (const Case& c : {Case{QStringLiteral("Shop"), {5, 1}}, Case{QStringLiteral("Maps"), {2, 0}},
                          Case{QStringLiteral("Sans application"), {1, 0}}}) {
        g.settings->setSelectedApp(c.app);
        g.model->setSearchText(QStringLiteral("zzz"));  // the search does not change them
        EXPECT_EQ(g.model->mediaCounts(), c.counts) << c.app->toStdString();
    }

    // A flow the media index does not know counts its index screens as stills, and passes the gate.
    g.lib.store().appendToIndex(FlowSummary{"id-unread", QStringLiteral("Maps"), "Not read yet",
                                            "maps/search/not-read", QStringLiteral("Search"), {}, 4});
    // The appended summary carries 4 screens and has no record behind it, so after the reload Maps
    // counts 2 + 4 = 6 stills.
    g.library->reload();
    g.settings->setSelectedApp(QStringLiteral("Maps"));
    ASSERT_TRUE(waitForIndexing(*g.library));
    EXPECT_EQ(g.model->mediaCounts(), (GalleryMediaCounts{6, 0}));
    g.model->setSearchText({});
    // Under the videos filter the unread flow is still listed, because its clips are unknown
    // rather than zero.
    g.settings->setMediaFilter(MediaFilter::videos);
    EXPECT_EQ(g.shown(), (QStringList{"Search", "Not read yet"}));
}

TEST(GalleryModel, NoApplicationMeansNothingToShow)
{
    // No tour library is built, so there is no application to select.
    Gallery g(std::make_shared<SilentRecognizer>(), false);
    EXPECT_FALSE(g.settings->selectedApp().has_value());
    EXPECT_TRUE(g.model->categories().empty());
    EXPECT_TRUE(g.model->filtered().empty());
    EXPECT_EQ(g.model->mediaCounts(), (GalleryMediaCounts{0, 0}));
}

TEST(GalleryModel, KeepsTheSelectedApplicationValid)
{
    Gallery g;
    // No application was chosen in the settings, so the model picks Maps on its own.
    EXPECT_EQ(g.settings->selectedApp(), QStringLiteral("Maps")) << "the first application when none was chosen";
    g.model->openCategory(QStringLiteral("Search"));
    EXPECT_EQ(g.model->scrollTarget()->id, "category:Search");

    // Deleting the selected application moves the selection to the next one, Shop, and clears the
    // category highlight of the old one.
    g.library->deleteApplication(QStringLiteral("Maps"));
    EXPECT_EQ(g.settings->selectedApp(), QStringLiteral("Shop"));
    EXPECT_FALSE(g.model->selectedCategory().has_value());

    g.library->deleteApplication(QStringLiteral("Shop"));
    g.library->deleteApplication(QStringLiteral("Sans application"));
    EXPECT_TRUE(g.library->applications().isEmpty());
    // With no application left, the last selection is kept rather than cleared.
    EXPECT_EQ(g.settings->selectedApp(), QStringLiteral("Sans application")) << "kept until an application exists";
    EXPECT_TRUE(g.model->filtered().empty());
}

TEST(GalleryModel, RenamingTheHighlightedCategoryKeepsItHighlighted)
{
    Gallery g;
    g.model->selectApp(QStringLiteral("Shop"));
    g.model->openCategory(QStringLiteral("Checkout"));
    // The model follows the rename, so the highlight and the shown group both carry the new name.
    g.model->renameCategory(QStringLiteral("Checkout"), QStringLiteral("Payment"));
    EXPECT_EQ(g.model->selectedCategory(), QStringLiteral("Payment"));
    EXPECT_EQ(g.shown(), (QStringList{"Payment", "Pay with card", "Onboarding", "Sign up"}));

    // Without a selected application the rename is ignored and the highlight keeps the old name.
    g.settings->setSelectedApp(std::nullopt);
    g.model->renameCategory(QStringLiteral("Payment"), QStringLiteral("Other"));
    EXPECT_EQ(g.model->selectedCategory(), QStringLiteral("Payment")) << "no application: nothing happens";
}

TEST(GalleryModel, APublishedFlowUpdatesTheResultsWithoutAReload)
{
    TempLibrary lib;
    addScreensFlow(lib, "shop/a/one", QStringLiteral("Shop"), QStringLiteral("A"), {{"01.png", 31}});
    addScreensFlow(lib, "shop/a/two", QStringLiteral("Shop"), QStringLiteral("A"), {{"01.png", 32}});
    TestSettings settings(lib.root());
    FlowLibrary library(*settings, std::make_shared<CountingRecognizer>());
    GallerySearchIndex index(library);
    GalleryModel model(library, *settings, index);
    ASSERT_TRUE(waitForIndexing(library));
    // Nothing answers this query yet; the still written with 41 below is what later matches it.
    model.setSearchText(QStringLiteral("screen 41"));
    EXPECT_TRUE(model.searchHits().empty());
    EXPECT_TRUE(model.filtered().empty());

    // A new still in flow two, recognised by the next pass.
    FlowMeta two = *library.meta(QStringLiteral("shop/a/two"));
    ScreenRef added;
    added.filename = QStringLiteral("02.png");
    two.screens.push_back(added);
    writeScreen(lib, QStringLiteral("shop/a/two/02.png"), 41);
    lib.store().writeMeta(two, QStringLiteral("shop/a/two"));
    // The spies are made before the refresh so they catch the signals the coming pass sends.
    QSignalSpy results(&model, &GalleryModel::resultsChanged);
    QSignalSpy counts(&model, &GalleryModel::mediaCountsChanged);
    // Only the recognition pass is rerun; the model is never reloaded, which is what the test is
    // about.
    library.refreshOCRIndex();
    ASSERT_TRUE(waitForIndexing(library));
    ASSERT_TRUE(eventually([&] { return !results.isEmpty(); }));

    EXPECT_TRUE(model.searchHits().contains(ScreenID{"shop/a/two", "02.png"}));
    ASSERT_EQ(model.filtered().size(), 1u);
    EXPECT_EQ(model.filtered()[0].flows.size(), 1u);
    EXPECT_EQ(model.filtered()[0].flows[0].folderName, "shop/a/two");
    // Three stills: 01.png of flow one, and 01.png and the new 02.png of flow two.
    EXPECT_EQ(model.mediaCounts(), (GalleryMediaCounts{3, 0}));
    EXPECT_FALSE(counts.isEmpty());
}

namespace {

// Used as the pending scroll targets below: one flow with only stills and one with stills and a
// clip.
const QString kPayWithCard = QStringLiteral("shop/checkout/pay-with-card");  // stills only
const QString kSignUp = QStringLiteral("shop/onboarding/sign-up");           // stills and a clip

}  // namespace

// After a capture the library scrolls to the saved flow, lifting only what would hide it.
TEST(GalleryModel, APendingScrollLiftsWhatHidesTheFlowThenScrollsOnce)
{
    struct Case {
        const char* what;
        QString search;
        MediaFilter media;
        QString pending;
        QString searchAfter;
        MediaFilter mediaAfter;
        // Whether the pending folder ends up listed; false only for a folder the library does not
        // know.
        bool listed = true;
    };
    const std::vector<Case> cases = {
        {"already shown", "", MediaFilter::all, kPayWithCard, "", MediaFilter::all},
        {"hidden by the search", "créer", MediaFilter::all, kPayWithCard, "", MediaFilter::all},
        {"a search it matches stays", "card", MediaFilter::all, kPayWithCard, "card", MediaFilter::all},
        {"no clip under the videos filter", "", MediaFilter::videos, kPayWithCard, "", MediaFilter::all},
        {"stills under the images filter", "", MediaFilter::images, kSignUp, "", MediaFilter::images},
        {"the filter hides it: the search goes too", "card", MediaFilter::videos, kPayWithCard, "", MediaFilter::all},
        {"counts unknown: the filter stays", "", MediaFilter::videos, "shop/gone/unknown", "", MediaFilter::videos, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gallery g;
        g.settings->setSelectedApp(QStringLiteral("Shop"));
        // Both timings are zero, so the deferred scroll fires on a later turn of the event loop
        // without a real wait.
        g.model->setTiming({0, 0});
        g.model->setSearchText(c.search);
        g.settings->setMediaFilter(c.media);
        QSignalSpy scrolls(g.model.get(), &GalleryModel::scrollTargetChanged);
        // The list hears of the coming scroll once the flow is shown, so it can find its band.
        int announced = 0;
        // These checks run when the scroll is announced, proving the search and filter were
        // already lifted by then.
        QObject::connect(g.model.get(), &GalleryModel::scrollAnnounced, [&](const GalleryScrollRequest& request) {
            ++announced;
            EXPECT_EQ(request, GalleryScrollRequest::toFlow(c.pending));
            EXPECT_EQ(g.model->searchText(), c.searchAfter);
            EXPECT_EQ(g.settings->mediaFilter(), c.mediaAfter);
        });

        // The pending flow is taken at once: what hides it is lifted and the scroll is announced
        // synchronously, but the scroll target itself comes later.
        g.model->setPendingScrollFlow(c.pending);
        EXPECT_FALSE(g.model->pendingScrollFlow().has_value()) << "consumed at once";
        EXPECT_EQ(g.model->searchText(), c.searchAfter);
        EXPECT_EQ(g.settings->mediaFilter(), c.mediaAfter);
        EXPECT_EQ(announced, 1);
        EXPECT_EQ(scrolls.count(), 0) << "the scroll waits";
        ASSERT_TRUE(eventually([&] { return scrolls.count() > 0; }));
        EXPECT_EQ(scrolls.count(), 1);
        EXPECT_EQ(g.model->scrollTarget(), GalleryScrollRequest::toFlow(c.pending));
        // Shown again, the section finds nothing pending.
        g.model->consumePendingScroll();
        QTest::qWait(5);
        EXPECT_EQ(scrolls.count(), 1);
        EXPECT_EQ(announced, 1);
        QStringList shownFolders;
        for (const CategoryGroup& group : g.model->filtered())
            for (const FlowSummary& flow : group.flows)
                shownFolders << flow.folderName;
        // An unknown folder is scrolled to all the same, but it never appears among the shown
        // flows.
        EXPECT_EQ(shownFolders.contains(c.pending), c.listed);
    }
}

TEST(GalleryModel, PendingFlowsInQuickSuccessionEachScrollAndTheLastWins)
{
    Gallery g;
    g.settings->setSelectedApp(QStringLiteral("Shop"));
    g.model->setTiming({0, 0});
    std::vector<QString> requests;
    QObject::connect(g.model.get(), &GalleryModel::scrollTargetChanged, [&] {
        if (g.model->scrollTarget())
            requests.push_back(g.model->scrollTarget()->id);
    });
    // The second request comes before the first has scrolled; both still scroll, in the order
    // asked.
    g.model->setPendingScrollFlow(kPayWithCard);
    g.model->setPendingScrollFlow(kSignUp);
    ASSERT_TRUE(eventually([&] { return requests.size() >= 2; }));
    EXPECT_EQ(requests, (std::vector<QString>{kPayWithCard, kSignUp}));
    EXPECT_EQ(g.model->scrollTarget(), GalleryScrollRequest::toFlow(kSignUp));
}

TEST(GalleryModel, RevealLiftsFiltersBehindTheCurtainAndKeepsTheBandInPlace)
{
    Gallery g;
    g.settings->setSelectedApp(QStringLiteral("Shop"));
    g.model->setTiming({0, 0});
    QStringList preloaded;
    // The preload stands in as a ready future that records the paths it is asked to load, so the
    // reveal goes on without waiting.
    g.model->setPreload([&](const QStringList& paths) {
        preloaded = paths;
        return QtFuture::makeReadyFuture();
    });
    g.model->setSearchText(QStringLiteral("créer"));
    g.settings->setMediaFilter(MediaFilter::images);
    // The band's frame and the viewport height are what the expected anchor (0.5, 0.4) is checked
    // against. The flow with no laid-out band later gets (0.5, 0).
    g.model->bandFrames().frames[kSignUp] = QRectF(0, 120, 800, 300);
    g.model->bandFrames().viewportHeight = 600;
    std::vector<bool> curtain;
    // Records every curtain change; a reveal is expected to raise the curtain once and then lower
    // it.
    QObject::connect(g.model.get(), &GalleryModel::revealCurtainChanged,
                     [&] { curtain.push_back(g.model->revealCurtain()); });
    std::optional<GalleryScrollRequest> request;
    QObject::connect(g.model.get(), &GalleryModel::scrollTargetChanged, [&] {
        if (g.model->scrollTarget())
            request = g.model->scrollTarget();
        // The scroll must happen while the curtain is up, after the search has been cleared.
        EXPECT_TRUE(g.model->revealCurtain()) << "the list moves behind the curtain";
        EXPECT_TRUE(g.model->searchText().isEmpty());
    });

    FlowSummary flow;
    flow.folderName = kSignUp;
    g.model->revealUnfiltered(flow);
    EXPECT_TRUE(eventually([&] { return curtain.size() == 2; }));
    EXPECT_EQ(curtain, (std::vector<bool>{true, false}));
    // Sign-up has two stills and a clip, and all three paths are preloaded.
    EXPECT_EQ(preloaded.size(), 3) << "every screen of the flow, clip too";
    EXPECT_EQ(g.settings->mediaFilter(), MediaFilter::all);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(*request, (GalleryScrollRequest{kSignUp, QPointF(0.5, 0.4), false}));

    // A record that can't be read: nothing to preload, and the reveal still runs, from the top
    // anchor since that band was never laid out.
    g.lib.writeFile(kPayWithCard + QStringLiteral("/meta.json"), "{not json");
    // After the reload the pay-with-card record cannot be parsed, so the reveal has no screen
    // paths to hand to the preload.
    g.library->reload();
    g.model->setSearchText(QStringLiteral("créer"));
    preloaded.clear();
    curtain.clear();
    request.reset();
    flow.folderName = kPayWithCard;
    g.model->revealUnfiltered(flow);
    EXPECT_TRUE(eventually([&] { return curtain.size() == 2; }));
    EXPECT_TRUE(preloaded.isEmpty());
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(*request, (GalleryScrollRequest{kPayWithCard, QPointF(0.5, 0), false}));
}

// On a library's first opening the media filter's counts come from the flows' records at
// once; they do not wait for the indexing pass, which may spend minutes recognising text.
TEST(GalleryModel, MediaCountsComeFromTheRecordsWithoutWaitingForThePass)
{
    TempLibrary lib;
    // One still and two clips, so the expected counts are {1, 2}.
    addScreensFlow(lib, "shop/a/one", QStringLiteral("Shop"), QStringLiteral("A"),
                   {{"01.png", 30}, {"02.mov", 0}, {"03.mov", 0}});
    TestSettings settings(lib.root());
    settings->setSelectedApp(QStringLiteral("Shop"));
    auto recognizer = std::make_shared<CountingRecognizer>();
    // Holding the single recognition keeps the pass unfinished for as long as the test needs.
    recognizer->held = 1;  // the pass's one recognition waits
    FlowLibrary library(*settings, recognizer);
    GallerySearchIndex index(library);
    GalleryModel model(library, *settings, index);
    // Waiting until the recognition is held ensures the counts below are read while the pass is
    // still running.
    ASSERT_TRUE(recognizer->waitUntilHeld());
    EXPECT_TRUE(eventually([&] { return model.mediaCounts() == GalleryMediaCounts{1, 2}; }))
        << model.mediaCounts().images << " " << model.mediaCounts().videos;
    EXPECT_TRUE(library.ocrIndexing()) << "the pass is still recognising";
    // Going through images to videos shows that the videos filter already sees the flow's clips
    // from the records.
    settings->setMediaFilter(MediaFilter::images);
    settings->setMediaFilter(MediaFilter::videos);
    ASSERT_EQ(model.filtered().size(), 1u) << "the flow has clips";
    // Releasing the recognition lets the pass finish; the counts must be the same afterwards.
    recognizer->release();
    ASSERT_TRUE(waitForIndexing(library));
    EXPECT_EQ(model.mediaCounts(), (GalleryMediaCounts{1, 2}));
}

// Searches that go to the worker: keys typed faster than its answers come show only the newest
// query's results, and an answer that comes after a newer query was shown is dropped.
TEST(GalleryModel, TheNewestQueryWinsWhenTheWorkerSearches)
{
    struct Case {
        const char* what;
        QString before;  // shown before the keys
        QStringList typed;
        bool shownAtOnce;  // the last query needs no scan
    };
    const std::vector<Case> cases = {
        {"typed fast, then stopped", "", {"c", "ca", "car", "card", "car", "ca", "o", "on", "onf", "onfi"}, false},
        {"narrowing what was shown", "ca", {"car", "card"}, false},
        {"widening what was shown", "card", {"car", "ca", "c"}, false},
        {"cleared while answers are on their way", "", {"c", "ca", "car", ""}, true},
        {"back to the query shown", "card", {"cardx", "card"}, true},
        {"a newer query replaces one on its way", "card", {"ca", "intro"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gallery g;
        g.settings->setSelectedApp(QStringLiteral("Shop"));
        // Each case starts from a query the model has already shown, and new keys are compared
        // against it.
        g.model->setTiming({0, 0, 0});  // every scan goes to the worker
        g.model->setSearchText(c.before);
        ASSERT_TRUE(eventually([&] { return g.model->query() == c.before; }));
        QStringList shownQueries;
        // Records the query that the model shows each time its results change, to catch any older
        // answer shown after a newer one.
        QObject::connect(g.model.get(), &GalleryModel::resultsChanged,
                         [&] { shownQueries << g.model->query(); });

        for (const QString& text : c.typed)
            g.model->setSearchText(text);
        const QString last = c.typed.last();
        // query() is the query whose results are shown. It stays at the earlier one until an
        // answer arrives, unless the last query needs no scan, as for an empty query or going back
        // to the one already shown.
        EXPECT_EQ(g.model->query(), c.shownAtOnce ? last : c.before) << "a scan's results wait for its answer";
        ASSERT_TRUE(eventually([&] { return g.model->query() == last; }));
        QTest::qWait(100);  // answers to the older queries come meanwhile
        EXPECT_EQ(g.model->query(), last);
        for (const QString& shown : shownQueries)
            EXPECT_EQ(shown, last) << "an older query's answer was shown";

        // The fresh model's results for the last query are the reference the worker's results must
        // match.
        Gallery fresh;  // searches at once, on the main thread
        fresh.settings->setSelectedApp(QStringLiteral("Shop"));
        fresh.model->setSearchText(last);
        EXPECT_EQ(g.hits(), fresh.hits());
        EXPECT_EQ(g.shown(), fresh.shown());
    }
}
