/*
 * Times the thumbnail store on a drawn phone screenshot: making its sidecar, loading that sidecar
 * back, renaming 300 sidecars for a reorder, and a scaled read by Qt's PNG reader for comparison.
 * The single-screen benchmarks each build a Fixture, which saves the screenshot as a PNG under a
 * fresh temporary folder; the reorder benchmark writes its own sidecars straight to their paths.
 */
#include "storage/thumbnail_store.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zembra;

namespace {

// A phone screenshot of 1179 × 2556 with what makes real ones costly to decode: gradients,
// lines of text-like marks and a photo-like noisy block.
QImage screenshot()
{
    QImage image(1179, 2556, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 2556);
    sky.setColorAt(0, QColor(240, 244, 250));
    sky.setColorAt(1, QColor(210, 220, 235));
    p.fillRect(image.rect(), sky);
    // A fixed seed draws the same noise and marks on every run, so decode cost stays comparable
    // between runs.
    QRandomGenerator random(42);
    for (int y = 300; y < 1000; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The noisy block covers rows 300 to 999 and columns 40 to 1138, about 770 000 pixels that
        // compress poorly.
        for (int x = 40; x < 1139; ++x)
            line[x] = qRgb(120 + random.bounded(60), 90 + random.bounded(50), 60 + random.bounded(40));
    }
    // Lines of "text": glyph-sized antialiased marks of varying width.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 40));
    for (int row = 0; row < 28; ++row) {
        double x = 60;
        while (x < 1100) {
            const double w = 8 + random.bounded(18);
            p.drawRoundedRect(QRectF(x, 1080 + row * 52 + random.bounded(6), w, 26 + random.bounded(8)), 3, 3);
            // About one gap in eight (bounded(8) == 0) is widened by 14 pixels, breaking each row
            // into word-like runs.
            x += w + 4 + (random.bounded(8) == 0 ? 14 : 0);
        }
    }
    return image;
}

// The temporary folder, and the screenshot in it, lasts only as long as the Fixture, so each
// benchmark's file is removed when it returns.
struct Fixture {
    QTemporaryDir dir;
    QString screen;

    Fixture()
    {
        QDir().mkpath(dir.path() + "/flow");
        screen = dir.path() + "/flow/01.png";
        screenshot().save(screen, "PNG");
    }
};

void BM_MakeSidecarFromScreenshot(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(ThumbnailStore::makeThumbnail(f.screen));
}
BENCHMARK(BM_MakeSidecarFromScreenshot)->Unit(benchmark::kMillisecond);

void BM_LoadSidecar(benchmark::State& state)
{
    Fixture f;
    // The sidecar is made once before the loop, so the loop times only loading; a null image marks
    // the run as skipped.
    ThumbnailStore::makeThumbnail(f.screen);
    for (auto _ : state) {
        const QImage image = ThumbnailStore::load(f.screen);
        if (image.isNull())
            state.SkipWithError("no valid sidecar");
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_LoadSidecar)->Unit(benchmark::kMillisecond);

// A reorder of a 300-screen flow that moves the last screen to the front: every sidecar moves.
void BM_ApplyReorder300(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString flow = dir.path() + "/flow";
    const auto screen = [&](int i) { return flow + QStringLiteral("/%1.png").arg(i, 3, 10, QLatin1Char('0')); };
    // Each sidecar is 30 000 filler bytes rather than a real image.
    const QByteArray jpeg(30'000, 'j');
    for (int i = 1; i <= 300; ++i) {
        const QString side = ThumbnailStore::sidecarPath(screen(i));
        QDir().mkpath(QFileInfo(side).path());
        QFile file(side);
        file.open(QIODevice::WriteOnly);
        file.write(jpeg);
    }
    ThumbEdits edits;
    for (int i = 1; i <= 300; ++i)
        edits.renames.push_back({screen(i), screen(i % 300 + 1)});
    for (auto _ : state)
        ThumbnailStore::apply(edits);
}
BENCHMARK(BM_ApplyReorder300)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// How sidecars were downsampled before: Qt's PNG reader averaging rows into the small size.
void BM_ScaledReadWithQt(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        QImageReader reader(f.screen);
        // The target size is derived from the size the reader reports for the full image before
        // decoding.
        reader.setScaledSize(ThumbnailStore::thumbnailSize(reader.size()));
        benchmark::DoNotOptimize(reader.read());
    }
}
BENCHMARK(BM_ScaledReadWithQt)->Unit(benchmark::kMillisecond);

}  // namespace
