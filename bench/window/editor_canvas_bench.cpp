#include "editor/drag_engine.h"
#include "editor/screen_editor.h"
#include "../phone_screen.h"
#include "storage/app_settings.h"
#include "views/redaction/editor_canvas.h"
#include "views/redaction/screen_editor_window.h"
#include "event_cpu.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <random>

using namespace zembra;

namespace {

// Every benchmark edits a 1179 × 2556 still in an editor window of the ideal 1040 × 940.
struct Bench {
    QTemporaryDir dir;
    QSettings store{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    AppSettings settings{store};
    QString still = dir.filePath(QStringLiteral("01.png"));

    Bench() { bench::phoneScreen().save(still); }

    std::unique_ptr<ScreenEditorWindow> open(const std::vector<RedactShape>& zones)
    {
        ScreenEditorHost host;
        host.loadEdits = [zones](int) { return ScreenEditorHost::Edits{zones, std::nullopt, {}}; };
        auto editor = std::make_unique<ScreenEditor>(QStringList{still}, std::vector<std::optional<QString>>(1), 0,
                                                     host, settings);
        auto window = std::make_unique<ScreenEditorWindow>(std::move(editor));
        window->resize(ScreenEditorWindow::idealEditorSize);
        return window;
    }
};

// A grid of zones over the picture, every other one an ellipse.
std::vector<RedactShape> zones(int count)
{
    std::vector<RedactShape> out;
    const int columns = 10;
    for (int i = 0; i < count; ++i) {
        RedactShape z;
        z.kind = i % 2 ? RedactShape::Kind::ellipse : RedactShape::Kind::rect;
        z.rect = {0.01 + (i % columns) * 0.098, 0.01 + (i / columns) * 0.049, 0.08, 0.035};
        out.push_back(z);
    }
    return out;
}

void waitForPreview(ScreenEditorWindow& window)
{
    window.show();
    while (window.editor().blurred().isNull())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
}

void reportP95(benchmark::State& state, std::vector<double>& ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

// A full repaint of the canvas: picture, frosted zones and outlines, with one zone selected.
void BM_CanvasPaint(benchmark::State& state)
{
    Bench b;
    const auto all = zones(int(state.range(0)));
    auto window = b.open(all);
    waitForPreview(*window);
    window->editor().setSelection({window->editor().shapes().front().id});
    EditorCanvas& canvas = window->canvas();
    std::vector<double> ms;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        canvas.repaint();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    reportP95(state, ms);
}
BENCHMARK(BM_CanvasPaint)->Arg(1)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the main thread does over `ms` milliseconds: the longest it goes without handling
// events, read by a 1 ms tick (its own period included; on a loaded machine mostly other
// programs' turns), and the longest single event it handles, in its own CPU time.
struct MainThreadRound {
    double longestBlockMs = 0;
    double longestEventCpuMs = 0;
};

MainThreadRound watchMainThread(int ms, const std::function<void()>& start = {},
                                const std::function<bool()>& done = [] { return true; })
{
    MainThreadRound round;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        round.longestBlockMs = std::max(round.longestBlockMs, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    tick.start();
    sinceTick.start();
    bench::EventCpuApplication::reset();
    const double before = bench::threadCpuMs();
    if (start)
        start();
    const double started = bench::threadCpuMs() - before;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms || (!done() && clock.elapsed() < 30'000))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    round.longestEventCpuMs = std::max(started, bench::EventCpuApplication::longestMs());
    return round;
}

// The blur theme switched, through to the new preview shown and scaled (400 ms each round):
// the main thread's CPU in the longest single piece of work it does meanwhile
// (`main_thread_cpu_max_ms`, the figure: what the change and the preview's arrival block,
// whatever the load), against the same over rounds where nothing happens
// (`idle_event_cpu_max_ms`); and the longest stretch without handling events in wall time
// (`block_max_ms`) against the same over idle rounds (`idle_block_max_ms`): what the
// machine's load alone costs.
void BM_PreviewChangeMainThread(benchmark::State& state)
{
    Bench b;
    auto window = b.open(zones(3));
    window->show();
    waitForPreview(*window);
    QCoreApplication::processEvents();
    bool dark = false;
    std::vector<double> eventCpu, idleEventCpu, blocks, idleBlocks;
    for (auto _ : state) {
        const MainThreadRound idle = watchMainThread(400);
        const qint64 shown = window->editor().blurred().cacheKey();
        const MainThreadRound change = watchMainThread(
            400,
            [&] {
                dark = !dark;
                b.settings.setRedactPreset(dark ? RedactPreset::dark : RedactPreset::light);
            },
            [&] { return window->editor().blurred().cacheKey() != shown; });
        if (window->editor().blurred().cacheKey() == shown) {
            state.SkipWithError("no new preview arrived");
            return;
        }
        eventCpu.push_back(change.longestEventCpuMs);
        idleEventCpu.push_back(idle.longestEventCpuMs);
        blocks.push_back(change.longestBlockMs);
        idleBlocks.push_back(idle.longestBlockMs);
        state.SetIterationTime(change.longestEventCpuMs / 1000.0);
    }
    state.counters["main_thread_cpu_max_ms"] = bench::percentile(eventCpu, 1);
    state.counters["main_thread_cpu_p95_ms"] = bench::percentile(eventCpu, 0.95);
    state.counters["idle_event_cpu_max_ms"] = bench::percentile(idleEventCpu, 1);
    state.counters["block_max_ms"] = bench::percentile(blocks, 1);
    state.counters["idle_block_max_ms"] = bench::percentile(idleBlocks, 1);
    state.counters["load_1m"] = bench::loadAverage();
}
BENCHMARK(BM_PreviewChangeMainThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// One mouse move of a drag that moves a zone among 200, through to the repaint it causes.
void BM_DragUpdate(benchmark::State& state)
{
    Bench b;
    auto window = b.open(zones(200));
    waitForPreview(*window);
    EditorCanvas& canvas = window->canvas();
    ScreenEditor& editor = window->editor();
    editor.setMode(ScreenEditor::Tool::select);
    const QRectF start = EditorGeometry::toView(editor.shapes()[55].rect, editor.imageRect());
    const QPointF grab = start.center();
    QMouseEvent press(QEvent::MouseButtonPress, grab, canvas.mapToGlobal(grab), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &press);
    std::vector<double> ms;
    QElapsedTimer t;
    int step = 0;
    for (auto _ : state) {
        const QPointF at = grab + QPointF(10 + step % 40, 6 + step % 30);
        ++step;
        t.start();
        QMouseEvent move(QEvent::MouseMove, at, canvas.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &move);
        canvas.repaint(canvas.lastDirty());
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    reportP95(state, ms);
}
BENCHMARK(BM_DragUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

// From building the editor on a screen file to the first paint that shows the frosted preview.
void BM_OpenToFirstFrostedPreview(benchmark::State& state)
{
    Bench b;
    const auto three = zones(3);
    std::vector<double> ms;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        auto window = b.open(three);
        bool painted = false;
        struct Watch : QObject {
            ScreenEditor* editor;
            bool* painted;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint && !editor->blurred().isNull())
                    *painted = true;
                return false;
            }
        } watch;
        watch.editor = &window->editor();
        watch.painted = &painted;
        window->canvas().installEventFilter(&watch);
        window->show();
        while (!painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        window->canvas().removeEventFilter(&watch);
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    reportP95(state, ms);
}
BENCHMARK(BM_OpenToFirstFrostedPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
