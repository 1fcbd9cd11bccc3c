#include "app/shell_fixture.h"
#include "gallery/gallery_model.h"
#include "library/library_harness.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/gallery_main.h"
#include "views/gallery/screen_card.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// A library of one application, its flows written in one go (one index write), and the
// content column over it.
struct Bands {
    TempLibrary lib;
    TestSettings settings{lib.root()};
    std::unique_ptr<FlowLibrary> library;
    std::unique_ptr<GallerySearchIndex> index;
    std::unique_ptr<GalleryModel> model;
    std::unique_ptr<GalleryMain> main;

    // `flows` flows of `screens` screens (files not written: their tiles keep the placeholder),
    // a category for every 50 flows.
    void write(int flows, int screens)
    {
        FlowStore store = lib.store();
        // Thousands of records: plain writes, not the store's durable ones.
        store.recordWriter = [](const QByteArray& data, const QString& path) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
                throw std::runtime_error("cannot write the test library");
        };
        LibraryIndex libraryIndex;
        for (int f = 0; f < flows; ++f) {
            FlowMeta meta = sampleMeta(QStringLiteral("Flow %1").arg(f), screens);
            meta.application = QStringLiteral("Shop");
            meta.categoryL1 = QStringLiteral("Category %1").arg(f / 50, 3, 10, QLatin1Char('0'));
            const QString folder = folderOf(f);
            QDir().mkpath(lib.path(folder));
            store.writeMeta(meta, folder);
            libraryIndex.flows.push_back(FlowStore::summary(meta, folder));
            FlowStore::mergeCategory(libraryIndex, *meta.categoryL1);
        }
        store.indexWriter(FlowStore::encoder().encode(libraryIndex), store.indexPath());
    }
    static QString folderOf(int f) { return QStringLiteral("shop/c/flow-%1").arg(f); }

    void open(QSize size = {900, 700})
    {
        settings->setSelectedApp(QStringLiteral("Shop"));
        library = std::make_unique<FlowLibrary>(*settings, std::make_shared<SilentRecognizer>());
        index = std::make_unique<GallerySearchIndex>(*library);
        model = std::make_unique<GalleryModel>(*library, *settings, *index);
        model->syncApp();
        main = std::make_unique<GalleryMain>(*model, GalleryActions{});
        main->resize(size);
        main->show();
    }

    // Every band in view shows its own flow: its name, and cards of its own folder.
    ::testing::AssertionResult bandsMatchTheirFlows() const
    {
        for (const GalleryMain::Item& item : main->items()) {
            if (item.heading)
                continue;
            const FlowBand* band = main->liveBand(item.flow.folderName);
            if (!band)
                continue;
            if (band->isHidden() || band->nameLabel()->text() != item.flow.name)
                return ::testing::AssertionFailure() << "band of " << item.flow.folderName.toStdString();
            for (const ScreenCard* card : band->cards()) {
                if (card->id().folder != item.flow.folderName)
                    return ::testing::AssertionFailure() << "card of " << card->id().folder.toStdString()
                                                         << " in the band of " << item.flow.folderName.toStdString();
            }
        }
        return ::testing::AssertionSuccess();
    }
};

int descendants(const QObject& root) { return static_cast<int>(root.findChildren<QWidget*>().size()); }

}  // namespace

TEST(GalleryMain, KeepsTheWidgetCountBoundedWhileScrollingALargeLibrary)
{
    Bands b;
    b.write(5000, 4);
    b.open();
    ASSERT_EQ(b.main->items().size(), 5000u + 100u);
    QScrollBar* bar = b.main->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 1000000) << "every flow has its room in the scroll";

    const int bandHeight = FlowBand::bandHeight(b.settings->thumbnailHeight(), b.main->fontMetrics());
    // What fits in the view and one band's margin on either side, with the sections' headings.
    const int inView = 2 * (b.main->viewport()->height() / bandHeight + 4);
    int mostBands = 0;
    int mostWidgets = 0;
    const auto look = [&] {
        QCoreApplication::processEvents();
        mostBands = std::max(mostBands, static_cast<int>(b.main->bands().size()));
        mostWidgets = std::max(mostWidgets, descendants(*b.main));
    };
    for (int page = 0; page < 60; ++page) {
        bar->setValue(bar->value() + bar->pageStep());
        look();
    }
    for (int at : {bar->maximum() / 3, bar->maximum() / 2, bar->maximum() - 10, bar->maximum(), 0}) {
        bar->setValue(at);
        look();
    }
    EXPECT_LE(mostBands, inView);
    // Each band holds its header, its row and its four cards with their parts.
    EXPECT_LE(mostWidgets, inView * 40);

    // Back at the top, the records of the bands in view are read and their cards shown.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const FlowBand* band = b.main->liveBand(Bands::folderOf(0));
        return band && band->cards().size() == 4;
    }));
    EXPECT_TRUE(b.bandsMatchTheirFlows());

    // Deep in the list, recycled bands show their new flows and none of their old cards.
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const GalleryMain::Item* middle = b.main->itemAt(b.main->viewport()->height() / 2);
    ASSERT_NE(middle, nullptr);
    const QString folder = middle->heading ? QString() : middle->flow.folderName;
    if (!folder.isEmpty())
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const FlowBand* band = b.main->liveBand(folder);
            return band && band->cards().size() == 4;
        }));
    EXPECT_TRUE(b.bandsMatchTheirFlows());
}

TEST(GalleryMain, AFlowWhoseRecordCannotBeReadSaysSoAndTheOthersShowTheirScreens)
{
    Bands b;
    b.write(3, 2);
    b.lib.writeFile(Bands::folderOf(1) + QStringLiteral("/meta.json"), "{ not json");
    b.open();
    ASSERT_EQ(b.main->texts(), (QStringList{"Category 000", "Flow 0", "Flow 1", "Flow 2"}));

    const auto band = [&](int f) { return b.main->liveBand(Bands::folderOf(f)); };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return band(0) && band(1) && band(2) && band(0)->cards().size() == 2 && band(2)->cards().size() == 2 &&
               band(1)->problemLabel()->isVisibleTo(b.main.get());
    }));
    const QString problem = band(1)->problemLabel()->text();
    EXPECT_TRUE(problem.contains(QStringLiteral("This flow's record can't be read"))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(Bands::folderOf(1))) << problem.toStdString();
    EXPECT_TRUE(band(1)->cards().empty());
    EXPECT_EQ(band(1)->placeholderCount(), 0);
    EXPECT_FALSE(band(0)->problemLabel()->isVisibleTo(b.main.get()));
}

TEST(GalleryMain, ShowsPlaceholdersUntilTheRecordIsReadAndTheEmptyNoteWithoutFlows)
{
    Bands b;
    b.write(1, 3);
    b.open();
    const FlowBand* band = b.main->liveBand(Bands::folderOf(0));
    ASSERT_NE(band, nullptr);
    // Shown before any read has come back: three placeholders, as the index counts them.
    EXPECT_TRUE(band->cards().empty());
    EXPECT_EQ(band->placeholderCount(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return band->cards().size() == 3; }));
    EXPECT_EQ(band->placeholderCount(), 0);
    EXPECT_FALSE(b.main->emptyNote()->isVisibleTo(b.main.get()));

    // A search that matches nothing leaves the empty note.
    b.model->setSearchText(QStringLiteral("no such flow anywhere"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.main->items().empty(); }));
    EXPECT_TRUE(b.main->emptyNote()->isVisibleTo(b.main.get()));
    EXPECT_TRUE(b.main->emptyNote()->text().contains(QStringLiteral("No flows")));
}

TEST(GalleryMain, CardWidthFollowsTheRecordsProportions)
{
    struct Case {
        qint64 width, height;
        double expected;
    };
    for (const Case& c : {Case{1170, 2532, 220.0 * 1170 / 2532}, Case{0, 2532, 220.0 * 6 / 13},
                          Case{1170, 0, 220.0 * 6 / 13}}) {
        EXPECT_NEAR(FlowBand::thumbWidth(220, c.width, c.height), c.expected, 1e-9) << c.width << "×" << c.height;
    }
}
