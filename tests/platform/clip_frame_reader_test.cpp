/*
 * Tests ClipFrameReader's frame and duration reads and the rotation the test clips carry. Clips
 * are made by test::writeColourClip from a size, a frame rate, one colour per frame and an
 * optional clockwise turn. Frames are checked by size and by the colour at their centre. The last
 * test compares the written turn with FFmpeg's display matrix and with VideoReader::quarterTurns.
 */
#include "platform/clip_frame_reader.h"
#include "platform/ffmpeg_support.h"
#include "platform/video_reader.h"
#include "support/test_clips.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zembra;

namespace {

bool near(const QColor& a, const QColor& b)
{
    // Each channel may be off by up to 23, which allows for colour lost in encoding.
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

}  // namespace

TEST(ClipFrameReader, FrameShownAtTheTimeFittedAndTurned)
{
    QTemporaryDir dir;
    // At 10 frames per second each colour lasts 0.1 s, so the clip is 0.4 s long.
    const std::vector<QColor> frames{QColor(220, 40, 40), QColor(40, 200, 40), QColor(40, 40, 220), QColor(220, 220, 40)};
    const QString plain = dir.filePath("plain.mov");
    const QString turned = dir.filePath("turned.MOV");
    test::writeColourClip(plain, {320, 640}, 10, frames);
    // Stored landscape at 640x320 with a 90 degree turn, which should show as 320x640.
    test::writeColourClip(turned, {640, 320}, 10, frames, 90);

    // Frame 2 covers 0.2 to 0.3 s, so 0.25 lands on it. With a 100x100 limit, 320x640 shrinks by
    // 100/640 and keeps its shape at 50x100. The 400x900 limit is never used to enlarge the frame.
    const struct {
        QString path;
        double at;
        QSize maxSize;
        QSize size;
        QColor colour;
    } cases[] = {
        {plain, 0.0, {400, 900}, {320, 640}, frames[0]},
        {plain, 0.1, {400, 900}, {320, 640}, frames[1]},
        {plain, 0.25, {400, 900}, {320, 640}, frames[2]},
        {plain, 0.1, {100, 100}, {50, 100}, frames[1]},
        {plain, 30.0, {400, 900}, {320, 640}, frames[3]},  // past the end: the last frame
        {turned, 0.1, {400, 900}, {320, 640}, frames[1]},  // stored landscape, shown portrait
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " at " + std::to_string(c.at));
        const QImage image = ClipFrameReader::frameAt(c.path, c.at, c.maxSize);
        EXPECT_EQ(image.size(), c.size);
        // The centre pixel is read because it stays away from blurred edges.
        EXPECT_TRUE(near(image.pixelColor(image.width() / 2, image.height() / 2), c.colour))
            << image.pixelColor(image.width() / 2, image.height() / 2).name().toStdString();
    }
}

TEST(ClipFrameReader, DurationComesFromTheFile)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.mov");
    // 25 frames at 10 per second give 2.5 s.
    test::writeColourClip(clip, {64, 128}, 10, std::vector<QColor>(25, Qt::gray));
    const auto seconds = ClipFrameReader::duration(clip);
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(*seconds, 2.5, 0.01);
}

TEST(ClipFrameReader, NoVideoGivesNothing)
{
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.mov"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' form no container FFmpeg can open.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    // A junk file and a missing file both give a null image and no duration.
    for (const QString& path : {dir.filePath("junk.mov"), dir.filePath("missing.mov")}) {
        EXPECT_TRUE(ClipFrameReader::frameAt(path, 0.1, {400, 900}).isNull());
        EXPECT_FALSE(ClipFrameReader::duration(path));
    }
}

TEST(ClipFrameReader, AWrittenTurnIsTheTurnPlayersShow)
{
    QTemporaryDir dir;
    for (int turns = 1; turns < 4; ++turns) {
        SCOPED_TRACE(turns);
        const QString clip = dir.filePath(QStringLiteral("turned%1.mov").arg(turns));
        // 90 * turns gives 90, 180 and 270 degrees on two small grey frames.
        test::writeColourClip(clip, {64, 32}, 10, std::vector<QColor>(2, Qt::gray), 90 * turns);

        // FFmpeg's own reading: a clockwise turn is a negative angle (as its tools print it).
        AVFormatContext* format = nullptr;
        ASSERT_EQ(avformat_open_input(&format, QFile::encodeName(clip).constData(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
        // The rotation is read from the display-matrix side data of the first stream.
        const auto* matrix =
            reinterpret_cast<const int32_t*>(av_stream_get_side_data(format->streams[0], AV_PKT_DATA_DISPLAYMATRIX, nullptr));
        ASSERT_NE(matrix, nullptr);
        // av_display_rotation_get gives a counterclockwise angle, so the sign is flipped.
        const double clockwise = -av_display_rotation_get(matrix);
        // Adding 360 before fmod folds negatives into range. For example, a clockwise value of -90
        // becomes 270, which matches three turns.
        EXPECT_NEAR(std::fmod(clockwise + 360.0, 360.0), 90.0 * turns, 1e-6);
        avformat_close_input(&format);

        // VideoReader must report the same number of quarter turns that FFmpeg reads.
        EXPECT_EQ(VideoReader(clip).quarterTurns(), turns);
    }
}
