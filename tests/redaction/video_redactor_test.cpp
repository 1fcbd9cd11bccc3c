/*
 * Tests video redaction. VideoRedactor::bake re-encodes a clip from a source file with its zones
 * frosted, keeping frame count, timestamps, size, rotation and audio, and replaces the destination
 * only when it succeeds. VideoComposition applies the still pipeline to single frames, frame
 * planes and shrunk preview frames, making a mask per frame size. VideoReader is checked for frame
 * times, seeking, output size and rejection of non-movies. The ClipBake fixture writes clips into
 * a temporary directory and lists its files, so leftovers from a bake are caught.
 */
#include "platform/clip_frame_reader.h"
#include "platform/ffmpeg_support.h"
#include "platform/media_error.h"
#include "platform/video_reader.h"
#include "redaction/image_redactor.h"
#include "redaction/video_redactor.h"
#include "support/test_clips.h"
#include "support/test_images.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>
#include <gtest/gtest.h>

using namespace zembra;

namespace {

RedactShape rectZone(double x, double y, double w, double h)
{
    return RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{x, y, w, h}};
}

// White tint at 0.2 opacity with sigma 6, shared by most tests here.
const RedactStyle kStyle{1, 1, 1, 0.2, 6};

class ClipBake : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    static QByteArray bytes(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList files() const
    {
        // Sorted and including hidden names, so a leftover temporary file fails the comparison
        // whatever the listing order.
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }
    static std::vector<VideoReader::Frame> frames(const QString& file)
    {
        VideoReader reader(file);
        std::vector<VideoReader::Frame> all;
        // nextFrame gives an empty optional at the end, so this decodes the clip from start to
        // end.
        while (auto frame = reader.nextFrame())
            all.push_back(*frame);
        return all;
    }

    QTemporaryDir dir;
};

TEST_F(ClipBake, KeepsFramesSizeAndTimesAndBlursTheTopTenth)
{
    const QSize size(320, 240);
    test::writeClip(path(QStringLiteral("01.orig.mov")), size, 60, 30, true);
    // bake writes into 01.mov while reading 01.orig.mov, so the destination starts as a copy of
    // the source.
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("01.orig.mov")), path(QStringLiteral("01.mov"))));
    const test::ClipFacts before = test::clipFacts(path(QStringLiteral("01.orig.mov")));
    ASSERT_EQ(before.framePts.size(), 60u);
    ASSERT_EQ(before.audioStreams, 1);

    ASSERT_TRUE(VideoRedactor::bake({rectZone(0, 0, 1, 0.1)}, path(QStringLiteral("01.mov")),
                                    path(QStringLiteral("01.orig.mov")), kStyle));

    // Exactly the two clips remain: the bake leaves no temporary file behind.
    EXPECT_EQ(files(), QStringList({QStringLiteral("01.mov"), QStringLiteral("01.orig.mov")}));
    const test::ClipFacts after = test::clipFacts(path(QStringLiteral("01.mov")));
    EXPECT_EQ(after.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(after.size, size);
    // Every presentation timestamp survives the re-encode unchanged, and below so do the audio
    // packets and their digest.
    EXPECT_EQ(after.framePts, before.framePts);
    EXPECT_NEAR(after.duration, 2.0, 1e-6);
    EXPECT_NEAR(after.duration, before.duration, 1e-6);
    EXPECT_EQ(after.audioStreams, 1);
    EXPECT_EQ(after.audioPackets, before.audioPackets);
    EXPECT_EQ(after.audioDigest, before.audioDigest);

    const auto original = frames(path(QStringLiteral("01.orig.mov")));
    const auto baked = frames(path(QStringLiteral("01.mov")));
    ASSERT_EQ(baked.size(), original.size());
    // The zone is 0.1 × 240 = 24 rows tall. Rows 24 to 29 belong to neither region.
    const QRect top(0, 0, 320, 24), below(0, 30, 320, 210);
    const VideoComposition same({rectZone(0, 0, 1, 0.1)}, kStyle);
    for (size_t i = 0; i < baked.size(); i += 7) {
        EXPECT_DOUBLE_EQ(baked[i].time, original[i].time);
        EXPECT_LT(test::roughness(baked[i].image, top), test::roughness(original[i].image, top) / 4) << i;
        // PSNR bounds rather than exact equality, because the H.264 re-encode is lossy.
        EXPECT_GE(test::psnr(baked[i].image, original[i].image, below), 32.0) << i;
        // The frame looks as the still pipeline frosts it.
        EXPECT_GE(test::psnr(baked[i].image, same.apply(original[i].image), top), 32.0) << i;
    }
}

TEST_F(ClipBake, FailingBakeLeavesTheClipAsItWas)
{
    test::writeClip(path(QStringLiteral("01.mov")), QSize(160, 120), 30, 30, false);
    QFile garbage(path(QStringLiteral("02.mov")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    const QByteArray clip = bytes(path(QStringLiteral("01.mov")));
    const QStringList before = files();

    struct Case {
        const char* name;
        QString from;
        std::function<bool(double)> progress;
    };
    const std::vector<Case> cases{
        {"source is no movie", path(QStringLiteral("02.mov")), {}},
        {"source missing", path(QStringLiteral("03.mov")), {}},
        {"cancelled halfway", path(QStringLiteral("01.mov")), [](double done) { return done < 0.5; }},
    };
    for (const Case& c : cases) {
        // The progress callback receives the fraction done. Returning false once it reaches 0.5
        // cancels the bake, which must then fail like the broken sources.
        EXPECT_FALSE(VideoRedactor::bake({rectZone(0, 0, 1, 0.1)}, path(QStringLiteral("01.mov")), c.from, kStyle, c.progress))
            << c.name;
        EXPECT_EQ(bytes(path(QStringLiteral("01.mov"))), clip) << c.name;
        EXPECT_EQ(files(), before) << c.name;
    }
    // No zones: nothing is read or written.
    EXPECT_FALSE(VideoRedactor::bake({}, path(QStringLiteral("01.mov")), path(QStringLiteral("01.mov")), kStyle));
    EXPECT_EQ(bytes(path(QStringLiteral("01.mov"))), clip);
    EXPECT_EQ(VideoRedactor::composition({}, kStyle), nullptr);
}

TEST_F(ClipBake, TwoBakesAtOnceEachReplaceTheClip)
{
    test::writeClip(path(QStringLiteral("01.orig.mov")), QSize(160, 120), 30, 30, false);
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("01.orig.mov")), path(QStringLiteral("01.mov"))));
    // Two bakes of the same destination run concurrently. Each must succeed, and the result is one
    // intact clip with no temporary files left.
    QFuture<bool> first = VideoRedactor::bakeInBackground({rectZone(0, 0, 1, 0.5)}, path(QStringLiteral("01.mov")),
                                                          path(QStringLiteral("01.orig.mov")), kStyle);
    QFuture<bool> second = VideoRedactor::bakeInBackground({rectZone(0, 0.5, 1, 0.5)}, path(QStringLiteral("01.mov")),
                                                           path(QStringLiteral("01.orig.mov")), kStyle);
    EXPECT_TRUE(first.result());
    EXPECT_TRUE(second.result());
    EXPECT_EQ(files(), QStringList({QStringLiteral("01.mov"), QStringLiteral("01.orig.mov")}));
    EXPECT_EQ(test::clipFacts(path(QStringLiteral("01.mov"))).framePts.size(), 30u);
}

TEST_F(ClipBake, OddSizedClipKeepsItsSize)
{
    test::writeClip(path(QStringLiteral("01.mov")), QSize(121, 81), 10, 30, false);
    // Odd dimensions must survive the re-encode. Here source and destination are the same file.
    ASSERT_TRUE(VideoRedactor::bake({rectZone(0.2, 0.2, 0.5, 0.5)}, path(QStringLiteral("01.mov")),
                                    path(QStringLiteral("01.mov")), kStyle));
    const test::ClipFacts facts = test::clipFacts(path(QStringLiteral("01.mov")));
    EXPECT_EQ(facts.size, QSize(121, 81));
    EXPECT_EQ(facts.framePts.size(), 10u);
}

TEST_F(ClipBake, ATurnedClipStaysTurnedAndIsBlurredWhereItShows)
{
    // Stored landscape; shown turned clockwise, as players and thumbnails show it.
    const QColor dark(30, 40, 120);
    // Reference lightness of the unredacted colour, for the regions outside the zone.
    const int plain = dark.lightness();
    for (int turns = 1; turns < 4; ++turns) {
        SCOPED_TRACE(turns);
        const QString original = path(QStringLiteral("%1.orig.mov").arg(turns));
        const QString clip = path(QStringLiteral("%1.mov").arg(turns));
        // The clip is stored 320 × 160 and marked as turned by 90, 180 or 270 degrees.
        test::writeColourClip(original, {320, 160}, 10, std::vector<QColor>(5, dark), 90 * turns);
        ASSERT_TRUE(QFile::copy(original, clip));

        // The left half of the top tenth as shown, tinted towards white.
        ASSERT_TRUE(VideoRedactor::bake({rectZone(0, 0, 0.5, 0.1)}, clip, original, RedactStyle{1, 1, 1, 0.6, 2}));

        // The rotation mark survives the bake.
        EXPECT_EQ(VideoReader(clip).quarterTurns(), turns);
        const QImage shown = ClipFrameReader::frameAt(clip, 0.0, {1000, 1000});
        // A quarter or three-quarter turn swaps width and height as shown.
        ASSERT_EQ(shown.size(), turns == 2 ? QSize(320, 160) : QSize(160, 320));
        // Samples at fractions of the shown frame, so the zone is checked where the viewer sees
        // it, not where it lies in the stored frame.
        const auto lightness = [&](double x, double y) {
            return shown.pixelColor(int(x * shown.width()), int(y * shown.height())).lightness();
        };
        EXPECT_GT(lightness(0.25, 0.05), plain + 40) << "in the zone";
        EXPECT_NEAR(lightness(0.75, 0.05), plain, 6) << "top right";
        EXPECT_NEAR(lightness(0.25, 0.95), plain, 6) << "bottom left";
        EXPECT_NEAR(lightness(0.75, 0.95), plain, 6) << "bottom right";
    }
}

TEST(VideoComposition, MakesOneMaskPerFrameSize)
{
    const VideoComposition composition({rectZone(0, 0, 0.5, 0.5)}, kStyle);
    const QImage small = test::detailedImage(64, 48), large = test::detailedImage(80, 60);
    // Frames arriving together from several threads share the first one's mask.
    const QList<QImage> frames(12, small);
    const QList<QImage> results = QtConcurrent::blockingMapped(frames, [&](const QImage& f) { return composition.apply(f); });
    // Twelve frames of one size, arriving concurrently, make just one mask.
    EXPECT_EQ(composition.masksMade(), 1);
    for (const QImage& result : results)
        EXPECT_EQ(result, results.front());
    composition.apply(large);
    composition.apply(large);
    composition.apply(small);
    // large makes a second mask and small a third. The earlier small mask is not reused after the
    // large one, so only the latest size's mask is kept.
    EXPECT_EQ(composition.masksMade(), 3);
}

TEST(VideoComposition, PreviewFramesMatchTheStillPipeline)
{
    const std::vector<RedactShape> zones{rectZone(0.1, 0.2, 0.5, 0.3)};
    const QImage frame = test::detailedImage(120, 90);
    const VideoComposition composition(zones, kStyle);
    // Exact equality: a frame is frosted exactly as a still picture is.
    EXPECT_EQ(composition.apply(frame), ImageRedactor::redact(frame, zones, kStyle));
}

// The live preview composes frames shrunk to the screen with the blur shrunk alike: that
// must look as the whole frame composed and then shrunk (what the saved clip shows there).
TEST(VideoComposition, AShrunkFrameLooksAsTheWholeFrameShrunk)
{
    const std::vector<RedactShape> zones{
        rectZone(0.05, 0.1, 0.9, 0.2),
        RedactShape{QUuid::createUuid(), RedactShape::Kind::ellipse, NormRect{0.3, 0.5, 0.4, 0.3}}};
    const RedactStyle style{1, 1, 1, 0.35, 30};
    const QImage frame = test::detailedImage(600, 900);
    const QSize shown(200, 300);
    const auto shrink = [&](const QImage& image) {
        return image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const VideoComposition composition(zones, style);
    const QImage whole = shrink(composition.apply(frame));
    // 600 → 200 px is a scale of 1/3, and the blur radius is shrunk by the same factor.
    const QImage shrunk = composition.apply(shrink(frame), 1.0 / 3);
    ASSERT_EQ(shrunk.size(), shown);
    const QRect band(14, 34, 172, 52);  // inside the header zone, off its anti-aliased edge
    EXPECT_GE(test::psnr(shrunk, whole), 45.0);
    EXPECT_LE(test::maxChannelDifference(shrunk, whole, band), 5);
    // At the whole frame's radius the zones would come out far softer.
    const QImage unscaledBlur = composition.apply(shrink(frame));
    // Without the scale, the full-frame sigma on the small frame blurs far more than the
    // whole-frame result shows.
    EXPECT_GT(test::maxChannelDifference(unscaledBlur, whole, band), 12);
}

// Frosting the planes of a frame gives what frosting its RGB picture gives.
TEST(VideoComposition, PlanesAreFrostedLikeTheirPicture)
{
    const std::vector<RedactShape> zones{rectZone(0, 0, 0.6, 0.5), RedactShape{QUuid::createUuid(), RedactShape::Kind::ellipse, NormRect{0.5, 0.5, 0.4, 0.4}}};
    const RedactStyle style{0.9, 0.2, 0.1, 0.4, 5};
    const QImage picture = test::detailedImage(160, 120).scaled(160, 120);
    for (const AVPixelFormat format : {AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV420P}) {
        Ffmpeg::ScalerPtr scaler;
        Ffmpeg::FramePtr frame = Ffmpeg::frameFromImage(picture, format, true, scaler);
        // The reference is what the frame holds after conversion, so colour loss from the
        // conversion is not counted against the frost.
        const QImage decoded = Ffmpeg::imageFromFrame(frame.get(), scaler);
        VideoPlanes planes = Ffmpeg::planesOf(frame.get());
        // Frosts the frame's planes in place. apply returns false when it cannot.
        ASSERT_TRUE(VideoComposition(zones, style).apply(planes));
        const QImage frosted = Ffmpeg::imageFromFrame(frame.get(), scaler);
        const QImage expected = ImageRedactor::redact(decoded, zones, style);
        // 4:2:0 keeps chroma at half resolution, so it gets a lower PSNR bound than 4:4:4.
        EXPECT_GE(test::psnr(frosted, expected), format == AV_PIX_FMT_YUV444P ? 40.0 : 30.0) << format;
        // 90 × 55 lies inside the first zone, which covers 0.6 × 160 = 96 columns and 0.5 × 120 =
        // 60 rows.
        EXPECT_LT(test::roughness(frosted, QRect(0, 0, 90, 55)), test::roughness(decoded, QRect(0, 0, 90, 55)) / 3);
    }
}

// Which of the first frames written the decoded image is (4:2:0 loses the noise's colour,
// so the nearest one, not an exact match).
int writtenFrame(const QImage& image)
{
    // Stays -1 if no candidate has a positive PSNR.
    int best = -1;
    double bestPsnr = 0;
    for (int i = 0; i < 6; ++i) {
        const double p = test::psnr(image, test::clipFrame(image.size(), i));
        if (p > bestPsnr)
            best = i, bestPsnr = p;
    }
    return best;
}

TEST(VideoReader, ReadsTimesDurationAndTheFrameAtATime)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("01.mov"));
    test::writeClip(file, QSize(160, 120), 20, 10, false);
    VideoReader reader(file);
    EXPECT_EQ(reader.frameSize(), QSize(160, 120));
    EXPECT_NEAR(reader.duration(), 2.0, 1e-6);
    EXPECT_EQ(reader.audioStreamCount(), 0);
    const auto at = reader.frameAt(0.1);
    ASSERT_TRUE(at.has_value());
    // frameAt returns the frame on screen at a time. 0.05 gives the frame at 0.0, and a time past
    // the end gives the last frame, at 1.9.
    EXPECT_DOUBLE_EQ(at->time, 0.1);
    EXPECT_EQ(writtenFrame(at->image), 1);
    // Decoding continues after the sought frame, so nextFrame gives the one at 0.2.
    const auto following = reader.nextFrame();
    ASSERT_TRUE(following.has_value());
    EXPECT_DOUBLE_EQ(following->time, 0.2);
    EXPECT_EQ(writtenFrame(following->image), 2);
    EXPECT_DOUBLE_EQ(reader.frameAt(0.05)->time, 0.0);
    EXPECT_DOUBLE_EQ(reader.frameAt(9.0)->time, 1.9);

    // Shrunk while converted; the frame given last can be had again at another size.
    reader.setOutputSize(QSize(81, 61));
    const auto small = reader.frameAt(0.1);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->image.size(), QSize(81, 61));
    EXPECT_EQ(writtenFrame(small->image.scaled(160, 120)), 1);
    // An empty size restores full-size output, and current() converts the last frame again at that
    // size.
    reader.setOutputSize({});
    const auto again = reader.current();
    ASSERT_TRUE(again.has_value());
    EXPECT_DOUBLE_EQ(again->time, 0.1);
    EXPECT_EQ(again->image.size(), QSize(160, 120));
    EXPECT_EQ(writtenFrame(again->image), 1);

    QFile garbage(dir.filePath(QStringLiteral("02.mov")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nfile:///etc/passwd\n");
    garbage.close();
    // Opening a file that holds text instead of a movie must throw MediaError from the
    // constructor.
    EXPECT_THROW(VideoReader(dir.filePath(QStringLiteral("02.mov"))), MediaError);
}

}  // namespace
