#include "gallery/gallery_model.h"
#include "gallery/gallery_search_index.h"
#include "gallery/search_scan.h"
#include "gallery_library.h"
#include "library/flow_library.h"
#include "platform/text_recognizer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <numeric>

#include "bench_application.h"
#include "load_average.h"

#include <benchmark/benchmark.h>

using namespace zembra;
using bench::ensureApplication;

namespace {

class NoRecognizer : public TextRecognizer {
public:
    std::optional<std::vector<Line>> recognize(QImage) const override { return std::nullopt; }
};

// A library open in a model with its whole text indexed, as a window sees it after the pass.
struct OpenGallery {
    bench::GalleryLibrary lib;
    FlowLibrary library;
    GallerySearchIndex index;
    GalleryModel model;

    OpenGallery(int flows, int screens, int chars)
        : lib(flows, screens, chars), library(*lib.settings, std::make_shared<NoRecognizer>()), index(library),
          model(library, *lib.settings, index)
    {
        const QDeadlineTimer deadline(600'000);
        while (library.ocrIndexing() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
};

OpenGallery& big()
{
    ensureApplication();
    static OpenGallery gallery(5000, 20, 500);
    return gallery;
}

// Typing words letter by letter, clearing between words: every step is one keystroke and
// runs the whole search and filter of the 5,000 flows.
void BM_SearchKeystroke5000Flows(benchmark::State& state)
{
    OpenGallery& g = big();
    QStringList script;
    for (const QString& word : {QStringLiteral("continue"), QStringLiteral("créer"), QStringLiteral("카페 결제"),
                                QStringLiteral("zqxj"), QStringLiteral("flow 12")}) {
        for (qsizetype n = 1; n <= word.size(); ++n)
            script << word.left(n);
        script << QString();
    }
    qsizetype step = 0;
    qint64 hits = 0;
    for (auto _ : state) {
        g.model.setSearchText(script.at(step));
        hits += g.model.searchHits().size();
        benchmark::DoNotOptimize(g.model.filtered());
        step = (step + 1) % script.size();
    }
    state.counters["flows"] = static_cast<double>(g.library.summaries().size());
    state.counters["indexedFlows"] = static_cast<double>(g.index.size());
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SearchKeystroke5000Flows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The worst keystroke: a query that shares nothing with the previous one reads all the text.
void BM_SearchFreshQuery5000Flows(benchmark::State& state)
{
    OpenGallery& g = big();
    const QStringList queries{QStringLiteral("qzv"), QStringLiteral("jxw"), QStringLiteral("결제"),
                              QStringLiteral("é z")};
    qsizetype step = 0;
    for (auto _ : state) {
        g.model.setSearchText(queries.at(step));
        benchmark::DoNotOptimize(g.model.filtered());
        step = (step + 1) % queries.size();
    }
}
BENCHMARK(BM_SearchFreshQuery5000Flows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The worker's part of a word's first keys: one letter over all the text, then two letters
// among its hits, as the model asks for them.
void BM_SearchScanFirstKeys5000Flows(benchmark::State& state)
{
    OpenGallery& g = big();
    auto texts = std::make_shared<SearchScan::Texts>();
    for (const FlowSummary& flow : g.library.summaries())
        texts->push_back({flow.folderName, g.index.entry(flow.folderName)});
    const std::vector<std::pair<QByteArray, QByteArray>> keys = {
        {"c", "co"}, {"z", "zq"}, {"f", "fl"}, {"c", "cr"}, {"\xec\xb9\xb4", "\xec\xb9\xb4\xed\x8e\x98"}};
    std::vector<double> firsts;
    std::vector<double> seconds;
    qint64 hits = 0;
    for (auto _ : state) {
        for (const auto& [one, two] : keys) {
            QElapsedTimer clock;
            clock.start();
            SearchScan first(one, texts, std::vector<SearchScan::Flow>(texts->size()));
            first.run();
            firsts.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            std::vector<SearchScan::Flow> narrowed(texts->size());
            for (size_t i = 0; i < narrowed.size(); ++i)
                narrowed[i] = {first.flows()[i].hits, true};
            clock.start();
            SearchScan second(two, texts, std::move(narrowed));
            second.run();
            seconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            hits += second.hits().size();
        }
    }
    const auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()); };
    state.counters["one_letter_ms"] = mean(firsts);
    state.counters["two_letters_ms"] = mean(seconds);
    state.counters["load1"] = bench::loadAverage();
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SearchScanFirstKeys5000Flows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// One flow published by the indexing pass while a search is shown: the window's model takes
// that flow's text and re-tests that flow only, so the cost does not grow with the library.
void BM_PublishOneFlowWhileSearching(benchmark::State& state)
{
    ensureApplication();
    OpenGallery small(static_cast<int>(state.range(0)), 20, 500);
    small.model.setSearchText(QStringLiteral("continue"));
    const std::vector<FlowSummary>& flows = small.library.summaries();
    size_t i = 0;
    for (auto _ : state) {
        small.index.update(flows[i].folderName);
        i = (i + 1) % flows.size();
    }
    QCoreApplication::processEvents();  // the one coalesced refresh
}
BENCHMARK(BM_PublishOneFlowWhileSearching)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
