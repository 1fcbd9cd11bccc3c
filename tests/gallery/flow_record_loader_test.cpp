/*
 * Tests that FlowRecordLoader reads flow records off the calling thread and reads them again when
 * a wished-for screen count changes, keeping the old record readable meanwhile. They also check
 * that a missing folder ends up unreadable and that records no longer wished for are dropped once
 * the loader holds more than its capacity. Records writes sample records into a temporary library.
 * Each wish pairs a folder with the screen count expected, and the tests poll entry states with
 * waitUntil.
 */
#include "gallery/flow_record_loader.h"
#include "support/future_wait.h"
#include "support/temp_library.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

struct Records {
    TempLibrary lib;

    // Creates shop/flows/flow-f and writes a record named "Flow f" with the given number of
    // screens. It returns the relative folder, which is the key the loader's entries are looked up
    // by.
    QString write(int f, int screens)
    {
        const QString folder = QStringLiteral("shop/flows/flow-%1").arg(f);
        QDir().mkpath(lib.path(folder));
        lib.store().writeMeta(sampleMeta(QStringLiteral("Flow %1").arg(f), screens), folder);
        return folder;
    }
};

}  // namespace

TEST(FlowRecordLoader, ReadsInTheBackgroundAndAgainForANewCount)
{
    Records r;
    const QString folder = r.write(1, 3);
    FlowRecordLoader loader(r.lib.root());
    EXPECT_EQ(loader.entry(folder).state, FlowRecordLoader::State::unknown);
    loader.want({{folder, 3}});
    EXPECT_EQ(loader.entry(folder).state, FlowRecordLoader::State::loading);
    ASSERT_TRUE(waitUntil([&] { return loader.entry(folder).state == FlowRecordLoader::State::loaded; }));
    EXPECT_EQ(loader.entry(folder).meta->screens.size(), 3u);

    // A new count reads again while the old record stays on show.
    r.write(1, 4);
    // The wished count 4 differs from the 3 loaded, so a new read starts; the check below shows
    // the entry still holds the 3-screen record until it lands.
    loader.want({{folder, 4}});
    EXPECT_EQ(loader.entry(folder).meta->screens.size(), 3u);
    ASSERT_TRUE(waitUntil([&] { return loader.entry(folder).meta->screens.size() == 4u; }));

    loader.want({{QStringLiteral("shop/flows/missing"), 2}});
    ASSERT_TRUE(waitUntil(
        [&] { return loader.entry(QStringLiteral("shop/flows/missing")).state == FlowRecordLoader::State::unreadable; }));
}

TEST(FlowRecordLoader, ForgetsRecordsNotWishedForInAWhile)
{
    Records r;
    std::vector<QString> folders;
    for (int f = 0; f < 30; ++f)
        folders.push_back(r.write(f, 2));
    // The third argument 8 is the capacity that the size checks below hold the loader to.
    FlowRecordLoader loader(r.lib.root(), nullptr, 8);
    // Scrolling along: each wish list names three flows, one step further each time.
    for (int f = 0; f + 3 <= 30; ++f) {
        loader.want({{folders[f], 2}, {folders[f + 1], 2}, {folders[f + 2], 2}});
        ASSERT_TRUE(waitUntil([&] {
            for (int k = f; k < f + 3; ++k) {
                if (loader.entry(folders[k]).state != FlowRecordLoader::State::loaded)
                    return false;
            }
            return true;
        })) << f;
        EXPECT_LE(loader.size(), 8);
    }
    // Folder 0 was last wished for at the first step; after 27 more steps of three flows it has
    // been dropped back to unknown.
    EXPECT_EQ(loader.entry(folders[0]).state, FlowRecordLoader::State::unknown);

    // A wish list larger than the capacity is kept whole.
    std::vector<FlowRecordLoader::Wish> all;
    for (const QString& folder : folders)
        all.push_back({folder, 2});
    loader.want(all);
    // All 30 wishes are kept, although 30 is far above the capacity of 8.
    EXPECT_EQ(loader.size(), 30);
}
