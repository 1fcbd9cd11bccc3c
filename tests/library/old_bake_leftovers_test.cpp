#include "library/flow_library.h"
#include "library/library_harness.h"
#include "storage/bake_leftovers.h"
#include "support/future_wait.h"

#include <QDirIterator>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

TEST(BakeLeftovers, OnlyTheNamesEarlierBakesGaveTheirFiles)
{
    const struct {
        const char* name;
        bool bake;
    } cases[] = {
        {".bake-0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B.mov", true},
        {".bake-0f8e2c1a-3b4d-4e5f-8a9b-0c1d2e3f4a5b.mov", true},
        {".bake-0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B.mp4", false},
        {"bake-0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B.mov", false},
        {".bake-notes.mov", false},
        {".bake-0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B.mov.orig", false},
        {"02.mov", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BakeLeftovers::isBakeName(QString::fromLatin1(c.name)), c.bake) << c.name;
}

namespace {

// Where a file of that name went under the library's set-aside folder; empty when nowhere.
QString setAsideCopy(const TempLibrary& lib, const QString& name)
{
    QDirIterator it(lib.path(QStringLiteral(".zembra-set-aside")), {name}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

}  // namespace

// A bake cut short by an earlier build left its file beside the clip. Opening the library
// moves it aside, bytes kept; what a record lists, and the folder of a flow whose record
// can't be read, stay as they are.
TEST(BakeLeftovers, OpeningTheLibrarySetsThemAsideUnlessARecordMayNeedThem)
{
    TempLibrary lib;
    const QString unreadable = QStringLiteral("shop/checkout/broken");
    const QString flow = QStringLiteral("shop/checkout/pay");
    const QString cutShort = QStringLiteral(".bake-11111111-2222-4333-8444-555555555555.mov");
    const QString listed = QStringLiteral(".bake-66666666-7777-4888-9999-AAAAAAAAAAAA.mov");
    const QString other = QStringLiteral(".bake-BBBBBBBB-CCCC-4DDD-8EEE-FFFFFFFFFFFF.mov");
    // Swept in index order: the unreadable flow first, so it was passed over once the other is done.
    lib.addFlow(unreadable, "Broken", QStringLiteral("Shop"), QStringLiteral("Checkout"), 1);
    lib.writeFile(unreadable + QStringLiteral("/meta.json"), "{ not json");
    lib.writeFile(unreadable + QLatin1Char('/') + other, "half a clip");
    FlowMeta meta = lib.addFlow(flow, "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 1);
    ScreenRef odd;
    odd.filename = listed;
    meta.screens.push_back(odd);
    lib.store().writeMeta(meta, flow);
    lib.writeFile(flow + QLatin1Char('/') + listed, "a clip the record lists");
    lib.writeFile(flow + QLatin1Char('/') + cutShort, "half a clip");
    lib.writeFile(flow + QStringLiteral("/.bake-notes.mov"), "not ours");

    TestSettings settings{lib.root()};
    FlowLibrary library(*settings, std::make_shared<CountingRecognizer>());
    ASSERT_TRUE(waitUntil([&] { return !lib.exists(flow + QLatin1Char('/') + cutShort); }))
        << "the bake cut short stayed beside the clip";
    const QString aside = setAsideCopy(lib, cutShort);
    ASSERT_FALSE(aside.isEmpty()) << "it was not kept";
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("half a clip"));

    EXPECT_EQ(lib.readFile(flow + QLatin1Char('/') + listed), QByteArray("a clip the record lists"));
    EXPECT_TRUE(lib.exists(flow + QStringLiteral("/.bake-notes.mov")));
    EXPECT_TRUE(lib.exists(unreadable + QLatin1Char('/') + other));
    EXPECT_EQ(lib.store().readMeta(flow), meta);
    waitForIndexing(library);
}
