/*
 * Times FlowLibrary on generated libraries: reloading a 5,000-flow index, a pass over a library
 * whose screens are all indexed, and exporting and importing one application archive.
 * IndexedLibrary writes flows whose sidecars carry the screen files' own times, or only an index
 * when files are not wanted. StillsApplication writes noise stills into a source library beside an
 * empty target. Every library gets a recognizer that returns one fixed line and counts its calls,
 * and most benchmarks end by waiting for the library's pass before the temporary folders go away.
 */
#include "library/flow_library.h"
#include "models/uuid_text.h"
#include "ocr/ocr_sidecar.h"
#include "storage/app_settings.h"
#include "storage/file_times.h"
#include "storage/flow_store.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include "noise_library.h"

#include "bench_application.h"

#include <benchmark/benchmark.h>

#include <atomic>

using namespace zembra;
using bench::ensureApplication;

namespace {

class CountingRecognizer : public TextRecognizer {
public:
    // Always returns the same single line, so the only trace a recognition leaves is the call
    // count.
    std::optional<std::vector<Line>> recognize(QImage) const override
    {
        ++calls;
        return std::vector<Line>{{QStringLiteral("Continue"), 0.9f, NormRect{0.1, 0.8, 0.8, 0.05}}};
    }
    // Mutable so the const recognize can count; atomic so increments from more than one thread do
    // not race.
    mutable std::atomic<int> calls{0};
};

// A library of `flows` flows of `screens` stills each, with an ocr.json per flow that is up
// to date (stamped with the files' times), as after a first pass.
struct IndexedLibrary {
    // Owns the settings file and the library, both removed with this object.
    QTemporaryDir dir;
    QSettings store{dir.path() + QStringLiteral("/settings.conf"), QSettings::IniFormat};
    std::unique_ptr<AppSettings> settings;

    // With withFiles false, only the index is written: there are no flow folders, records, screen
    // files or sidecars, just summaries.
    IndexedLibrary(int flows, int screens, bool withFiles)
    {
        const FlowStore lib(root());
        QByteArray png;
        {
            // One 4×4 white PNG is encoded once and written as every screen.
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::white);
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        LibraryIndex index;
        for (int f = 0; f < flows; ++f) {
            const QString app = QStringLiteral("App %1").arg(f % 40);
            const QString category = QStringLiteral("Category %1").arg(f % 25);
            const QString folder = QStringLiteral("app-%1/category-%2/flow-%3").arg(f % 40).arg(f % 25).arg(f);
            FlowMeta meta;
            meta.id = newUuidText();
            meta.application = app;
            meta.name = QStringLiteral("Flow %1").arg(f);
            meta.categoryL1 = category;
            // Dates grow with the flow number, and capture dates with flow plus screen, e.g. flow
            // 3, screen 2 is 7e8 + 5.
            meta.date = Date{7e8 + f};
            meta.width = 1179;
            meta.height = 2556;
            OCRSidecar sidecar{OCRSidecar::currentVersion, {}};
            if (withFiles)
                QDir().mkpath(lib.root() + QLatin1Char('/') + folder);
            for (int s = 1; s <= screens; ++s) {
                ScreenRef screen;
                screen.filename = QStringLiteral("%1.png").arg(s, 2, 10, QLatin1Char('0'));
                screen.capturedAt = Date{7e8 + f + s};
                meta.screens.push_back(screen);
                if (!withFiles)
                    continue;
                const QString path = lib.filePath(folder, screen.filename);
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(png);
                // Closed before its time is read, so no buffered write can change the time after
                // it has been stamped.
                file.close();
                const std::vector<TextLine> lines{
                    TextLine{QStringLiteral("Create your account"), NormRect{0.1, 0.1, 0.8, 0.05}, std::nullopt},
                    TextLine{QStringLiteral("Email address"), NormRect{0.1, 0.3, 0.8, 0.04}, std::nullopt},
                    TextLine{QStringLiteral("Continue"), NormRect{0.1, 0.8, 0.8, 0.05}, std::nullopt}};
                // The stamp is the file's own modification time, which is what makes the sidecar
                // count as up to date for that screen.
                sidecar.screens[screen.filename] = OCRSidecar::Entry{
                    QStringLiteral("create your account email address continue"),
                    FileTimes::modificationSeconds(path), lines};
            }
            if (withFiles) {
                lib.writeMeta(meta, folder);
                lib.recordWriter(FlowStore::encoder().encode(sidecar), lib.ocrPath(folder));
            }
            index.flows.push_back(FlowStore::summary(meta, folder));
            FlowStore::mergeCategory(index, category);
        }
        // Creates the root explicitly because, without files, no flow folder creates it before the
        // index is written.
        QDir().mkpath(root());
        lib.indexWriter(FlowStore::encoder().encode(index), lib.indexPath());
        settings = std::make_unique<AppSettings>(store);
        settings->setRootFolderPath(root());
    }
    QString root() const { return dir.path() + QStringLiteral("/library"); }
};

using bench::waitForPass;

void BM_Reload5000(benchmark::State& state)
{
    bench::ensureApplication();
    // No files, so a reload reads only the index.
    IndexedLibrary lib(5000, 20, false);
    auto recognizer = std::make_shared<CountingRecognizer>();
    FlowLibrary library(*lib.settings, recognizer);
    for (auto _ : state) {
        library.reload();
        benchmark::DoNotOptimize(library.applications());
    }
    state.counters["flows"] = static_cast<double>(library.summaries().size());
    // Lets any pass started by the library end before the library and its folder are destroyed.
    waitForPass(library);
}
BENCHMARK(BM_Reload5000)->Unit(benchmark::kMillisecond);

// A pass over a library whose every screen is already indexed: it recognises and writes
// nothing, and publishes nothing new.
void BM_NoChangePass5000Flows100000Screens(benchmark::State& state)
{
    bench::ensureApplication();
    IndexedLibrary lib(5000, 20, true);
    auto recognizer = std::make_shared<CountingRecognizer>();
    FlowLibrary library(*lib.settings, recognizer);
    // The first pass runs outside the timing loop, so each timed iteration is a reload plus a pass
    // that should find everything already indexed.
    if (!waitForPass(library)) {
        state.SkipWithError("first pass did not end");
        return;
    }
    for (auto _ : state) {
        library.reload();
        if (!waitForPass(library)) {
            state.SkipWithError("pass did not end");
            return;
        }
    }
    // The count includes any calls made during the untimed first pass, so a value of zero shows
    // that no pass recognised anything.
    state.counters["recognitions"] = recognizer->calls.load();
    state.counters["indexedFlows"] = static_cast<double>(library.ocrIndex().size());
}
// Fixed at three iterations, because each one is a full pass over 100,000 screens.
BENCHMARK(BM_NoChangePass5000Flows100000Screens)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Exporting one application of 8 flows × 16 stills of 1 MiB of noise (PNG data does not
// compress) from the library, then importing it into another library over its own copy.
struct StillsApplication {
    QTemporaryDir dir;
    // Source and target libraries keep separate settings files in the same temporary folder.
    QSettings sourceStore{dir.path() + QStringLiteral("/source.conf"), QSettings::IniFormat};
    QSettings targetStore{dir.path() + QStringLiteral("/target.conf"), QSettings::IniFormat};
    std::unique_ptr<AppSettings> source;
    std::unique_ptr<AppSettings> target;
    qint64 bytes = 0;

    StillsApplication()
    {
        source = std::make_unique<AppSettings>(sourceStore);
        source->setRootFolderPath(dir.path() + QStringLiteral("/source"));
        target = std::make_unique<AppSettings>(targetStore);
        target->setRootFolderPath(dir.path() + QStringLiteral("/target"));
        // Only the target is created here; writeNoiseApplication creates the source folders it
        // writes into.
        QDir().mkpath(target->rootFolderPath());
        const FlowStore store(source->rootFolderPath());
        // 8 flows × 16 × 1 MiB gives 134,217,728 bytes with seed 11.
        bytes = bench::writeNoiseApplication(store, QStringLiteral("shop/uncategorized"), 8, 11);
    }
    // Every export writes to this same path.
    QString archive() const { return dir.path() + QStringLiteral("/Shop.zembra.zip"); }
};

void BM_ExportApplicationFromLibrary(benchmark::State& state)
{
    bench::ensureApplication();
    StillsApplication app;
    const auto recognizer = std::make_shared<CountingRecognizer>();
    FlowLibrary library(*app.source, recognizer);
    for (auto _ : state)
        library.exportApplication(QStringLiteral("Shop"), app.archive());
    // The rate counts only screen bytes, not records or archive overhead.
    state.SetBytesProcessed(state.iterations() * app.bytes);
    waitForPass(library);
}
BENCHMARK(BM_ExportApplicationFromLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

// Unpacking, counting conflicts and adopting every flow (each replacing the copy of the
// previous round), as the import command does.
void BM_ImportApplicationIntoLibrary(benchmark::State& state)
{
    bench::ensureApplication();
    StillsApplication app;
    const auto recognizer = std::make_shared<CountingRecognizer>();
    {
        // Scoped, so the source library is destroyed after its export and pass, before the target
        // library opens; the archive stays on disk.
        FlowLibrary source(*app.source, recognizer);
        source.exportApplication(QStringLiteral("Shop"), app.archive());
        waitForPass(source);
    }
    FlowLibrary library(*app.target, recognizer);
    for (auto _ : state) {
        // From the second round on, every flow in the archive matches a copy left by the previous
        // round, so replace is taken for each one.
        FlowLibrary::Inspection inspection = library.inspectArchive(app.archive());
        const auto result = library.importArchive(inspection.extracted, FlowLibrary::ImportConflictResolution::replace);
        // Eight is the number of flows that StillsApplication writes.
        if (result.imported != 8) {
            state.SkipWithError("import failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * app.bytes);
    waitForPass(library);
}
BENCHMARK(BM_ImportApplicationIntoLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
