#include "library/flow_library.h"
#include "models/uuid_text.h"
#include "ocr/screen_ocr.h"
#include "storage/app_settings.h"
#include "storage/flow_store.h"
#include "bench_application.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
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

// A phone screen of `size` with `lines` lines of interface text down it, `pixels` high each.
QImage textScreen(int flow, int still, QSize size, int pixels, int lines, QPoint first, int step)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    const QStringList texts{QStringLiteral("Create your account"), QStringLiteral("Email address"),
                            QStringLiteral("Password"), QStringLiteral("Forgot your password?"),
                            QStringLiteral("Continue with email"), QStringLiteral("Terms of service")};
    for (int line = 0; line < lines; ++line)
        painter.drawText(first + QPoint(0, line * step),
                         QStringLiteral("%1 %2.%3").arg(texts.at((line + still) % texts.size())).arg(flow).arg(line));
    return image;
}

// A phone screen at half its pixel size with a dozen lines of interface text.
QImage screenWithText(int flow, int still)
{
    return textScreen(flow, still, QSize(590, 1278), 26, 12, QPoint(40, 90), 95);
}

// A library of `flows` flows × `stillsPerFlow` stills, each drawn by `draw`, that no pass has
// seen yet.
struct TextLibrary {
    QTemporaryDir dir;
    QSettings store{dir.path() + QStringLiteral("/settings.conf"), QSettings::IniFormat};
    std::unique_ptr<AppSettings> settings;
    QStringList folders;
    QStringList stills;

    explicit TextLibrary(int flows = kFlows, int stillsPerFlow = kStillsPerFlow,
                         QImage (*draw)(int, int) = screenWithText)
    {
        const FlowStore lib(dir.path() + QStringLiteral("/library"));
        for (int f = 0; f < flows; ++f) {
            FlowMeta meta;
            meta.id = newUuidText();
            meta.application = QStringLiteral("Shop");
            meta.name = QStringLiteral("Flow %1").arg(f);
            const QString folder = QStringLiteral("shop/uncategorized/flow-%1").arg(f);
            QDir().mkpath(lib.folderPath(folder));
            for (int s = 1; s <= stillsPerFlow; ++s) {
                ScreenRef screen;
                screen.filename = QStringLiteral("%1.png").arg(s, 2, 10, QLatin1Char('0'));
                meta.screens.push_back(screen);
                const QString path = lib.filePath(folder, screen.filename);
                draw(f, s).save(path, "PNG");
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

// A phone screen at its full pixel size, lines of interface text down all of it under a bar.
QImage fullScreenWithText(int flow, int still)
{
    QImage image = textScreen(flow, still, QSize(1179, 2556), 44, 24, QPoint(60, 140), 100);
    QPainter(&image).fillRect(QRect(0, 0, 1179, 100), QColor(40, 110, 220));
    return image;
}

// 40 full-size stills in 5 flows that no pass has seen yet.
struct FullSizeLibrary : TextLibrary {
    FullSizeLibrary() : TextLibrary(5, 8, fullScreenWithText) {}
};

// A line of /proc/self/status in megabytes ("VmHWM", "VmRSS").
double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

// Starts the peak of the resident set afresh (Linux 4.0 and later).
bool resetPeakRss()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The first pass over a library of 40 full-size stills, engines started by it: the peak
// resident set of the whole process while it runs, and its rate. Run it alone (each engine
// stays with its thread) and on all the cores the pass is sized for.
void BM_FirstPassPeakRss(benchmark::State& state)
{
    bench::ensureApplication();
    for (auto _ : state) {
        state.PauseTiming();
        const FullSizeLibrary lib;
        const double before = statusMegabytes("VmRSS:");
        if (!resetPeakRss()) {
            state.SkipWithError("the peak resident set can't be reset");
            return;
        }
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        FlowLibrary library(*lib.settings);
        if (!waitForPass(library)) {
            state.SkipWithError("first pass did not end");
            return;
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.counters["rss_before_MB"] = before;
        state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
        state.counters["stills_per_second"] = double(lib.stills.size()) / seconds;
        state.counters["cores"] = QThread::idealThreadCount();
    }
}
BENCHMARK(BM_FirstPassPeakRss)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The same 40 stills through one `tesseract` process per core at a time (English, French and
// Korean, as the pass reads them): the rate the pass must not fall behind.
void BM_ParallelTesseractProcesses(benchmark::State& state)
{
    const QString tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (tesseract.isEmpty()) {
        state.SkipWithError("tesseract is not installed");
        return;
    }
    bench::ensureApplication();  // the stills' text needs fonts
    const FullSizeLibrary lib;
    const int lanes = QThread::idealThreadCount();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qsizetype next = 0;
        std::vector<std::unique_ptr<QProcess>> running;
        while (next < lib.stills.size() || !running.empty()) {
            while (next < lib.stills.size() && qsizetype(running.size()) < lanes) {
                auto process = std::make_unique<QProcess>();
                process->start(tesseract, {lib.stills.at(next++), QStringLiteral("stdout"), QStringLiteral("-l"),
                                           QStringLiteral("eng+fra+kor")});
                running.push_back(std::move(process));
            }
            running.front()->waitForFinished(600000);
            running.erase(running.begin());
        }
        state.counters["stills_per_second"] = double(lib.stills.size()) / (double(clock.nsecsElapsed()) / 1e9);
        state.counters["processes"] = lanes;
    }
}
BENCHMARK(BM_ParallelTesseractProcesses)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
