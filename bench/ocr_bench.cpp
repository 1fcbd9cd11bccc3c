#include "library/flow_library.h"
#include "models/uuid_text.h"
#include "ocr/screen_ocr.h"
#include "storage/app_settings.h"
#include "storage/flow_store.h"
#include "bench_application.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace zembra;

namespace {

constexpr int kFlows = 4;
constexpr int kStillsPerFlow = 6;

// A phone screen at half its pixel size with a dozen lines of interface text.
QImage screenWithText(int flow, int still)
{
    QImage image(590, 1278, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    const QStringList texts{QStringLiteral("Create your account"), QStringLiteral("Email address"),
                            QStringLiteral("Password"), QStringLiteral("Forgot your password?"),
                            QStringLiteral("Continue with email"), QStringLiteral("Terms of service")};
    for (int line = 0; line < 12; ++line) {
        painter.drawText(QPoint(40, 90 + line * 95),
                         QStringLiteral("%1 %2.%3").arg(texts.at((line + still) % texts.size())).arg(flow).arg(line));
    }
    return image;
}

// A library of kFlows flows × kStillsPerFlow stills that no pass has seen yet.
struct TextLibrary {
    QTemporaryDir dir;
    QSettings store{dir.path() + QStringLiteral("/settings.conf"), QSettings::IniFormat};
    std::unique_ptr<AppSettings> settings;
    QStringList folders;
    QStringList stills;

    TextLibrary()
    {
        const FlowStore lib(dir.path() + QStringLiteral("/library"));
        for (int f = 0; f < kFlows; ++f) {
            FlowMeta meta;
            meta.id = newUuidText();
            meta.application = QStringLiteral("Shop");
            meta.name = QStringLiteral("Flow %1").arg(f);
            const QString folder = QStringLiteral("shop/uncategorized/flow-%1").arg(f);
            QDir().mkpath(lib.folderPath(folder));
            for (int s = 1; s <= kStillsPerFlow; ++s) {
                ScreenRef screen;
                screen.filename = QStringLiteral("%1.png").arg(s, 2, 10, QLatin1Char('0'));
                meta.screens.push_back(screen);
                const QString path = lib.filePath(folder, screen.filename);
                screenWithText(f, s).save(path, "PNG");
                stills << path;
            }
            lib.writeMeta(meta, folder);
            lib.appendToIndex(FlowStore::summary(meta, folder));
            folders << lib.folderPath(folder);
        }
        settings = std::make_unique<AppSettings>(store);
        settings->setRootFolderPath(lib.root());
    }

    // Every still needs recognising again.
    void forget() const
    {
        for (const QString& folder : folders)
            QFile::remove(folder + QStringLiteral("/ocr.json"));
    }
};

using bench::waitForPass;

// The rate one engine reaches on one thread: what each core can give the pass.
void BM_RecogniseStillsOneEngine(benchmark::State& state)
{
    bench::ensureApplication();
    const TextLibrary lib;
    const TextRecognizer& recognizer = systemTextRecognizer();
    benchmark::DoNotOptimize(ScreenOCR::recognize(lib.stills.front(), recognizer));  // the engine's start
    for (auto _ : state) {
        for (const QString& still : lib.stills)
            benchmark::DoNotOptimize(ScreenOCR::recognize(still, recognizer));
    }
    state.counters["stills_per_second"] =
        benchmark::Counter(double(state.iterations() * lib.stills.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecogniseStillsOneEngine)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

// The library's indexing pass over stills it has not seen, one engine per core.
void BM_IndexingPassRecognisesStills(benchmark::State& state)
{
    bench::ensureApplication();
    const TextLibrary lib;
    FlowLibrary library(*lib.settings);
    // The first pass also starts an engine on every recognition thread.
    if (!waitForPass(library)) {
        state.SkipWithError("first pass did not end");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        lib.forget();
        state.ResumeTiming();
        library.reload();
        if (!waitForPass(library)) {
            state.SkipWithError("pass did not end");
            return;
        }
    }
    qsizetype indexed = 0;
    for (const auto& [folder, texts] : library.ocrIndex())
        indexed += qsizetype(texts.size());
    if (indexed != lib.stills.size())
        state.SkipWithError("not every still was indexed");
    state.counters["cores"] = QThread::idealThreadCount();
    state.counters["stills_per_second"] =
        benchmark::Counter(double(state.iterations() * lib.stills.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IndexingPassRecognisesStills)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

}  // namespace
