#include "../gallery_library.h"
#include "../load_average.h"
#include "event_cpu.h"
#include "first_paint.h"
#include "picture_library.h"
#include "gallery/gallery_model.h"
#include "gallery/gallery_search_index.h"
#include "library/flow_library.h"
#include "platform/text_recognizer.h"
#include "storage/thumbnail_cache.h"
#include "storage/thumbnail_store.h"
#include "views/gallery/gallery_main.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>

using namespace zembra;

namespace {

class NoRecognizer : public TextRecognizer {
public:
    std::optional<std::vector<Line>> recognize(QImage) const override { return std::nullopt; }
};

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

double liveHeapMegabytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The library section's content over a library model whose indexing pass has ended.
struct OpenSection {
    AppSettings& settings;
    FlowLibrary library;
    GallerySearchIndex index;
    std::unique_ptr<GalleryModel> model;
    std::unique_ptr<GalleryMain> main;

    explicit OpenSection(AppSettings& s)
        : settings(s), library(s, std::make_shared<NoRecognizer>()), index(library)
    {
        const QDeadlineTimer deadline(600'000);
        while (library.ocrIndexing() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
    }
    // `figma`: the bands carry their Figma controls, as in the program (nothing is sent).
    void open(bool figma = false)
    {
        model = std::make_unique<GalleryModel>(library, settings, index);
        GalleryActions actions;
        if (figma) {
            actions.figma.token = [] { return std::optional<QString>(); };
            actions.figma.makeApi = [](const QString&) { return std::shared_ptr<const FigmaCommentAPI>(); };
        }
        main = std::make_unique<GalleryMain>(*model, std::move(actions));
        main->resize(1200, 800);
        main->show();
    }
};

// From nothing to the first paint of the library's bands: the section's model over the
// loaded library (grouping, media counts), the list laid out, the first bands built.
void BM_LibrarySectionFirstPaint5000Flows(benchmark::State& state)
{
    OpenSection section(*bench::pictures().lib.settings);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        section.open();
        bench::FirstPaint watch;
        section.main->viewport()->installEventFilter(&watch);
        const QDeadlineTimer deadline(30'000);
        while (!watch.painted && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        state.counters["flows"] = static_cast<double>(section.main->items().size());
        section.main.reset();
        section.model.reset();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_LibrarySectionFirstPaint5000Flows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Scrolling from the first flow to the last a quarter of a screen at a time, each step
// painted, with records and pictures arriving from the background as they would. Arg 1: the
// bands carry their Figma controls.
void BM_ScrollEndToEnd5000Flows(benchmark::State& state)
{
    OpenSection section(*bench::pictures().lib.settings);
    const double loaded = residentMegabytes();
    section.open(state.range(0) == 1);
    QApplication::processEvents();
    state.counters["rss_open_MB"] = residentMegabytes();
    state.counters["rss_loaded_MB"] = loaded;
    state.counters["heap_open_MB"] = liveHeapMegabytes();
    std::vector<double> frames;
    size_t mostBands = 0;
    for (auto _ : state) {
        QScrollBar* bar = section.main->verticalScrollBar();
        const int step = std::max(1, section.main->viewport()->height() / 4);
        // Each step is a turn of the event loop of its own, as a wheel event is in the program:
        // what a step leaves to deleteLater goes before the next one (outside a loop it never would).
        QEventLoop loop;
        QTimer ticks;
        int y = 0;
        QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
            if (y > bar->maximum()) {
                loop.quit();
                return;
            }
            QElapsedTimer clock;
            clock.start();
            bar->setValue(y);
            QApplication::processEvents();
            section.main->viewport()->repaint();
            frames.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            mostBands = std::max(mostBands, section.main->bands().size());
            y += step;
        });
        ticks.start(0);
        loop.exec();
        ticks.stop();
        bar->setValue(0);
    }
    std::sort(frames.begin(), frames.end());
    const auto at = [&](double q) { return frames[static_cast<size_t>(q * static_cast<double>(frames.size() - 1))]; };
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["p50_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = frames.back();
    state.counters["bands"] = static_cast<double>(mostBands);
    state.counters["rss_MB"] = residentMegabytes();
    // Objects under the list: loads and widgets of screens scrolled past must not pile up.
    state.counters["objects"] = static_cast<double>(section.main->findChildren<QObject*>().size());
    state.counters["cache_MB"] = static_cast<double>(ThumbnailCache::shared().totalCost()) / (1024.0 * 1024.0);
    // Live heap: the part of the RSS that is held rather than freed and not yet returned.
    state.counters["heap_MB"] = liveHeapMegabytes();
}
BENCHMARK(BM_ScrollEndToEnd5000Flows)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The indexing pass publishes flows one by one; with the section open each publish must
// cost that flow only (`longest_event_cpu_ms`: the main thread's longest single piece of work
// during the pass). Arg 1: the section open, 0: no section.
void BM_FirstIndexingPass5000Flows(benchmark::State& state)
{
    static bench::GalleryLibrary lib(5000, 20, 500);
    const bool open = state.range(0) == 1;
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        FlowLibrary library(*lib.settings, std::make_shared<NoRecognizer>());
        GallerySearchIndex index(library);
        std::unique_ptr<GalleryModel> model;
        std::unique_ptr<GalleryMain> main;
        if (open) {
            model = std::make_unique<GalleryModel>(library, *lib.settings, index);
            main = std::make_unique<GalleryMain>(*model, GalleryActions{});
            main->resize(1200, 800);
            main->show();
        }
        QApplication::processEvents();
        bench::EventCpuApplication::reset();
        const QDeadlineTimer deadline(600'000);
        while (library.ocrIndexing() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        state.counters["indexed"] = static_cast<double>(index.size());
        longest = std::max(longest, bench::EventCpuApplication::longestMs());
    }
    state.counters["longest_event_cpu_ms"] = longest;
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_FirstIndexingPass5000Flows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
