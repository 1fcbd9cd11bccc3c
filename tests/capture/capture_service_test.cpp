/*
 * Tests CaptureService and MovieWriter with a synthetic frame source whose frames carry their own
 * index in the pixels, so the frame box and written clips can be checked frame by frame. Each
 * service test starts a service through startSynthetic, pushes numbered frames, then waits with
 * waitUntil on the frame box, a signal spy or a finished clip. Clip contents are read back through
 * clipFacts and frameIndexes. The MovieWriter tests drive the writer directly with prepare, begin,
 * append and finish, and spin on an atomic counter bumped by its completion callback before
 * inspecting the file.
 */
#include "capture/capture_service.h"
#include "capture/movie_writer.h"
#include "platform/capture_error.h"
#include "platform/video_reader.h"
#include "support/future_wait.h"
#include "support/synthetic_frame_source.h"
#include "support/test_clips.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

using namespace zembra;
using zembra::test::SyntheticFrameSource;
using zembra::test::waitCeilingMs;
using zembra::test::waitUntil;
using zembra::test::frameIndexes;

namespace {

// Frames never wait in these tests: the clip keeps every frame so that counts are exact, and a
// frame pushed stays live however slow the machine.
CaptureService::Options keepEveryFrame()
{
    CaptureService::Options options;
    // 100000 is far above the most frames any test here pushes (40), so the clip queue never
    // fills.
    options.clipQueueDepth = 100000;
    options.liveMilliseconds = waitCeilingMs;
    options.firstFrameMilliseconds = waitCeilingMs;
    return options;
}

// Returned by value and unpacked with structured bindings as [service, source] in each test.
struct Started {
    std::unique_ptr<CaptureService> service;
    // Non-owning pointer to the source that start takes over, so the test can still push frames
    // and set hooks after handing it away.
    SyntheticFrameSource* source = nullptr;
};

Started startSynthetic(QSize size, int fps, CaptureService::Options options = keepEveryFrame())
{
    Started s;
    s.service = std::make_unique<CaptureService>(options);
    auto source = std::make_unique<SyntheticFrameSource>(size, fps);
    // The raw pointer must be taken before the move, because the unique_ptr is empty afterwards.
    s.source = source.get();
    s.service->start(std::move(source));
    return s;
}

// Waits until the frame box holds the frame numbered `index`.
bool boxHolds(const CaptureService& service, int index)
{
    return waitUntil([&] {
        const QImage latest = service.latestFrame();
        // Only the low eight bits of index are compared, so indexOf is matched modulo 256: index
        // 260 would match a frame reading 4.
        return !latest.isNull() && SyntheticFrameSource::indexOf(latest) == (index & 0xff);
    });
}

}  // namespace

TEST(CaptureService, TheFrameBoxHoldsTheLatestFrameAndResolutionIsPublishedOncePerSize)
{
    auto [service, source] = startSynthetic(QSize(64, 48), 30);
    EXPECT_TRUE(service->isRunning());
    QSignalSpy resolution(service.get(), &CaptureService::resolutionChanged);
    QSignalSpy frames(service.get(), &CaptureService::frameArrived);

    // Frame numbers run on across pushes: these five are 0–4, the three smaller ones 5–7 and the
    // last four 8–11, which is why the box is awaited at 4, 7 and 11.
    source->push(5);
    ASSERT_TRUE(boxHolds(*service, 4));
    // The expected image is rebuilt independently from pattern, so any conversion or scaling in
    // the box would fail this.
    EXPECT_EQ(service->latestFrame(), SyntheticFrameSource::pattern(QSize(64, 48), 4)) << "the very pixels, uncopied";
    source->push(3, QSize(32, 24));
    ASSERT_TRUE(boxHolds(*service, 7));
    source->push(4);
    ASSERT_TRUE(boxHolds(*service, 11));
    // Lets any signal emissions posted to this thread reach the spies before they are counted.
    QCoreApplication::processEvents();

    // Sizes go 64x48, 32x24 and back to 64x48, so three notices are expected, one per change and
    // not one per frame.
    ASSERT_EQ(resolution.count(), 3);
    EXPECT_EQ(resolution.at(0).at(0).toSize(), QSize(64, 48));
    EXPECT_EQ(resolution.at(1).at(0).toSize(), QSize(32, 24));
    EXPECT_EQ(resolution.at(2).at(0).toSize(), QSize(64, 48));
    EXPECT_EQ(service->resolution(), QSize(64, 48));
    EXPECT_GE(frames.count(), 1);
    // Twelve frames were pushed in all, which bounds the coalesced frame notices.
    EXPECT_LE(frames.count(), 12) << "frame notes are coalesced, never more than frames";
}

// Frames queued before the clip's start and after its end stay out of it; every frame between is
// in it, in order, on a time line that starts at 0.
TEST(CaptureService, AClipHoldsExactlyTheFramesPostedBetweenStartAndStop)
{
    // Run at two rates so the timestamp checks below show the time line scales with fps.
    for (const int fps : {30, 60}) {
        SCOPED_TRACE(fps);
        QTemporaryDir dir;
        const QString path = dir.filePath("02.mov");
        auto [service, source] = startSynthetic(QSize(96, 64), fps);
        QSignalSpy finished(service.get(), &CaptureService::recordingFinished);
        // These five frames (0–4) come before recording starts and must not appear in the clip.
        source->push(5);
        service->startRecording(path);
        EXPECT_TRUE(service->isRecordingVideo());
        source->push(12);
        service->stopRecording();
        // Frames 17–21 follow stopRecording and must also stay out.
        source->push(5);
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
        EXPECT_EQ(finished.at(0).at(0).toString(), path);
        EXPECT_EQ(finished.at(0).at(1).toString(), QString()) << "written without error";
        EXPECT_FALSE(service->isRecordingVideo());

        const test::ClipFacts facts = test::clipFacts(path);
        EXPECT_EQ(facts.videoCodec, "h264");
        EXPECT_EQ(facts.size, QSize(96, 64));
        ASSERT_EQ(facts.framePts.size(), 12u);
        EXPECT_DOUBLE_EQ(facts.framePts.front(), 0.0);
        // At 60 fps the second frame sits at 1/60 ≈ 0.0167 s and the last at 11/60 ≈ 0.183 s.
        EXPECT_NEAR(facts.framePts[1], 1.0 / fps, 1e-4);
        EXPECT_NEAR(facts.framePts.back(), 11.0 / fps, 1e-4);
        std::vector<int> expected;
        // The clip should hold frames 5 to 16, the twelve pushed while recording.
        for (int i = 5; i < 17; ++i)
            expected.push_back(i);
        EXPECT_EQ(frameIndexes(path), expected);
    }
}

TEST(CaptureService, AnOddWidthIsEncodedEvenAndShownAtItsOwnSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("01.mov");
    // 1179 is odd, so the encoded frame must be padded by one column to 1180.
    auto [service, source] = startSynthetic(QSize(1179, 96), 30);
    QSignalSpy finished(service.get(), &CaptureService::recordingFinished);
    service->startRecording(path);
    source->push(3);
    service->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    ASSERT_EQ(finished.at(0).at(1).toString(), QString());
    const test::ClipFacts facts = test::clipFacts(path);
    EXPECT_EQ(facts.size, QSize(1180, 96)) << "4:2:0 wants even sides";
    // The display size keeps the true width, so the padding column is not shown.
    EXPECT_EQ(facts.displaySize, QSize(1179, 96));
    EXPECT_EQ(facts.framePts.size(), 3u);
    EXPECT_EQ(frameIndexes(path), (std::vector<int>{0, 1, 2}));
}

// A clip that could not be written ends all the same, reports why and leaves no file.
TEST(CaptureService, AClipWithoutAUsableFileIsReportedAsFailed)
{
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QString path;
        int frames;
    };
    // One case records no frames at all; the other points into a folder that does not exist.
    const Case cases[] = {{"no frame arrived", dir.filePath("01.mov"), 0},
                          {"folder is gone", dir.filePath("gone/02.mov"), 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto [service, source] = startSynthetic(QSize(64, 48), 30);
        QSignalSpy finished(service.get(), &CaptureService::recordingFinished);
        service->startRecording(c.path);
        source->push(c.frames);
        service->stopRecording();
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
        // A non-empty second argument of recordingFinished is the failure reason.
        EXPECT_FALSE(finished.at(0).at(1).toString().isEmpty());
        EXPECT_FALSE(service->isRecordingVideo());
        EXPECT_FALSE(QFile::exists(c.path));
    }
}

TEST(CaptureService, RecordingNeedsARunningSource)
{
    // Never started, so there is no source for a recording to draw from.
    CaptureService service;
    service.startRecording(QStringLiteral("/tmp/never.mov"));
    EXPECT_FALSE(service.isRecordingVideo());
}

TEST(CaptureService, ALostSourceStopsRunningAndKeepsTheLastFrame)
{
    auto [service, source] = startSynthetic(QSize(64, 48), 30);
    QSignalSpy failed(service.get(), &CaptureService::sourceFailed);
    source->push(2);
    ASSERT_TRUE(boxHolds(*service, 1));
    // Makes the source report a failure with this message, as a lost device would.
    source->failNow(QStringLiteral("gone"));
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString(), "gone");
    EXPECT_FALSE(service->isRunning());
    EXPECT_FALSE(source->isStarted());
    // The box still holds frame 1, the last one pushed before the loss.
    EXPECT_EQ(SyntheticFrameSource::indexOf(service->latestFrame()), 1);
    // After a loss the service is no longer running, so recording is refused here as in the test
    // above.
    service->startRecording(QStringLiteral("/tmp/never.mov"));
    EXPECT_FALSE(service->isRecordingVideo());
}

TEST(CaptureService, ASourceThatWontStartLeavesThePreviousOneRunningOrNothing)
{
    CaptureService service;
    auto refused = std::make_unique<SyntheticFrameSource>(QSize(32, 32), 30);
    // refuseStart makes the source's start fail, which the service passes on as CaptureError.
    refused->refuseStart();
    EXPECT_THROW(service.start(std::move(refused)), CaptureError);
    EXPECT_FALSE(service.isRunning());

    auto first = std::make_unique<SyntheticFrameSource>(QSize(32, 32), 30);
    SyntheticFrameSource* running = first.get();
    service.start(std::move(first));
    auto second = std::make_unique<SyntheticFrameSource>(QSize(32, 32), 30);
    second->refuseStart();
    EXPECT_THROW(service.start(std::move(second)), CaptureError);
    // The refused switch must leave the first source running and delivering, checked by the push
    // below.
    EXPECT_TRUE(service.isRunning());
    EXPECT_TRUE(running->isStarted());
    EXPECT_EQ(running->startCount(), 2) << "stopped for the switch, started again after the refusal";
    running->push(1);
    EXPECT_TRUE(boxHolds(service, 0));
}

TEST(CaptureService, SwitchingSourcesLeavesOnlyTheNewOneDelivering)
{
    auto [service, first] = startSynthetic(QSize(32, 32), 30);
    bool firstStopped = false;
    first->onStop = [&] { firstStopped = true; };
    first->push(1);
    ASSERT_TRUE(boxHolds(*service, 0));
    auto next = std::make_unique<SyntheticFrameSource>(QSize(48, 48), 30);
    SyntheticFrameSource* second = next.get();
    service->start(std::move(next));  // the first source is stopped and released
    EXPECT_TRUE(firstStopped);
    second->push(3);
    ASSERT_TRUE(boxHolds(*service, 2));
    EXPECT_EQ(service->latestFrame().size(), QSize(48, 48));
}

TEST(CaptureService, ReleasingTheServiceStopsTheSourceWithFramesStillQueued)
{
    // Declared outside the scope so the check can run after the service is destroyed.
    std::atomic<bool> stopped{false};
    QTemporaryDir dir;
    {
        auto [service, source] = startSynthetic(QSize(320, 240), 30);
        source->onStop = [&] { stopped = true; };
        service->startRecording(dir.filePath("01.mov"));
        source->push(1);
        ASSERT_TRUE(boxHolds(*service, 0));
        // Forty 320x240 frames are pushed right before the scope closes, so most are still queued
        // when the service is destroyed.
        source->push(40);  // most still queued when the service goes
    }
    EXPECT_TRUE(stopped);
    // Lets any completion posted to this thread be delivered before the file is read.
    QCoreApplication::processEvents();
    // The clip under way was completed rather than left broken.
    EXPECT_EQ(test::clipFacts(dir.filePath("01.mov")).videoCodec, "h264");
}

TEST(MovieWriter, FramesThatComeWhileTheEncoderIsBusyAreDroppedAndTheClipStaysWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("01.mov");
    std::atomic<int> done{0};
    QString error;
    {
        // This writer gets 1 as its second argument, against 100000 in the last test; with it the
        // thirty fast appends below drop some frames.
        MovieWriter writer(
            [&](const QString&, const QString& e) {
                error = e;
                ++done;
            },
            1);
        writer.begin(path);
        for (int i = 0; i < 30; ++i)
            writer.append(VideoFrame{SyntheticFrameSource::pattern(QSize(640, 480), i), SyntheticFrameSource::timestampUs(i, 30)});
        EXPECT_GT(writer.droppedFrames(), 0);
        // Every frame is counted as taken or dropped: with, say, 22 dropped, 8 are kept and the
        // clip must hold 8 frames.
        const int kept = 30 - writer.droppedFrames();
        EXPECT_EQ(writer.takenFrames(), kept) << "each frame is either taken or dropped";
        writer.finish();
        // The callback may come after finish returns, so the test spins on the atomic counter
        // before reading the file.
        while (done.load() == 0)
            std::this_thread::yield();
        EXPECT_EQ(error, QString());
        EXPECT_EQ(test::clipFacts(path).framePts.size(), size_t(kept));
        EXPECT_EQ(frameIndexes(path).front(), 0) << "the first frame is never dropped";
    }
}

TEST(MovieWriter, BeginReplacesAFileAndAnIdleWriterIgnoresFrames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("01.mov");
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    int reports = 0;
    MovieWriter writer([&](const QString&, const QString&) { ++reports; });
    // Appended before any begin, so the writer ignores it and takes nothing.
    writer.append(VideoFrame{SyntheticFrameSource::pattern(QSize(8, 8), 0), 0});
    // finish without a begin must not call the report callback.
    writer.finish();
    EXPECT_EQ(reports, 0) << "nothing was begun";
    EXPECT_EQ(writer.takenFrames(), 0);
    writer.begin(path);
    // begin removes the existing file at once; nothing is written until frames arrive.
    EXPECT_FALSE(QFile::exists(path));
}

// An encoder made ready before the clip (and the one each clip readies for the next) starts
// the movie with its own first frame: nothing of the warm-up shows, nothing is missing.
TEST(MovieWriter, AClipFromAnEncoderMadeReadyHoldsExactlyItsOwnFrames)
{
    QTemporaryDir dir;
    std::atomic<int> done{0};
    QStringList errors;
    MovieWriter writer([&](const QString&, const QString& e) {
        errors << e;
        ++done;
    }, 100000);
    const QSize size(320, 240);
    // Readies the encoder for this size before the first clip begins.
    writer.prepare(size);
    for (int clip = 0; clip < 2; ++clip) {
        const QString path = dir.filePath(QStringLiteral("%1.mov").arg(clip));
        writer.begin(path);
        for (int i = 0; i < 40; ++i)
            writer.append(VideoFrame{SyntheticFrameSource::pattern(size, i), SyntheticFrameSource::timestampUs(i, 30)});
        writer.finish();
        // done stays equal to clip until that clip's report arrives, so this waits for the current
        // clip only.
        while (done.load() == clip)
            std::this_thread::yield();
        ASSERT_EQ(errors.value(clip), QString());
        std::vector<int> expected(40);
        // Fills expected with 0 to 39, the frame numbers each clip must hold in order.
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(frameIndexes(path), expected) << "clip " << clip;
        const test::ClipFacts facts = test::clipFacts(path);
        ASSERT_FALSE(facts.framePts.empty());
        // Both clips must start at time 0, the second included, though its encoder was readied at
        // the end of the first.
        EXPECT_EQ(facts.framePts.front(), 0.0) << "no gap before the first frame";
    }
}
