#include "phone_screen.h"
#include "platform/video_writer.h"
#include "redaction/video_redactor.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zembra;

namespace {

constexpr int kWidth = 1170;
constexpr int kHeight = 2532;
constexpr int kFps = 60;
constexpr int kFrames = 600;

// 10 s at 60 frames a second of the phone screen scrolling, encoded as a capture encodes it.
const QString& capturedClip()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("capture.mov"));
        const QImage screen = bench::phoneScreen().scaled(kWidth, kHeight);
        VideoWriter::Options options;
        options.timeScale = kFps;
        options.frameDuration = 1;
        options.realtime = true;
        VideoWriter writer(p, QSize(kWidth, kHeight), options);
        QImage frame(kWidth, kHeight, QImage::Format_RGB32);
        for (int i = 0; i < kFrames; ++i) {
            const int offset = (i * 4) % kHeight;
            QPainter painter(&frame);
            painter.drawImage(0, -offset, screen);
            painter.drawImage(0, kHeight - offset, screen);
            painter.end();
            writer.writeFrame(frame, i);
        }
        writer.finish();
        return p;
    }();
    return path;
}

// A header and a text block far below it.
const std::vector<RedactShape> kTwoZones{
    RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.05, 0.08, 0.9, 0.06}},
    RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, 0.7, 0.6, 0.1}},
};
const RedactStyle kStyle{1, 1, 1, 0.35, 50};

// The same two zones through ffmpeg's filters: each cropped, box-blurred three times (about
// a Gaussian of sigma 50 where the zone is tall enough) and laid back over the frame.
QString ffmpegFilter()
{
    QStringList chains{QStringLiteral("[0:v]split=3[m][z0][z1]")};
    QString over = QStringLiteral("[m]");
    for (size_t i = 0; i < kTwoZones.size(); ++i) {
        const NormRect& n = kTwoZones[i].rect;
        const QRect r = QRectF(n.x * kWidth, n.y * kHeight, n.width * kWidth, n.height * kHeight).toAlignedRect();
        const QRect even(r.x() & ~1, r.y() & ~1, r.width() & ~1, r.height() & ~1);
        const int luma = std::min(50, std::min(even.width(), even.height()) / 2 - 1);
        const int chroma = std::min(25, std::min(even.width(), even.height()) / 4 - 1);
        chains << QStringLiteral("[z%1]crop=%2:%3:%4:%5,boxblur=%6:3:%7:3[b%1]")
                      .arg(i).arg(even.width()).arg(even.height()).arg(even.x()).arg(even.y()).arg(luma).arg(chroma);
        const QString next = i + 1 == kTwoZones.size() ? QStringLiteral("[v]") : QStringLiteral("[o%1]").arg(i);
        chains << QStringLiteral("%1[b%2]overlay=%3:%4%5").arg(over).arg(i).arg(even.x()).arg(even.y()).arg(next);
        over = next;
    }
    return chains.join(QLatin1Char(';'));
}

// ffmpeg with the encoder settings of a bake: H.264 at CRF 18, preset veryfast, a key frame
// every second, audio copied. Milliseconds, or a negative number when it failed.
double runFfmpeg(const QString& ffmpeg, const QString& to, bool filtered)
{
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                          capturedClip()};
    if (filtered)
        arguments << QStringLiteral("-filter_complex") << ffmpegFilter() << QStringLiteral("-map") << QStringLiteral("[v]")
                  << QStringLiteral("-map") << QStringLiteral("0:a?");
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("veryfast")
              << QStringLiteral("-crf") << QStringLiteral("18") << QStringLiteral("-g") << QString::number(kFps)
              << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-c:a") << QStringLiteral("copy")
              << to;
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(ffmpeg, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

// A 10 s, 60 fps bake with two zones against ffmpeg's crop, boxblur and overlay pipeline with
// the same encoder settings, in one run on the same cores. The time is ours; `ffmpeg_filter_s`,
// `ffmpeg_plain_s` (re-encoding alone) and `ratio_to_ffmpeg` compare.
void BM_BakeTwoZonesVsFfmpeg(benchmark::State& state)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString source = capturedClip();
    const double filtered = runFfmpeg(ffmpeg, dir.filePath(QStringLiteral("filtered.mov")), true);
    const double plain = runFfmpeg(ffmpeg, dir.filePath(QStringLiteral("plain.mov")), false);
    if (filtered < 0 || plain < 0) {
        state.SkipWithError("ffmpeg failed");
        return;
    }
    double best = 1e300;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!VideoRedactor::bake(kTwoZones, dir.filePath(QStringLiteral("ours.mov")), source, kStyle))
            state.SkipWithError("bake failed");
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        best = std::min(best, ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["ffmpeg_filter_s"] = filtered / 1000;
    state.counters["ffmpeg_plain_s"] = plain / 1000;
    state.counters["ratio_to_ffmpeg"] = best / filtered;
}
BENCHMARK(BM_BakeTwoZonesVsFfmpeg)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
