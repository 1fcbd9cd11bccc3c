/*
 * Checks that ThumbnailCache charges four bytes a pixel, keeps its total cost exact across
 * inserts, replacements, removals, evictions and remaps, and evicts least recently used entries
 * once the cost limit is passed. The cases use solid-colour pictures, so the first pixel shows
 * which insert a path now holds. A final case hammers one cache from eight threads and then checks
 * that the recorded total still matches what can be read back.
 */
#include "storage/thumbnail_cache.h"

#include <QImage>
#include <QThreadPool>
#include <QtConcurrent>
#include <gtest/gtest.h>

using namespace zembra;

namespace {

// ARGB32 premultiplied stores four bytes a pixel, which the expected costs below rely on; one fill
// colour lets a single pixel identify the picture.
QImage picture(int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A null image gives an invalid QColor, so a cache miss never equals any expected colour.
QColor colourOf(const QImage& image) { return image.isNull() ? QColor() : image.pixelColor(0, 0); }

}  // namespace

TEST(ThumbnailCache, CostIsFourBytesAPixel)
{
    // 1000 × 2000 pixels × 4 bytes = 8,000,000.
    EXPECT_EQ(ThumbnailCache::cacheCost(picture(1000, 2000)), 8'000'000);
    EXPECT_EQ(ThumbnailCache::cacheCost(QImage()), 0);
    // 100,663,296 is 96 × 1024 × 1024.
    EXPECT_EQ(ThumbnailCache::shared().costLimit(), 100'663'296);
}

TEST(ThumbnailCache, TotalCostFollowsInsertsReplacementsAndRemovals)
{
    ThumbnailCache cache;
    cache.insert(picture(10, 20), "/a/01.png");
    cache.insert(picture(30, 40), "/a/02.png");
    // 10 × 20 × 4 = 800 and 30 × 40 × 4 = 4,800.
    EXPECT_EQ(cache.totalCost(), 800 + 4800);

    cache.insert(picture(5, 5, Qt::blue), "/a/01.png");  // replaces, not adds
    EXPECT_EQ(cache.totalCost(), 100 + 4800);
    EXPECT_EQ(colourOf(cache.image("/a/01.png")), QColor(Qt::blue));

    cache.remove("/a/02.png");
    cache.remove("/a/never.png");
    EXPECT_EQ(cache.totalCost(), 100);
    EXPECT_TRUE(cache.image("/a/02.png").isNull());
    EXPECT_TRUE(cache.image("/a/01.png/").isNull());  // keys are paths exactly as given
}

TEST(ThumbnailCache, LeastRecentlyUsedGoWhenTheLimitIsReached)
{
    // Each picture costs 100 × 100 × 4 = 40,000, so two fit (80,000) but a third would reach
    // 120,000.
    ThumbnailCache cache(100'000);  // room for two 100 × 100 pictures
    cache.insert(picture(100, 100), "/a/01.png");
    cache.insert(picture(100, 100), "/a/02.png");
    EXPECT_FALSE(cache.image("/a/01.png").isNull());  // now the most recently used
    cache.insert(picture(100, 100), "/a/03.png");

    EXPECT_FALSE(cache.image("/a/01.png").isNull());
    EXPECT_TRUE(cache.image("/a/02.png").isNull());
    EXPECT_FALSE(cache.image("/a/03.png").isNull());
    EXPECT_EQ(cache.totalCost(), 80'000);

    // One picture dearer than the whole limit is not kept, and the older entry of its path goes too.
    cache.insert(picture(200, 200), "/a/03.png");
    EXPECT_TRUE(cache.image("/a/03.png").isNull());
    EXPECT_EQ(cache.totalCost(), 40'000);
}

TEST(ThumbnailCache, RemapIsOneSimultaneousMapping)
{
    ThumbnailCache cache;
    cache.insert(picture(1, 1, Qt::red), "/a/01.png");
    cache.insert(picture(1, 1, Qt::green), "/a/02.png");
    cache.insert(picture(1, 1, Qt::blue), "/a/03.png");
    cache.insert(picture(1, 1, Qt::yellow), "/a/07.png");

    // 01 <-> 02 exchange, 03 -> 04 into a free name, uncached 05 -> 07 leaves 07 alone.
    cache.remap({{"/a/01.png", "/a/02.png"},
                 {"/a/02.png", "/a/01.png"},
                 {"/a/03.png", "/a/04.png"},
                 {"/a/05.png", "/a/07.png"}});

    // Sources are all read before any destination is written, so the exchange does not overwrite
    // one side.
    EXPECT_EQ(colourOf(cache.image("/a/01.png")), QColor(Qt::green));
    EXPECT_EQ(colourOf(cache.image("/a/02.png")), QColor(Qt::red));
    EXPECT_TRUE(cache.image("/a/03.png").isNull());
    EXPECT_EQ(colourOf(cache.image("/a/04.png")), QColor(Qt::blue));
    EXPECT_EQ(colourOf(cache.image("/a/07.png")), QColor(Qt::yellow));
    // Four 1 × 1 pictures remain (01, 02, 04, 07), each costing 4 bytes.
    EXPECT_EQ(cache.totalCost(), 4 * 4);

    // A rotation a -> b -> c -> a.
    cache.remap({{"/a/01.png", "/a/02.png"}, {"/a/02.png", "/a/04.png"}, {"/a/04.png", "/a/01.png"}});
    EXPECT_EQ(colourOf(cache.image("/a/02.png")), QColor(Qt::green));
    EXPECT_EQ(colourOf(cache.image("/a/04.png")), QColor(Qt::red));
    EXPECT_EQ(colourOf(cache.image("/a/01.png")), QColor(Qt::blue));
}

TEST(ThumbnailCache, ManyThreadsAtOnceKeepTheAccountsStraight)
{
    // A 10 × 10 picture costs 400, so the limit is 20,000.
    ThumbnailCache cache(50 * 400);  // fifty 10 × 10 pictures
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    QList<QFuture<void>> runs;
    for (int t = 0; t < 8; ++t) {
        runs << QtConcurrent::run(&pool, [&cache, t] {
            for (int i = 0; i < 2000; ++i) {
                // With a stride of 7 and offset t, threads keep reaching the same 120 paths and
                // contend on them.
                const QString path = QStringLiteral("/f/%1.png").arg((i * 7 + t) % 120);
                switch (i % 4) {
                case 0: cache.insert(picture(10, 10), path); break;
                case 1: cache.image(path); break;
                case 2: cache.remap({{path, QStringLiteral("/f/%1.png").arg(i % 120)}}); break;
                default: cache.remove(path); break;
                }
            }
        });
    }
    for (auto& run : runs)
        run.waitForFinished();

    EXPECT_LE(cache.totalCost(), cache.costLimit());
    int held = 0;
    for (int i = 0; i < 120; ++i)
        held += cache.image(QStringLiteral("/f/%1.png").arg(i)).isNull() ? 0 : 1;
    // Every held entry costs 400, so any drift in the running total between threads shows up here.
    EXPECT_EQ(cache.totalCost(), held * 400);
}
