#include "phone_screen.h"
#include "platform/video_writer.h"
#include "redaction/image_redactor.h"
#include "redaction/video_redactor.h"
#include "redaction/still_file.h"

#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zembra;

namespace {

using bench::phoneScreen;

const std::vector<RedactShape> kThreeZones{
    RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.05, 0.08, 0.9, 0.06}},
    RedactShape{QUuid::createUuid(), RedactShape::Kind::ellipse, NormRect{0.3, 0.4, 0.4, 0.15}},
    RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, 0.7, 0.6, 0.1}},
};
const RedactStyle kStyle{1, 1, 1, 0.35, 50};

void BM_ApplyThreeZonesSigma50(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("01.orig.png"));
    const QString target = dir.filePath(QStringLiteral("01.png"));
    phoneScreen().save(source);
    for (auto _ : state)
        if (!ImageRedactor::apply(kThreeZones, target, source, kStyle))
            state.SkipWithError("apply failed");
}
BENCHMARK(BM_ApplyThreeZonesSigma50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RedactInMemoryThreeZonesSigma50(benchmark::State& state)
{
    const QImage screen = phoneScreen();
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageRedactor::redact(screen, kThreeZones, kStyle));
}
BENCHMARK(BM_RedactInMemoryThreeZonesSigma50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodePng(benchmark::State& state)
{
    const QImage screen = ImageRedactor::redact(phoneScreen(), kThreeZones, kStyle);
    for (auto _ : state)
        benchmark::DoNotOptimize(StillFile::encodePng(screen));
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurredImageSigma50(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("01.png"));
    phoneScreen().save(file);
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageRedactor::blurredImage(file, kStyle));
}
BENCHMARK(BM_BlurredImageSigma50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrostedImageBySigma(benchmark::State& state)
{
    const QImage screen = phoneScreen();
    const RedactStyle style{1, 1, 1, 0.35, double(state.range(0))};
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageRedactor::frostedImage(screen, style));
}
BENCHMARK(BM_FrostedImageBySigma)->Arg(2)->Arg(8)->Arg(20)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 10 s clip at 30 frames a second of 1170 × 2532 pixels: the phone screen scrolling.
QString phoneClip(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("01.orig.mov"));
    const QImage screen = phoneScreen().scaled(1170, 2532);
    VideoWriter::Options options;
    options.timeScale = 30;
    options.frameDuration = 1;
    VideoWriter writer(path, QSize(1170, 2532), options);
    QImage frame(1170, 2532, QImage::Format_RGB32);
    for (int i = 0; i < 300; ++i) {
        const int offset = (i * 6) % 2532;
        QPainter p(&frame);
        p.drawImage(0, -offset, screen);
        p.drawImage(0, 2532 - offset, screen);
        p.end();
        writer.writeFrame(frame, i);
    }
    writer.finish();
    return path;
}

void BM_BakeClip10sThreeZones(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString source = phoneClip(dir);
    const QString target = dir.filePath(QStringLiteral("01.mov"));
    for (auto _ : state)
        if (!VideoRedactor::bake(kThreeZones, target, source, kStyle))
            state.SkipWithError("bake failed");
}
BENCHMARK(BM_BakeClip10sThreeZones)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace
