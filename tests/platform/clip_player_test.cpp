#include "platform/clip_audio.h"
#include "platform/clip_player.h"

#include "support/future_wait.h"
#include "support/numbered_clip.h"
#include "support/test_clips.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>

using namespace zembra;
using namespace zembra::test;

namespace {

// Opens `path` and waits for its first frame.
std::unique_ptr<ClipPlayer> openedPlayer(const QString& path)
{
    auto player = std::make_unique<ClipPlayer>(path);
    EXPECT_TRUE(waitUntil([&] { return player->info() && !player->frame().isNull(); }));
    return player;
}

// Seeks and waits for the frame that seek shows.
int frameAfterSeek(ClipPlayer& player, double seconds)
{
    QSignalSpy shown(&player, &ClipPlayer::frameShown);
    player.seek(seconds);
    if (!waitUntil([&] { return !shown.isEmpty(); }))
        return -2;
    return frameNumberOf(player.frame());
}

// Paints the whole frame in one colour, after an optional delay.
std::shared_ptr<const ClipPlayer::Composition> paint(QColor colour, int delayMs = 0)
{
    return std::make_shared<const ClipPlayer::Composition>([colour, delayMs](QImage frame, double) {
        if (delayMs)
            QThread::msleep(delayMs);
        QImage out(frame.size(), QImage::Format_RGB32);
        out.fill(colour);
        return out;
    });
}

}  // namespace

TEST(ClipPlayer, OpensPausedOnTheFirstFrameWithTheClipsFacts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("turned.mov"));
    writeNumberedClip(path, 20, 10, {48, 96}, 90);
    auto player = openedPlayer(path);
    // The size is the one shown, after the quarter turn.
    EXPECT_EQ(player->info()->size, QSize(96, 48));
    EXPECT_EQ(player->frame().size(), QSize(96, 48));
    EXPECT_NEAR(player->info()->duration, 2.0, 1e-6);
    EXPECT_FALSE(player->info()->hasAudio);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0);
    EXPECT_EQ(frameNumberOf(player->frame()), 0);
}

TEST(ClipPlayer, EveryColumnOfAWidthOutsideTheConvertersRunsIsShown)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("narrow.mov"));
    writeNumberedClip(path, 3, 10, {390, 64});
    auto player = openedPlayer(path);
    const QImage& frame = player->frame();
    ASSERT_EQ(frame.size(), QSize(390, 64));
    for (const int x : {0, 380, 383, 384, 388, 389})
        EXPECT_EQ(frameNumberOf(frame.copy(x, 0, 1, 64)), 0) << "column " << x;
}

// The display size is given as shown (after the turn); frames are shrunk to it, never
// enlarged, every column of an odd width written, and a paused frame is remade at once.
TEST(ClipPlayer, FramesAreMadeAtTheSizeTheyAreShownAt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("turned.mov"));
    writeNumberedClip(path, 20, 10, {160, 320}, 90);
    auto player = openedPlayer(path);
    const struct {
        QSize display;
        QSize frame;
    } cases[] = {
        {{101, 51}, {101, 51}}, {{640, 320}, {320, 160}}, {{161, 81}, {161, 81}},
        {{319, 200}, {320, 160}}, {{}, {320, 160}},        {{33, 17}, {33, 17}},
    };
    for (const auto& c : cases) {
        player->setDisplaySize(c.display);
        ASSERT_TRUE(waitUntil([&] { return player->frame().size() == c.frame; })) << c.display.width();
        const QImage& frame = player->frame();
        for (const int x : {0, frame.width() - 1})
            EXPECT_EQ(frameNumberOf(frame.copy(x, 0, 1, frame.height())), 0) << c.display.width() << " column " << x;
    }
    // Seeks and playing keep the size.
    player->setDisplaySize({101, 51});
    EXPECT_EQ(frameAfterSeek(*player, 1.3), 13);
    EXPECT_EQ(player->frame().size(), QSize(101, 51));
    player->play();
    ASSERT_TRUE(waitUntil([&] { return frameNumberOf(player->frame()) > 14; }));
    EXPECT_EQ(player->frame().size(), QSize(101, 51));
}

// The composition is told how far the frame was shrunk, so it can shrink its blur alike.
TEST(ClipPlayer, TheCompositionLearnsTheFramesScale)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbered.mov"));
    writeNumberedClip(path, 10, 10, {200, 400});
    auto player = openedPlayer(path);
    std::atomic<double> scale = 0;
    player->setComposition(std::make_shared<const ClipPlayer::Composition>([&scale](QImage frame, double s) {
        scale = s;
        return frame;
    }));
    ASSERT_TRUE(waitUntil([&] { return scale == 1.0; }));
    player->setDisplaySize({50, 100});
    ASSERT_TRUE(waitUntil([&] { return scale == 0.25; }));
}

// Key frames every 10 frames (one a second): most targets need decoding forward from an
// earlier key frame; some lie ahead in the run being read; the order goes back and forth.
TEST(ClipPlayer, ASeekShowsTheFrameAtThatTimeExactly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbered.mov"));
    writeNumberedClip(path, 40, 10);
    auto player = openedPlayer(path);
    const struct {
        double seconds;
        int frame;
    } cases[] = {
        {1.15, 11}, {1.2, 12},  {1.25, 12}, {1.3, 13}, {1.35, 13}, {1.9, 19}, {0.05, 0}, {0.1, 1},  {0.0999, 0}, {2.35, 23},
        {3.9, 39},  {9.0, 39},  {-1.0, 0},  {2.4, 24}, {2.3, 23}, {0.95, 9}, {3.55, 35},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameAfterSeek(*player, c.seconds), c.frame) << "at " << c.seconds << " s";
    // A seek is limited to the clip.
    player->seek(9.0);
    EXPECT_DOUBLE_EQ(player->currentTime(), 4.0);
}

TEST(ClipPlayer, ARunOfSeeksEndsOnTheLastOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbered.mov"));
    writeNumberedClip(path, 40, 10);
    auto player = openedPlayer(path);
    QSignalSpy shown(player.get(), &ClipPlayer::frameShown);
    for (int i = 0; i < 30; ++i)
        player->seek(i * 0.13);
    ASSERT_TRUE(waitUntil([&] { return frameNumberOf(player->frame()) == 37; }));
    // Frames of the seeks overtaken on the way are never shown after the last one.
    QTest::qWait(100);
    EXPECT_EQ(frameNumberOf(player->frame()), 37);
}

TEST(ClipPlayer, PlaysThroughToTheEndAndPausesThere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbered.mov"));
    writeNumberedClip(path, 12, 20);
    auto player = openedPlayer(path);
    player->setObserverInterval(std::chrono::milliseconds(10));
    std::vector<double> times;
    QObject::connect(player.get(), &ClipPlayer::frameShown, [&] { times.push_back(player->frameTime()); });
    QSignalSpy observed(player.get(), &ClipPlayer::timeObserved);
    player->play();
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }));
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.6);
    // Shown in order; the last frame always shows, however late the machine is.
    ASSERT_TRUE(waitUntil([&] { return frameNumberOf(player->frame()) == 11; }));
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    ASSERT_GE(observed.size(), 2);
    EXPECT_DOUBLE_EQ(observed.last().at(0).toDouble(), 0.6);
}

TEST(ClipPlayer, PauseHoldsTheClockAndPlayGoesOnFromIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbered.mov"));
    writeNumberedClip(path, 40, 10);
    auto player = openedPlayer(path);
    player->seek(1.0);
    player->play();
    QTest::qWait(150);
    player->pause();
    const double held = player->currentTime();
    EXPECT_GE(held, 1.1);
    QTest::qWait(100);
    EXPECT_EQ(player->currentTime(), held);
    // The frame shown once paused is the one at the held time, however far decoding lagged.
    ASSERT_TRUE(waitUntil([&] { return frameNumberOf(player->frame()) == int(held * 10); }));
    player->play();
    QTest::qWait(50);
    EXPECT_GT(player->currentTime(), held);
}

// A sound output whose clock runs at half the computer's speed: the picture keeps with it,
// and a seek starts it over from the new place.
TEST(ClipPlayer, ThePictureKeepsWithTheSoundOutputsClock)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbered.mov"));
    writeNumberedClip(path, 40, 10);
    auto player = openedPlayer(path);
    // Seconds the output has played since it last started, read as the player reads them.
    auto started = std::make_shared<std::chrono::steady_clock::time_point>();
    const auto heard = [started] {
        return 0.5 * std::chrono::duration<double>(std::chrono::steady_clock::now() - *started).count();
    };
    player->setSoundOutput([started, heard] {
        *started = std::chrono::steady_clock::now();
        return [heard]() -> std::optional<double> { return heard(); };
    });
    // The picture shows the frame of the time heard from `from` on, once decoding caught up.
    // Looked for only until `until` was heard: a picture running by itself would meet the
    // sound later, held at the clip's end.
    const auto pictureFollows = [&](double from, double until) {
        bool follows = false;
        waitUntil([&] {
            follows = std::abs(frameNumberOf(player->frame()) - (from + heard()) * 10) <= 2;
            return follows || heard() > until;
        });
        return follows;
    };

    player->play();
    ASSERT_TRUE(waitUntil([&] { return heard() >= 0.5; }));
    EXPECT_NEAR(player->currentTime(), heard(), 0.15);
    EXPECT_TRUE(pictureFollows(0, 1.0));
    player->seek(2.0);
    ASSERT_TRUE(waitUntil([&] { return heard() >= 0.3; }));
    EXPECT_NEAR(player->currentTime(), 2.0 + heard(), 0.15);
    EXPECT_TRUE(pictureFollows(2.0, 0.8));
}

TEST(ClipPlayer, FramesPassTheCompositionAndALateOneNeverLandsAfterANewerOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbered.mov"));
    writeNumberedClip(path, 20, 10);
    auto player = openedPlayer(path);
    std::vector<QRgb> shown;
    QObject::connect(player.get(), &ClipPlayer::frameShown, [&] { shown.push_back(player->frame().pixel(0, 0)); });

    // The slow one is still composing when the next arrives: its frame comes too late to show.
    player->setComposition(paint(Qt::red, 300));
    QTest::qWait(50);
    player->setComposition(paint(Qt::blue));
    ASSERT_TRUE(waitUntil([&] { return !shown.empty() && shown.back() == QColor(Qt::blue).rgb(); }));
    QTest::qWait(400);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), QColor(Qt::red).rgb()), 0);
    EXPECT_EQ(player->frame().pixel(0, 0), QColor(Qt::blue).rgb());
    EXPECT_EQ(player->compositionGeneration(), 2u);

    // Without a composition the frames show as decoded again.
    player->setComposition(nullptr);
    ASSERT_TRUE(waitUntil([&] { return frameNumberOf(player->frame()) == 0; }));
    // A seek composes with what is installed.
    player->setComposition(paint(Qt::green));
    player->seek(1.0);
    ASSERT_TRUE(waitUntil([&] { return player->frame().pixel(0, 0) == QColor(Qt::green).rgb(); }));
}

TEST(ClipPlayer, UnreadableFilesFail)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.mov"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie at all");
    file.close();
    for (const auto& [path, missing] : {std::pair{junk, false}, std::pair{dir.filePath(QStringLiteral("gone.mov")), true}}) {
        ClipPlayer player(path);
        QSignalSpy failed(&player, &ClipPlayer::failed);
        ASSERT_TRUE(waitUntil([&] { return !failed.isEmpty(); })) << path.toStdString();
        EXPECT_EQ(failed.first().at(0).toBool(), missing);
        EXPECT_FALSE(player.info());
        // Nothing to play: the controls do nothing.
        player.play();
        EXPECT_FALSE(player.isPlaying());
    }
}

TEST(ClipAudio, DecodesTheSoundAsStereoSamplesOfTheClipsLength)
{
    QTemporaryDir dir;
    const QString withSound = dir.filePath(QStringLiteral("sound.mov"));
    writeClip(withSound, QSize(32, 32), 30, 30, true);
    const auto pcm = ClipAudio::decode(withSound);
    ASSERT_TRUE(pcm);
    EXPECT_NEAR(double(pcm->size()) / ClipAudio::bytesPerSecond, 1.0, 0.05);
    // The tone is there, not silence.
    const auto* samples = reinterpret_cast<const qint16*>(pcm->constData());
    EXPECT_GT(*std::max_element(samples, samples + pcm->size() / 2), 4000);

    const QString silent = dir.filePath(QStringLiteral("silent.mov"));
    writeClip(silent, QSize(32, 32), 10, 30, false);
    EXPECT_FALSE(ClipAudio::decode(silent));
    EXPECT_FALSE(ClipAudio::decode(dir.filePath(QStringLiteral("gone.mov"))));

    // Playing a clip with sound works with or without an audio device here.
    auto player = openedPlayer(withSound);
    EXPECT_TRUE(player->info()->hasAudio);
    player->play();
    ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }));
}
