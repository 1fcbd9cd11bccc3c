#include "bench_application.h"
#include "phone_screen.h"
#include "platform/clip_player.h"
#include "platform/video_reader.h"
#include "platform/video_writer.h"
#include "redaction/video_redactor.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zembra;

namespace {

const std::vector<RedactShape> kZones{
    RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.05, 0.08, 0.9, 0.06}},
    RedactShape{QUuid::createUuid(), RedactShape::Kind::ellipse, NormRect{0.3, 0.4, 0.4, 0.15}},
    RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, 0.7, 0.6, 0.1}},
};
const RedactStyle kStyle{1, 1, 1, 0.35, 50};
constexpr int kFps = 30;
constexpr int kFrames = 90;

// 3 s of a 1170 × 2532 phone screen scrolling at 30 frames a second, written once per run.
const QString& phoneClip()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("phone.mov"));
        const QImage screen = bench::phoneScreen().scaled(1170, 2532);
        VideoWriter::Options options;
        options.timeScale = kFps;
        options.frameDuration = 1;
        VideoWriter writer(p, QSize(1170, 2532), options);
        QImage frame(1170, 2532, QImage::Format_RGB32);
        for (int i = 0; i < kFrames; ++i) {
            const int offset = (i * 6) % 2532;
            QPainter painter(&frame);
            painter.drawImage(0, -offset, screen);
            painter.drawImage(0, 2532 - offset, screen);
            painter.end();
            writer.writeFrame(frame, i);
        }
        writer.finish();
        return p;
    }();
    return path;
}

std::shared_ptr<const ClipPlayer::Composition> threeZones()
{
    auto composition = VideoRedactor::composition(kZones, kStyle);
    return std::make_shared<const ClipPlayer::Composition>(
        [composition](const QImage& frame) { return composition->apply(frame); });
}

// What the player's decode thread does for every frame it shows: decode, convert, compose.
void BM_ClipFrameDecodeAndComposeThreeZones(benchmark::State& state)
{
    VideoReader reader(phoneClip());
    reader.setFastConversion(true);
    const auto compose = threeZones();
    for (auto _ : state) {
        auto frame = reader.nextFrame();
        if (!frame)
            frame = reader.frameAt(0);
        benchmark::DoNotOptimize((*compose)(frame->image));
    }
}
BENCHMARK(BM_ClipFrameDecodeAndComposeThreeZones)->Unit(benchmark::kMillisecond)->UseRealTime();

// The clip played through by the player with the zones live: how many frames it had to skip.
void BM_ClipPlayerPlaysThreeZones(benchmark::State& state)
{
    bench::ensureApplication();
    int shown = 0;
    for (auto _ : state) {
        ClipPlayer player(phoneClip());
        player.setComposition(threeZones());
        while (player.frame().isNull())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        shown = 0;
        QObject::connect(&player, &ClipPlayer::frameShown, [&] { ++shown; });
        player.play();
        while (player.isPlaying())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    // The pause at the end shows the last frame once more.
    state.counters["shown"] = shown;
    state.counters["dropped"] = std::max(0, kFrames - 1 - (shown - 1));
}
BENCHMARK(BM_ClipPlayerPlaysThreeZones)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

// A seek to a random time, from the call to the exact frame composed and shown.
void BM_ClipPlayerSeekRandomThreeZones(benchmark::State& state)
{
    bench::ensureApplication();
    ClipPlayer player(phoneClip());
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
BENCHMARK(BM_ClipPlayerSeekRandomThreeZones)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        benchmark::DoNotOptimize((*compose)(frame));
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
