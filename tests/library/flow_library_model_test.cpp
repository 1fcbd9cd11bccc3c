/*
 * Tests how FlowLibrary publishes the library index. Each test builds a TempLibrary on disk,
 * points TestSettings at its root, and constructs a FlowLibrary with a CountingRecognizer. It then
 * checks the summaries, category order, applications and per-application categories the library
 * exposes. Construction also starts an indexing pass, so each test ends with waitForIndexing to
 * let that pass finish before the temporary folders are removed. The cases cover ordering, the
 * fallback for a broken index, the meta cache, image path joining, and the model following a
 * change of the root folder preference.
 */
#include "library/flow_library.h"
#include "library/library_harness.h"
#include "platform/file_system.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// Each call makes a fresh CountingRecognizer, so no counts or held state carry over from one model
// to the next.
std::shared_ptr<CountingRecognizer> recognizer()
{
    return std::make_shared<CountingRecognizer>();
}

}  // namespace

TEST(FlowLibraryModel, ReloadPublishesTheIndexAsStoredWithSansApplicationLast)
{
    TempLibrary lib;
    lib.addFlow("zoo/sign-up/a", "A", QStringLiteral("Zoo"), QStringLiteral("Sign Up"));
    lib.addFlow("sans-application/uncategorized/b", "B", std::nullopt, std::nullopt);
    lib.addFlow("atlas/onboarding/c", "C", QStringLiteral("Atlas"), QStringLiteral("Onboarding"));
    lib.addFlow("zoo/onboarding/d", "D", QStringLiteral("Zoo"), QStringLiteral("Onboarding"));
    TestSettings settings(lib.root());

    FlowLibrary library(*settings, recognizer());

    // Summaries keep the order of the entries in index.json: nothing is sorted, and the
    // sans-application entry stays second where it was stored.
    EXPECT_EQ(folders(library.summaries()),
              (std::vector<QString>{"zoo/sign-up/a", "sans-application/uncategorized/b", "atlas/onboarding/c",
                                    "zoo/onboarding/d"}));
    // Each category name appears once, Sign Up before Onboarding, although two flows use
    // Onboarding; flow b has no category and adds nothing.
    EXPECT_EQ(library.categoryOrder(), QStringList({"Sign Up", "Onboarding"}));
    // Applications come back sorted, Atlas before Zoo, and the flows without an application are
    // grouped under Sans application at the end.
    EXPECT_EQ(library.applications(), QStringList({"Atlas", "Zoo", "Sans application"}));

    const auto zoo = library.categories("Zoo");
    ASSERT_EQ(zoo.size(), 2u);
    EXPECT_EQ(zoo[0].name, "Sign Up");
    EXPECT_EQ(zoo[1].name, "Onboarding");
    const auto sans = library.categories("Sans application");
    ASSERT_EQ(sans.size(), 1u);
    // A flow stored with no category is listed under the Uncategorized heading.
    EXPECT_EQ(sans[0].name, "Uncategorized");
    EXPECT_EQ(folders(sans[0].flows), std::vector<QString>{"sans-application/uncategorized/b"});
    // The lookup is exact, so lower-case "zoo" finds no application at all.
    EXPECT_TRUE(library.categories("zoo").empty()) << "names compare case-sensitively";

    // Every reload tells observers, also when nothing changed.
    QSignalSpy summaries(&library, &FlowLibrary::summariesChanged);
    QSignalSpy order(&library, &FlowLibrary::categoryOrderChanged);
    QSignalSpy applications(&library, &FlowLibrary::applicationsChanged);
    // One reload on an unchanged disk must fire each of the three signals exactly once.
    library.reload();
    EXPECT_EQ(summaries.count(), 1);
    EXPECT_EQ(order.count(), 1);
    EXPECT_EQ(applications.count(), 1);
    // The reload starts a new pass, which must finish before lib is destroyed.
    waitForIndexing(library);
}

TEST(FlowLibraryModel, AMissingOrUnreadableIndexShowsAnEmptyLibrary)
{
    // Each row is a broken setup; every one must give a fully empty library, never a partial one.
    const struct {
        const char* what;
        std::optional<QByteArray> index;
    } cases[] = {
        {"no index.json", std::nullopt},
        {"not JSON", QByteArray("{ flows")},
        {"no categories key", QByteArray(R"({"flows": []})")},
        {"no flows key", QByteArray(R"({"categories": [{"name": "Sign Up"}]})")},
        {"a summary without id",
         QByteArray(R"({"flows": [{"name": "A", "folderName": "a/b/c", "date": 1, "screenCount": 0}], "categories": []})")},
    };
    // Each case gets its own fresh library, so an earlier case's index.json cannot leak in.
    for (const auto& c : cases) {
        TempLibrary lib;
        // A null index means index.json is never written at all.
        if (c.index)
            lib.writeFile("index.json", *c.index);
        TestSettings settings(lib.root());
        FlowLibrary library(*settings, recognizer());
        EXPECT_TRUE(library.summaries().empty()) << c.what;
        EXPECT_TRUE(library.categoryOrder().isEmpty()) << c.what;
        EXPECT_TRUE(library.applications().isEmpty()) << c.what;
        // Even with nothing to index, the pass must still end, otherwise waitForIndexing returns
        // false.
        EXPECT_TRUE(waitForIndexing(library)) << c.what << ": the pass still runs and ends";
    }
}

TEST(FlowLibraryModel, MetaReadsTheDiskEveryTimeWhileTheCacheKeepsTheLastGoodRecord)
{
    TempLibrary lib;
    const FlowMeta stored = lib.addFlow("shop/checkout/pay", "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 2);
    TestSettings settings(lib.root());
    FlowLibrary library(*settings, recognizer());

    // Construction reads only index.json, so no per-flow record is cached until meta() is called.
    EXPECT_FALSE(library.cachedMeta("shop/checkout/pay")) << "reload reads only index.json";
    // meta() reads meta.json from disk and leaves the result in the cache.
    EXPECT_EQ(library.meta("shop/checkout/pay"), stored);
    EXPECT_EQ(library.cachedMeta("shop/checkout/pay"), stored);

    // A newer record on disk is read, not the cached one.
    FlowMeta renamed = stored;
    renamed.name = "Pay now";
    // The renamed record is written straight through the store, behind the model's back.
    lib.store().writeMeta(renamed, "shop/checkout/pay");
    EXPECT_EQ(library.meta("shop/checkout/pay"), renamed);

    QFile::remove(lib.path("shop/checkout/pay/meta.json"));
    // With meta.json gone, meta() returns nothing, yet the cache still holds the renamed record.
    EXPECT_FALSE(library.meta("shop/checkout/pay"));
    EXPECT_EQ(library.cachedMeta("shop/checkout/pay"), renamed) << "a failed read leaves the cache alone";
    // A folder that climbs out of the root gives no record.
    EXPECT_FALSE(library.meta("../outside"));

    library.reload();
    EXPECT_FALSE(library.cachedMeta("shop/checkout/pay")) << "every reload empties the cache";
    waitForIndexing(library);
}

TEST(FlowLibraryModel, ImageURLJoinsRootFolderAndFileWithoutLookingAtTheDisk)
{
    TempLibrary lib;
    TestSettings settings(lib.root());
    FlowLibrary library(*settings, recognizer());

    // The result is the root, folder and file joined as text; this library has no such flow and
    // the file does not exist.
    EXPECT_EQ(library.imageURL("shop/checkout/pay", "07.png"), lib.path("shop/checkout/pay/07.png"));
    // Names from files that would leave the library never become a path.
    EXPECT_EQ(library.imageURL("../elsewhere", "01.png"), QString());
    // Climbing in the file name is refused just as in the folder, giving an empty string.
    EXPECT_EQ(library.imageURL("shop/checkout/pay", "../../../../etc/passwd"), QString());
    waitForIndexing(library);
}

// The model follows the library folder preference: it reloads when the folder changes, so
// the gallery and every operation work on the same library. The indexes of the old library
// are dropped with it, and a pass under way over the old library publishes and writes nothing.
TEST(FlowLibraryModel, ChangingTheLibraryFolderReloadsAndOperationsFollow)
{
    TempLibrary first;
    TempLibrary second;
    addScreensFlow(first, "shop/checkout/pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), {{"01.png", 31}});
    addScreensFlow(second, "maps/search/find", QStringLiteral("Maps"), QStringLiteral("Search"), {{"01.png", 47}});

    TestSettings settings(first.root());
    auto counting = recognizer();
    // held = 1 makes the recogniser block on its first screen, so the first library's pass is
    // still running when the root changes.
    counting->held = 1;  // the first library's screen is being recognised when the folder changes
    FlowLibrary library(*settings, counting);
    ASSERT_TRUE(counting->waitUntilHeld());

    QSignalSpy summaries(&library, &FlowLibrary::summariesChanged);
    // Setting the preference alone triggers the reload: summariesChanged fires once, and the lists
    // now describe the second library.
    settings->setRootFolderPath(second.root());
    EXPECT_EQ(summaries.count(), 1);
    EXPECT_EQ(folders(library.summaries()), std::vector<QString>{"maps/search/find"});
    EXPECT_EQ(library.applications(), QStringList({"Maps"}));

    // Operations use the new root, so the created flow lands in second and nothing appears in
    // first.
    const QString created = library.createEmptyFlow(QStringLiteral("Maps"), "Route", std::nullopt);
    EXPECT_TRUE(second.exists(created + "/meta.json"));
    EXPECT_FALSE(first.exists("maps"));

    // Releasing the recogniser lets the old pass run to its end; its results must be dropped, with
    // no ocrIndex entry and no ocr.json in first.
    counting->release();
    ASSERT_TRUE(waitForIndexing(library));
    EXPECT_EQ(library.ocrIndex().count("shop/checkout/pay"), 0u);
    // The second library's own pass recognised its screen; the text "screen 47" matches the value
    // given to addScreensFlow.
    EXPECT_EQ(library.ocrIndex().at("maps/search/find"), (std::map<QString, QString>{{"01.png", "screen 47"}}));
    EXPECT_FALSE(first.exists("shop/checkout/pay/ocr.json")) << "the old library's pass wrote nothing";
    EXPECT_TRUE(second.exists("maps/search/find/ocr.json"));
}
