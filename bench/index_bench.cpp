/*
 * Times two operations on a 5,000-flow library index: decoding its encoded JSON, and appending one
 * flow summary to an index file on disk. makeIndex builds the same shape of index for both
 * benchmarks.
 */
#include "models/uuid_text.h"
#include "storage/flow_store.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zembra;

namespace {

LibraryIndex makeIndex(int flows)
{
    LibraryIndex index;
    for (int i = 0; i < flows; ++i) {
        // Flows cycle through 40 apps and 25 categories, e.g. flow 1003 is "App 3", "Category 3".
        const QString app = QStringLiteral("App %1").arg(i % 40);
        const QString category = QStringLiteral("Category %1").arg(i % 25);
        index.flows.push_back(FlowSummary{newUuidText(), app, QStringLiteral("Flow %1").arg(i),
                                          QStringLiteral("app-%1/category-%2/flow-%3").arg(i % 40).arg(i % 25).arg(i),
                                          category, Date{7e8 + i * 0.123}, 12});
        FlowStore::mergeCategory(index, category);
    }
    return index;
}

void BM_DecodeIndex5000(benchmark::State& state)
{
    const QByteArray data = FlowStore::encoder().encode(makeIndex(5000));
    // Encoding happens once outside the loop, so only decoding is timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeJson<LibraryIndex>(data));
}
BENCHMARK(BM_DecodeIndex5000)->Unit(benchmark::kMillisecond);

void BM_AppendToIndex5000(benchmark::State& state)
{
    QTemporaryDir dir;
    const FlowStore store(dir.path());
    const LibraryIndex index = makeIndex(5000);
    FlowSummary summary = index.flows[2500];
    store.indexWriter(FlowStore::encoder().encode(index), store.indexPath());
    for (auto _ : state) {
        // Each append carries a summary for the same existing flow whose screen count differs from
        // the previous append.
        summary.screenCount += 1;
        store.appendToIndex(summary);
    }
}
BENCHMARK(BM_AppendToIndex5000)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main(), which runs the registered benchmarks.
BENCHMARK_MAIN();
