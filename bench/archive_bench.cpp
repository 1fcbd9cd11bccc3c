/*
 * Measures exporting an application's stills to an archive and extracting them again, over one
 * library of noise stills that both benchmarks share. The library is written once, on first use,
 * into a temporary directory that lasts for the whole run. Each benchmark opens its own store on
 * that root. Throughput is reported as the library's byte count per iteration.
 */
#include "export/app_archive.h"
#include "noise_library.h"
#include "models/uuid_text.h"
#include "storage/flow_store.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zembra;

namespace {

// One application of 8 flows × 16 stills of 1 MiB of noise (PNG data does not compress):
// 128 MiB, the case the archive is built for.
struct StillsLibrary {
    QTemporaryDir dir;
    qint64 bytes = 0;

    StillsLibrary()
    {
        const FlowStore store(root());
        bytes = bench::writeNoiseApplication(store, QStringLiteral("shop/checkout"), 8, 7);
    }
    QString root() const { return dir.path() + QStringLiteral("/library"); }
};

StillsLibrary& library()
{
    // Built on the first call and kept until exit, so writing the library is never timed.
    static StillsLibrary shared;
    return shared;
}

void BM_ExportApplicationStills(benchmark::State& state)
{
    StillsLibrary& lib = library();
    const FlowStore store(lib.root());
    const LibraryIndex index = AppArchive::indexForExport(store);
    // Every iteration writes to the same path, so each export replaces the previous archive.
    const QString dest = lib.dir.path() + QStringLiteral("/shop.zembra.zip");
    for (auto _ : state)
        AppArchive::exportApp(QStringLiteral("Shop"), store, index, dest);
    state.SetBytesProcessed(state.iterations() * lib.bytes);
}
BENCHMARK(BM_ExportApplicationStills)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtractApplicationStills(benchmark::State& state)
{
    StillsLibrary& lib = library();
    const FlowStore store(lib.root());
    const QString archive = lib.dir.path() + QStringLiteral("/extract.zembra.zip");
    // The archive is made once, before the timed loop, and each iteration extracts that same file.
    AppArchive::exportApp(QStringLiteral("Shop"), store, AppArchive::indexForExport(store), archive);
    for (auto _ : state) {
        const AppArchive::Extracted extracted = AppArchive::extract(archive);
        // Cleanup runs with the clock paused, so only the extraction itself is counted.
        state.PauseTiming();
        extracted.cleanup();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * lib.bytes);
}
BENCHMARK(BM_ExtractApplicationStills)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
