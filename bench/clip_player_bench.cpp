#include "bench_application.h"
#include "phone_clip.h"
#include "platform/clip_player.h"
#include "platform/clip_probe.h"
#include "platform/video_reader.h"
#include "redaction/video_redactor.h"

#include <QEventLoop>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <cmath>
#include <set>

using namespace zembra;

namespace {

using bench::phoneClip;
constexpr int kFps = bench::phoneClipFps;
constexpr int kFrames = bench::phoneClipFrames;

// The benchmarks of the player take the height frames are shown at: 0 for the clip's own,
// 691 for the picture in the editor window at its ideal size.
QSize displaySize(const benchmark::State& state)
{
    const int height = int(state.range(0));
    return height > 0 ? QSize(int(std::lround(height * 1170.0 / 2532)), height) : QSize();
}

std::shared_ptr<const ClipPlayer::Composition> threeZones()
{
    auto composition = VideoRedactor::composition(bench::threeZones(), bench::phoneClipStyle);
    return std::make_shared<const ClipPlayer::Composition>(
        [composition](QImage frame, double scale) { return composition->apply(std::move(frame), scale); });
}

// What the player's decode thread does for every frame it shows: decode, convert (and shrink
// to the display), compose.
void BM_ClipFrameDecodeAndComposeThreeZones(benchmark::State& state)
{
    VideoReader reader(phoneClip());
    reader.setFastConversion(true);
    reader.setOutputSize(displaySize(state));
    const auto compose = threeZones();
    for (auto _ : state) {
        auto frame = reader.nextFrame();
        if (!frame)
            frame = reader.frameAt(0);
        const double scale = frame->image.width() / 1170.0;
        benchmark::DoNotOptimize((*compose)(std::move(frame->image), scale));
    }
}
BENCHMARK(BM_ClipFrameDecodeAndComposeThreeZones)->Arg(0)->Arg(691)->Unit(benchmark::kMillisecond)->UseRealTime();

// The clip played through by the player with the zones live: how many of its frames never
// reached the main thread. The main thread sleeps between events, as the application's does.
void BM_ClipPlayerPlaysThreeZones(benchmark::State& state)
{
    bench::ensureApplication();
    phoneClip();
    std::set<long> shown;  // numbers of the frames shown
    for (auto _ : state) {
        ClipPlayer player(phoneClip());
        player.setDisplaySize(displaySize(state));
        player.setComposition(threeZones());
        QEventLoop loop;
        const auto first = QObject::connect(&player, &ClipPlayer::frameShown, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(first);
        const auto number = [&] { return std::lround(player.frameTime() * kFps); };
        shown = {number()};
        QObject::connect(&player, &ClipPlayer::frameShown, [&] { shown.insert(number()); });
        QObject::connect(&player, &ClipPlayer::timeObserved, &loop, [&] {
            if (!player.isPlaying())
                loop.quit();
        });
        player.play();
        loop.exec();
    }
    state.counters["shown"] = double(shown.size());
    state.counters["dropped"] = double(kFrames - int(shown.size()));
}
BENCHMARK(BM_ClipPlayerPlaysThreeZones)->Arg(0)->Arg(691)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

// A seek to a random time, from the call to the exact frame composed and shown.
void BM_ClipPlayerSeekRandomThreeZones(benchmark::State& state)
{
    bench::ensureApplication();
    ClipPlayer player(phoneClip());
    player.setDisplaySize(displaySize(state));
    player.setComposition(threeZones());
    while (player.frame().isNull())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QRandomGenerator random(7);
    bool shown = false;
    QObject::connect(&player, &ClipPlayer::frameShown, [&] { shown = true; });
    for (auto _ : state) {
        shown = false;
        player.seek(random.bounded(double(kFrames) / kFps));
        while (!shown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(BM_ClipPlayerSeekRandomThreeZones)->Arg(0)->Arg(691)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}  // namespace

namespace {

// The two halves of the above apart: decoding with conversion to an image, and composing.
void BM_ClipFrameDecode(benchmark::State& state)
{
    VideoReader reader(phoneClip());
    reader.setFastConversion(true);
    for (auto _ : state) {
        auto frame = reader.nextFrame();
        if (!frame)
            frame = reader.frameAt(0);
        benchmark::DoNotOptimize(frame->image);
    }
}
BENCHMARK(BM_ClipFrameDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClipFrameComposeThreeZones(benchmark::State& state)
{
    VideoReader reader(phoneClip());
    reader.setFastConversion(true);
    const QImage frame = reader.nextFrame()->image;
    const auto compose = threeZones();
    for (auto _ : state)
        benchmark::DoNotOptimize((*compose)(frame, 1.0));
}
BENCHMARK(BM_ClipFrameComposeThreeZones)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// An exact seek alone: back to the key frame, decoding forward, converting the frame shown.
void BM_ClipFrameAtRandomTime(benchmark::State& state)
{
    VideoReader reader(phoneClip());
    reader.setFastConversion(true);
    QRandomGenerator random(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.frameAt(random.bounded(double(kFrames) / kFps)));
}
BENCHMARK(BM_ClipFrameAtRandomTime)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// Whether a phone clip has a picture track, from its header alone: what counting a library's
// clips costs for each clip the first time it is seen.
void BM_ClipProbeReadsTheTrackList(benchmark::State& state)
{
    const QString& clip = phoneClip();
    for (auto _ : state) {
        const std::optional<bool> video = ClipProbe::hasVideoTrack(clip);
        if (!video || !*video)
            state.SkipWithError("no video track found");
        benchmark::DoNotOptimize(video);
    }
}
BENCHMARK(BM_ClipProbeReadsTheTrackList)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
