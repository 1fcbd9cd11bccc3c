#include "capture/capture_screen_model.h"
#include "storage/app_settings.h"
#include "support/capture_rig.h"
#include "support/temp_library.h"
#include "views/capture/capture_filmstrip.h"
#include "views/capture/capture_screen.h"
#include "views/capture/live_preview.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace zembra;

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The longest single event pass of the main thread: wall time (with preemption by other
// programs) and its own CPU time.
struct Longest {
    double wall = 0;
    double cpu = 0;
};

// Spins the event loop until `done` or 10 s.
template <class F>
void spinUntil(F done, Longest* longest = nullptr)
{
    QElapsedTimer pass;
    const QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        pass.start();
        const double cpu = threadCpuMs();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (longest) {
            longest->wall = std::max(longest->wall, pass.nsecsElapsed() / 1e6);
            longest->cpu = std::max(longest->cpu, threadCpuMs() - cpu);
        }
    }
}

// One paint of the live picture: a 1179 × 2556 frame in a 390 × 844 pane (the frame scaled
// once in the background, as the preview does for every new frame).
void BM_LivePreviewPaint(benchmark::State& state)
{
    const QImage frame = test::SyntheticFrameSource::pattern(QSize(1179, 2556), 7);
    LivePreview preview([frame] { return frame; });
    preview.resize(390, 844);
    preview.show();
    spinUntil([&] { return !preview.shownFrame().isNull(); });
    for (auto _ : state)
        preview.repaint();
    state.counters["scaled_height"] = preview.shownFrame().height();
}
BENCHMARK(BM_LivePreviewPaint)->Unit(benchmark::kMillisecond);

// The background scaling of one new frame for that pane (off the main thread).
void BM_LivePreviewScaleFrame(benchmark::State& state)
{
    const QImage frame = test::SyntheticFrameSource::pattern(QSize(1179, 2556), 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(LivePreview::scaledFrame(frame, QSize(342, 742)));
}
BENCHMARK(BM_LivePreviewScaleFrame)->Unit(benchmark::kMillisecond);

// Space pressed during a session until the still's tile is in the strip, with a 1179 × 2556
// source; "max_block_ms" is the longest one event pass of the main thread took meanwhile, and
// "max_block_cpu_ms" the CPU time of the longest (the rest is waiting for a core).
void BM_StillKeyToTile(benchmark::State& state)
{
    test::TempLibrary lib;
    QDir().mkpath(lib.root());
    QTemporaryDir prefs;
    QSettings store(prefs.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
    AppSettings settings(store);
    settings.setRootFolderPath(lib.root());
    test::CaptureRig rig;
    rig.frameSize = QSize(1179, 2556);
    CaptureScreenOptions options;
    options.services = rig.services();
    CaptureScreen screen(settings, std::nullopt, [](const QString&) {}, std::move(options));
    screen.resize(900, 1000);
    screen.show();
    rig.feed(screen.model().capture());
    screen.model().startSession();
    Longest longest;
    for (auto _ : state) {
        const int before = int(screen.filmstrip()->tiles().size());
        QElapsedTimer press;
        press.start();
        const double cpu = threadCpuMs();
        screen.stillAction()->trigger();
        longest.wall = std::max(longest.wall, press.nsecsElapsed() / 1e6);
        longest.cpu = std::max(longest.cpu, threadCpuMs() - cpu);
        spinUntil([&] { return screen.filmstrip()->tiles().size() > before; }, &longest);
    }
    state.counters["max_block_ms"] = longest.wall;
    state.counters["max_block_cpu_ms"] = longest.cpu;
}
BENCHMARK(BM_StillKeyToTile)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
