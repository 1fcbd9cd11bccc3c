#include "phone_screen.h"
#include "platform/png_codec.h"
#include "platform/video_writer.h"
#include "redaction/image_redactor.h"
#include "redaction/video_redactor.h"
#include "redaction/still_file.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zembra;

namespace {

using bench::phoneScreen;

const std::vector<RedactShape> kThreeZones{
    RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.05, 0.08, 0.9, 0.06}},
    RedactShape{QUuid::createUuid(), RedactShape::Kind::ellipse, NormRect{0.3, 0.4, 0.4, 0.15}},
    RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, 0.7, 0.6, 0.1}},
};
const RedactStyle kStyle{1, 1, 1, 0.35, 50};

// The stills as they were written before: Qt's PNG writer at quality 70.
QByteArray qtPng(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(70);
    writer.write(image);
    return data;
}

// The whole save of a still: decode, three zones frosted, encode, atomic write.
void BM_ApplyThreeZonesSigma50(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("01.orig.png"));
    const QString target = dir.filePath(QStringLiteral("01.png"));
    phoneScreen().save(source);
    for (auto _ : state)
        if (!ImageRedactor::apply(kThreeZones, target, source, kStyle))
            state.SkipWithError("apply failed");
    state.counters["bytes"] = double(QFileInfo(target).size());
}
BENCHMARK(BM_ApplyThreeZonesSigma50)->Unit(benchmark::kMillisecond)->UseRealTime();

// ImageMagick's command for the three zones' rectangles blurred at sigma 50, written at its PNG
// quality 35 (zlib level 3, adaptive filters).
QStringList imageMagickArguments(const QString& source, QSize size, const QString& target)
{
    QStringList arguments{source};
    for (const RedactShape& zone : kThreeZones) {
        const QRect r = QRectF(zone.rect.x * size.width(), zone.rect.y * size.height(), zone.rect.width * size.width(),
                               zone.rect.height * size.height())
                            .toAlignedRect();
        arguments << QStringLiteral("-region") << QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y())
                  << QStringLiteral("-blur") << QStringLiteral("0x50");
    }
    arguments << QStringLiteral("-quality") << QStringLiteral("35") << target;
    return arguments;
}

// ImageMagick's convert, or empty once the benchmark is told it is missing.
QString imageMagick(benchmark::State& state)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"), {QStringLiteral("/usr/bin")});
    if (convert.isEmpty())
        state.SkipWithError("ImageMagick's convert is not installed");
    return convert;
}

// The same save by ImageMagick as a whole process: the zones' rectangles blurred at sigma 50,
// written at its PNG quality 35 (zlib level 3, adaptive filters).
void BM_ImageMagickThreeZonesSigma50(benchmark::State& state)
{
    const QString convert = imageMagick(state);
    if (convert.isEmpty())
        return;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("01.orig.png"));
    const QString target = dir.filePath(QStringLiteral("01.png"));
    phoneScreen().save(source);
    const QStringList arguments = imageMagickArguments(source, QSize(1179, 2556), target);
    for (auto _ : state) {
        QProcess process;
        process.start(convert, arguments);
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            state.SkipWithError("convert failed");
    }
    state.counters["bytes"] = double(QFileInfo(target).size());
}
BENCHMARK(BM_ImageMagickThreeZonesSigma50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RedactInMemoryThreeZonesSigma50(benchmark::State& state)
{
    const QImage screen = PngCodec::decode(qtPng(phoneScreen()));
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageRedactor::redact(screen, kThreeZones, kStyle));
}
BENCHMARK(BM_RedactInMemoryThreeZonesSigma50)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg: 0 the interface screen, 1 the screen with a photo.
QImage benchScreen(const benchmark::State& state) { return state.range(0) == 0 ? phoneScreen() : bench::photoScreen(); }

void BM_DecodePng(benchmark::State& state)
{
    const QByteArray png = qtPng(ImageRedactor::redact(benchScreen(state), kThreeZones, kStyle));
    for (auto _ : state)
        benchmark::DoNotOptimize(PngCodec::decode(png));
}
BENCHMARK(BM_DecodePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_DecodePngWithQt(benchmark::State& state)
{
    QByteArray png = qtPng(ImageRedactor::redact(phoneScreen(), kThreeZones, kStyle));
    for (auto _ : state) {
        QBuffer buffer(&png);
        QImageReader reader(&buffer, "png");
        benchmark::DoNotOptimize(reader.read());
    }
}
BENCHMARK(BM_DecodePngWithQt)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodePng(benchmark::State& state)
{
    const QImage screen = ImageRedactor::redact(PngCodec::decode(qtPng(benchScreen(state))), kThreeZones, kStyle);
    QByteArray png;
    for (auto _ : state)
        benchmark::DoNotOptimize(png = PngCodec::encode(screen));
    state.counters["bytes"] = double(png.size());
}
BENCHMARK(BM_EncodePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// How stills were encoded before, for time and size.
void BM_EncodePngWithQt(benchmark::State& state)
{
    const QImage screen = ImageRedactor::redact(phoneScreen(), kThreeZones, kStyle);
    QByteArray png;
    for (auto _ : state)
        benchmark::DoNotOptimize(png = qtPng(screen));
    state.counters["bytes"] = double(png.size());
}
BENCHMARK(BM_EncodePngWithQt)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurredImageSigma50(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("01.png"));
    phoneScreen().save(file);
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageRedactor::blurredImage(file, kStyle));
}
BENCHMARK(BM_BlurredImageSigma50)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sigmas 1 to 100 in tenths, with both sides of each switch of method (below 3, 3).
#define SIGMA_TENTHS \
    ->Arg(10)->Arg(15)->Arg(20)->Arg(25)->Arg(29)->Arg(30)->Arg(50)->Arg(80)->Arg(130)->Arg(200)->Arg(320)->Arg(500) \
    ->Arg(750)->Arg(1000)

// The editor's frosted preview of a decoded screen: its cost must not grow with sigma (tenths).
void BM_FrostedImageBySigma(benchmark::State& state)
{
    const QImage screen = PngCodec::decode(qtPng(phoneScreen()));
    const RedactStyle style{1, 1, 1, 0.35, double(state.range(0)) / 10};
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageRedactor::frostedImage(screen, style));
}
BENCHMARK(BM_FrostedImageBySigma)
    SIGMA_TENTHS
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Three zones frosted into a decoded screen, by sigma in tenths: flat from 1 to 100.
void BM_RedactThreeZonesBySigma(benchmark::State& state)
{
    const QImage screen = PngCodec::decode(qtPng(phoneScreen()));
    const RedactStyle style{1, 1, 1, 0.35, double(state.range(0)) / 10};
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageRedactor::redact(screen, kThreeZones, style));
}
BENCHMARK(BM_RedactThreeZonesBySigma)
    SIGMA_TENTHS
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Two 120 × 120 zones, the second `distance` pixels below the first: the cost must follow
// their area, not the rectangle around both. Args: distance, sigma.
void BM_TwoZonesApart(benchmark::State& state)
{
    const QImage screen = PngCodec::decode(qtPng(phoneScreen()));
    const double w = 120.0 / screen.width(), h = 120.0 / screen.height();
    const double gap = double(state.range(0)) / screen.height();
    const std::vector<RedactShape> zones{
        RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, 0.03, w, h}},
        RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, 0.03 + h + gap, w, h}},
    };
    const RedactStyle style{1, 1, 1, 0.35, double(state.range(1))};
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageRedactor::redact(screen, zones, style));
}
BENCHMARK(BM_TwoZonesApart)
    ->ArgsProduct({{0, 300, 1100, 2200}, {2, 8, 50}})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

double medianMs(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
}

// The whole save of a still (decode, three σ50 zones, encode, atomic write) in process and by
// ImageMagick as a whole process, in one run on the same cores. Arg: 0 the interface screen,
// 1 the screen with a photo. The time is ours; `imagemagick_ms` and `times_faster` compare,
// `bytes` and `imagemagick_bytes` are the files each wrote.
void BM_StillSaveVsImageMagick(benchmark::State& state)
{
    const QString convert = imageMagick(state);
    if (convert.isEmpty())
        return;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("01.orig.png"));
    const QString target = dir.filePath(QStringLiteral("01.png"));
    const QString theirs = dir.filePath(QStringLiteral("02.png"));
    const QImage screen = benchScreen(state);
    screen.save(source);
    const QStringList arguments = imageMagickArguments(source, screen.size(), theirs);
    std::vector<double> magick;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.start(convert, arguments);
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            state.SkipWithError("convert failed");
            return;
        }
        magick.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::vector<double> ours;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!ImageRedactor::apply(kThreeZones, target, source, kStyle))
            state.SkipWithError("apply failed");
        ours.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.SetIterationTime(ours.back() / 1000);
    }
    state.counters["imagemagick_ms"] = medianMs(magick);
    state.counters["ours_ms"] = medianMs(ours);
    state.counters["times_faster"] = medianMs(magick) / medianMs(ours);
    state.counters["bytes"] = double(QFileInfo(target).size());
    state.counters["imagemagick_bytes"] = double(QFileInfo(theirs).size());
}
BENCHMARK(BM_StillSaveVsImageMagick)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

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
