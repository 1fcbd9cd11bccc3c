#include "design/palette.h"
#include "models/clip_wording.h"
#include "storage/file_times.h"
#include "storage/thumbnail_store.h"
#include "support/future_wait.h"
#include "support/test_clips.h"
#include "views/gallery/phone_thumbnail.h"
#include "views/gallery/skeleton_thumbnail.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

using namespace zembra;

namespace {

const QColor kBlue(0, 0, 255);

QImage solid(QSize size, QColor colour = kBlue)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A loader that answers at once and counts its calls.
struct CountingLoader {
    std::shared_ptr<std::atomic<int>> pictures = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> durations = std::make_shared<std::atomic<int>>(0);

    PhoneThumbnail::Loader loader(QImage picture, std::optional<QString> duration = std::nullopt) const
    {
        return {[pictures = pictures, picture](const QString&) {
                    ++*pictures;
                    return picture;
                },
                [durations = durations, duration](const QString&) {
                    ++*durations;
                    return duration;
                }};
    }
};

// Shows the tile and waits until its loading, duration and fade-in are over.
void showAndSettle(PhoneThumbnail& tile, int expectedDurations, const CountingLoader& counts)
{
    tile.show();
    EXPECT_TRUE(test::waitUntil([&] { return *counts.durations >= expectedDurations && !tile.isFading(); }));
    QCoreApplication::processEvents();
}

bool near(QColor a, QColor b, int tolerance = 16)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor pixel(PhoneThumbnail& tile, QPointF at)
{
    return tile.grab().toImage().pixelColor(at.toPoint());
}

}  // namespace

// The tile's clip length: the whole seconds, read alike wherever a clip's length shows.
TEST(PhoneThumbnailDuration, MinutesAndSecondsOfWholeSeconds)
{
    const std::pair<double, std::optional<QString>> cases[] = {
        {59.9, "0:59"}, {61, "1:01"},  {7, "0:07"},   {65, "1:05"},          {4530, "75:30"},
        {3600, "60:00"}, {4.95, "0:04"}, {1.98, "0:01"}, {1.9996, "0:02"}, {59.9996, "1:00"},
        {0.99, std::nullopt}, {0.9, std::nullopt}, {0, std::nullopt}, {-5, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt}, {std::nan(""), std::nullopt},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(ClipWording::length(seconds), text) << seconds;
}

TEST(PhoneThumbnailSize, WidthFollowsAspectThenPictureThenPhone)
{
    ThumbnailCache cache;
    CountingLoader counts;
    {
        PhoneThumbnail tile("/lib/a/01.png", 220, std::nullopt, 0, nullptr, cache, counts.loader(QImage()));
        EXPECT_NEAR(tile.tileWidth(), 220 * 9 / 19.5, 1e-9);
        EXPECT_NEAR(tile.tileSize().width(), 103.538, 1e-3);
        EXPECT_EQ(tile.size(), QSize(104, 222));
    }
    {
        PhoneThumbnail tile("/lib/a/01.png", 220, 0.5, 0, nullptr, cache, counts.loader(QImage()));
        EXPECT_EQ(tile.size(), QSize(112, 222));
    }
    {
        // A picture arriving from the loader gives the tile its proportions.
        PhoneThumbnail tile("/lib/a/02.png", 220, std::nullopt, 0, nullptr, cache, counts.loader(solid({1170, 2532})));
        showAndSettle(tile, 0, counts);
        EXPECT_TRUE(test::waitUntil([&] { return !tile.image().isNull(); }));
        EXPECT_NEAR(tile.tileWidth(), 220.0 * 1170 / 2532, 1e-9);
        EXPECT_EQ(tile.size(), QSize(104, 222));  // 103.66 rounded up
        // Cached and shown at the tile's pixels, not the loader's.
        EXPECT_EQ(cache.image("/lib/a/02.png").size(), QSize(101, 220));
        EXPECT_EQ(tile.image().size(), QSize(101, 220));
    }
    {
        // A given aspect wins over the picture's.
        cache.insert(solid({1000, 1000}), "/lib/a/03.png");
        PhoneThumbnail tile("/lib/a/03.png", 100, 0.5, 0, nullptr, cache, counts.loader(QImage()));
        EXPECT_EQ(tile.size(), QSize(52, 102));
    }
    SkeletonThumbnail skeleton(220, 0.5);
    EXPECT_EQ(skeleton.size(), QSize(112, 222 + 8 + 9));
}

TEST(PhoneThumbnailLoading, CachedPictureShowsAtOnceAndOnlyTheDurationLoads)
{
    ThumbnailCache cache;
    cache.insert(solid({90, 195}), "/lib/a/01.MOV");
    CountingLoader counts;
    PhoneThumbnail tile("/lib/a/01.MOV", 195, std::nullopt, 0, nullptr, cache, counts.loader(QImage(), "0:42"));

    EXPECT_EQ(tile.image().size(), QSize(90, 195));  // before any event is processed
    QSignalSpy durations(&tile, &PhoneThumbnail::durationChanged);
    showAndSettle(tile, 1, counts);
    EXPECT_TRUE(test::waitUntil([&] { return durations.count() == 1; }));

    EXPECT_EQ(*counts.pictures, 0);
    EXPECT_EQ(tile.duration(), QStringLiteral("0:42"));
    EXPECT_FALSE(tile.isFading());
}

TEST(PhoneThumbnailFitted, ScaledDownToTheFrameNeverUp)
{
    struct Case {
        QSize picture;
        QSize frame;
        QSize expected;
    };
    const Case cases[] = {
        {{1170, 2532}, {0, 220}, {101, 220}},    // width free: the height decides
        {{1170, 2532}, {90, 220}, {90, 194}},    // a narrow frame: the width decides
        {{2000, 1000}, {100, 220}, {100, 50}},   // landscape in a phone frame
        {{50, 100}, {0, 220}, {50, 100}},        // smaller already: kept
        {{101, 220}, {101, 220}, {101, 220}},    // exact
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhoneThumbnail::fitted(solid(c.picture), c.frame).size(), c.expected) << c.picture.width();
    EXPECT_TRUE(PhoneThumbnail::fitted(QImage(), {0, 220}).isNull());
    // Opaque pictures are kept in three bytes a pixel; transparent ones keep their alpha.
    EXPECT_EQ(PhoneThumbnail::fitted(solid({50, 100}), {0, 220}).format(), QImage::Format_RGB888);
    QImage clear(50, 100, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_TRUE(PhoneThumbnail::fitted(clear, {0, 220}).hasAlphaChannel());
    // Scaled smoothly: a picture's colour survives.
    EXPECT_TRUE(near(PhoneThumbnail::fitted(solid({1170, 2532}), {0, 220}).pixelColor(50, 110), kBlue, 2));
}

TEST(PhoneThumbnailLoading, APictureCachedForASmallerTileIsMadeAgainOnce)
{
    ThumbnailCache cache;
    cache.insert(solid({45, 97}, Qt::red), "/lib/a/01.png");
    CountingLoader counts;
    PhoneThumbnail tile("/lib/a/01.png", 195, std::nullopt, 0, nullptr, cache, counts.loader(solid({900, 1950})));
    // The small one shows at once, no placeholder while the sharper one is made.
    EXPECT_EQ(tile.image().size(), QSize(45, 97));
    QSignalSpy changes(&tile, &PhoneThumbnail::imageChanged);
    tile.show();
    ASSERT_TRUE(test::waitUntil([&] { return changes.count() == 1; }));
    EXPECT_FALSE(tile.isFading());
    EXPECT_EQ(tile.image().size(), QSize(90, 195));
    EXPECT_EQ(cache.image("/lib/a/01.png").size(), QSize(90, 195));
    EXPECT_TRUE(near(pixel(tile, {45, 100}), kBlue));

    // A loader that has nothing larger is not asked again.
    cache.insert(solid({45, 97}, Qt::red), "/lib/a/02.png");
    CountingLoader small;
    PhoneThumbnail other("/lib/a/02.png", 195, std::nullopt, 0, nullptr, cache, small.loader(solid({45, 97})));
    other.show();
    ASSERT_TRUE(test::waitUntil([&] { return *small.pictures == 1 && !other.isLoading(); }));
    other.hide();
    other.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(other.isLoading());
    EXPECT_EQ(*small.pictures, 1);
}

TEST(PhoneThumbnailLoading, NewPathShowsItsOwnPictureOrAPlaceholder)
{
    ThumbnailCache cache;
    cache.insert(solid({90, 195}, Qt::red), "/lib/a/01.png");
    CountingLoader counts;
    PhoneThumbnail tile("/lib/a/01.png", 195, std::nullopt, 0, nullptr, cache, counts.loader(solid({90, 195})));
    showAndSettle(tile, 0, counts);

    tile.setImagePath("/lib/a/02.png");
    EXPECT_TRUE(tile.image().isNull());
    EXPECT_TRUE(test::waitUntil([&] { return !tile.image().isNull() && !tile.isFading(); }));
    EXPECT_EQ(tile.image().pixelColor(0, 0), kBlue);
    EXPECT_EQ(*counts.pictures, 1);
}

TEST(PhoneThumbnailLoading, NothingToShowKeepsThePlaceholderAndCachesNothing)
{
    ThumbnailCache cache;
    CountingLoader counts;
    PhoneThumbnail tile("/lib/a/01.png", 195, std::nullopt, 0, nullptr, cache, counts.loader(QImage()));
    tile.show();
    EXPECT_TRUE(test::waitUntil([&] { return *counts.pictures == 1; }));
    QCoreApplication::processEvents();

    EXPECT_TRUE(tile.image().isNull());
    EXPECT_EQ(cache.totalCost(), 0);
    const QRectF frame(1, 1, tile.tileWidth(), 195);
    // Inside the placeholder's padding: its surface; the card's edge: the border colour.
    EXPECT_TRUE(near(pixel(tile, {frame.left() + 5, frame.center().y()}), Palette::surfaceElevated().light, 3));
    EXPECT_TRUE(near(pixel(tile, {frame.center().x(), 0}), Palette::thumbnailBorder().light, 3));
}

TEST(PhoneThumbnailLoading, AFailedLoadIsTriedAgainWhenTheTileIsShownAgain)
{
    ThumbnailCache cache;
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The screen is unreadable at first (still being written, a disk hiccup), then fine.
    const PhoneThumbnail::Loader loader{[calls](const QString&) { return ++*calls == 1 ? QImage() : solid({90, 195}); },
                                        [](const QString&) { return std::optional<QString>(); }};
    PhoneThumbnail tile("/lib/a/01.png", 195, std::nullopt, 0, nullptr, cache, loader);
    tile.show();
    ASSERT_TRUE(test::waitUntil([&] { return *calls == 1 && !tile.isLoading(); }));
    EXPECT_TRUE(tile.image().isNull());

    tile.hide();
    tile.show();
    ASSERT_TRUE(test::waitUntil([&] { return !tile.image().isNull(); }));
    EXPECT_EQ(*calls, 2);
    EXPECT_EQ(cache.image("/lib/a/01.png").size(), QSize(90, 195));

    // Once it has its picture, showing it again loads nothing more.
    tile.hide();
    tile.show();
    EXPECT_FALSE(tile.isLoading());
    EXPECT_EQ(*calls, 2);
}

TEST(PhoneThumbnailLoading, TheDrawnCardFollowsTheColourScheme)
{
    ThumbnailCache cache;
    cache.insert(solid({90, 195}), "/lib/a/01.png");
    CountingLoader counts;
    PhoneThumbnail tile("/lib/a/01.png", 195, std::nullopt, 0, nullptr, cache, counts.loader(QImage()));
    showAndSettle(tile, 0, counts);
    const QPointF edge(tile.tileWidth() / 2, 0);
    EXPECT_TRUE(near(pixel(tile, edge), Palette::thumbnailBorder().light, 3));

    QPalette dark = tile.palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    tile.setPalette(dark);
    EXPECT_TRUE(near(pixel(tile, edge), Palette::thumbnailBorder().dark, 3));
    EXPECT_TRUE(near(pixel(tile, {45, 100}), kBlue));

    // Another screen's picture replaces the drawn card.
    cache.insert(solid({90, 195}, Qt::green), "/lib/a/02.png");
    tile.setImagePath("/lib/a/02.png");
    EXPECT_TRUE(near(pixel(tile, {45, 100}), Qt::green));
}

struct BadgeCase {
    const char* label;
    QString path;
    int comments;
    std::optional<QString> duration;
    bool play;
};

void PrintTo(const BadgeCase& c, std::ostream* os) { *os << c.label; }

class PhoneThumbnailBadges : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(PhoneThumbnailBadges, DrawnOverThePicture)
{
    const BadgeCase& c = GetParam();
    ThumbnailCache cache;
    cache.insert(solid({90, 195}), c.path);
    CountingLoader counts;
    PhoneThumbnail tile(c.path, 195, std::nullopt, c.comments, nullptr, cache, counts.loader(QImage(), c.duration));
    showAndSettle(tile, c.play ? 1 : 0, counts);
    EXPECT_TRUE(test::waitUntil([&] { return tile.duration() == c.duration; }));

    const QImage shot = tile.grab().toImage();
    const QRectF frame(1, 1, tile.tileWidth(), 195);
    const auto at = [&](double x, double y) { return shot.pixelColor(QPointF(x, y).toPoint()); };
    // Corners of the picture away from every badge stay the picture.
    EXPECT_TRUE(near(at(frame.left() + 12, frame.bottom() - 12), kBlue));
    EXPECT_TRUE(near(at(frame.left() + 12, frame.top() + 12), kBlue));

    const QColor centre = at(frame.center().x() - 10, frame.center().y());
    EXPECT_EQ(centre.red() > 180 && centre.green() > 180, c.play) << centre.name().toStdString();

    // The comment badge sits 6 points in from the top trailing corner; sampled in its rounded end.
    const QColor topRight = at(frame.right() - 8, frame.top() + 6 + 8);
    EXPECT_EQ(!near(topRight, kBlue), c.comments >= 1) << topRight.name().toStdString();

    // The duration capsule sits 6 points in from the bottom trailing corner: black at 0.65 over blue.
    const QColor bottomRight = at(frame.right() - 8, frame.bottom() - 6 - 8);
    EXPECT_EQ(bottomRight.blue() < 140, c.duration.has_value()) << bottomRight.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Tiles, PhoneThumbnailBadges,
    ::testing::Values(BadgeCase{"plainStill", "/lib/a/01.png", 0, std::nullopt, false},
                      BadgeCase{"stillWithOneComment", "/lib/a/01.png", 1, std::nullopt, false},
                      BadgeCase{"clipWithDuration", "/lib/a/02.mov", 0, QStringLiteral("1:05"), true},
                      BadgeCase{"upperCaseClipUnderASecond", "/lib/a/03.MOV", 3, std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.label); });

// The real loader: sidecar first, a new thumbnail when there is none or it is stale, and a
// clip's frame and duration from the file.
TEST(PhoneThumbnailLoad, SidecarThenNewThumbnailAndClipsFromTheirFrame)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("flow"));
    const QString screen = dir.filePath("flow/01.png");
    ASSERT_TRUE(solid({1170, 2532}, Qt::red).save(screen, "PNG"));

    QImage made = PhoneThumbnail::load(screen);
    EXPECT_EQ(made.size(), QSize(296, 640));
    EXPECT_TRUE(near(made.pixelColor(10, 10), Qt::red));
    const QString sidecar = ThumbnailStore::sidecarPath(screen);
    ASSERT_TRUE(QFile::exists(sidecar));

    // A valid sidecar is what the tile gets, not the screen.
    ASSERT_TRUE(solid({50, 100}, Qt::green).save(sidecar, "JPEG"));
    const auto stamp = *FileTimes::modificationTime(screen);
    FileTimes::setModificationTime(sidecar, stamp);
    EXPECT_EQ(PhoneThumbnail::load(screen).size(), QSize(50, 100));

    // A stale one is made again from the screen and rewritten.
    FileTimes::setModificationTime(sidecar, FileTimes::Stamp{stamp.seconds - 5, stamp.nanoseconds});
    EXPECT_EQ(PhoneThumbnail::load(screen).size(), QSize(296, 640));
    EXPECT_EQ(FileTimes::modificationTime(sidecar), stamp);

    const QString clip = dir.filePath("flow/02.mov");
    std::vector<QColor> frames(25, QColor(40, 200, 40));
    frames[0] = QColor(220, 40, 40);
    test::writeColourClip(clip, {480, 1040}, 10, frames);
    const QImage frame = PhoneThumbnail::load(clip);
    EXPECT_EQ(frame.size(), QSize(400, 866));
    EXPECT_TRUE(near(frame.pixelColor(200, 400), QColor(40, 200, 40), 24));
    EXPECT_EQ(PhoneThumbnail::videoDuration(clip), QStringLiteral("0:02"));
    EXPECT_FALSE(QFile::exists(ThumbnailStore::sidecarPath(clip)));  // clips get no sidecar
}

// A picture fitted to the frame is copied as it is, any other is scaled to fit and
// letterboxed on the edge colour; the rounded corners stay see-through.
TEST(PhoneThumbnailLoading, ThePictureSitsInsideTheRoundedFrame)
{
    struct Case {
        const char* name;
        QSize picture;
        bool letterboxed;
    };
    for (const Case& c : {Case{"fitted", {90, 195}, false}, Case{"larger, same shape", {180, 390}, false},
                          Case{"wide", {195, 90}, true}}) {
        SCOPED_TRACE(c.name);
        ThumbnailCache cache;
        cache.insert(solid(c.picture), "/lib/a/01.png");
        CountingLoader counts;
        PhoneThumbnail tile("/lib/a/01.png", 195, 90.0 / 195.0, 0, nullptr, cache, counts.loader(QImage()));
        showAndSettle(tile, 0, counts);
        const QImage grab = tile.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QColor edge = Palette::thumbnailBorder().light;
        const QColor behind = tile.palette().color(QPalette::Window);
        EXPECT_TRUE(near(grab.pixelColor(grab.width() / 2, 0), edge, 3));
        EXPECT_TRUE(near(grab.pixelColor(grab.width() / 2, grab.height() / 2), kBlue));
        // The picture's square corners are cut round: what is behind the card shows there.
        for (const QPoint corner : {QPoint(1, 1), QPoint(grab.width() - 2, grab.height() - 2)})
            EXPECT_TRUE(near(grab.pixelColor(corner), behind, 3));
        const QColor nearTop = grab.pixelColor(grab.width() / 2, 20);
        EXPECT_EQ(near(nearTop, edge, 3), c.letterboxed);
        EXPECT_EQ(near(nearTop, kBlue), !c.letterboxed);
    }
}
