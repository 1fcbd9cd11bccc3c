#include "library/flow_library.h"
#include "models/uuid_text.h"
#include "ocr/screen_ocr.h"
#include "storage/app_settings.h"
#include "storage/flow_store.h"
#include "bench_application.h"
#include "load_average.h"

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

#include <cerrno>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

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

// A line of a process's status in megabytes ("VmHWM", "VmRSS"); -1 once it is gone.
double statusMegabytes(const char* field, const QString& process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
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

// The first pass over the library by a new library model, from a reset peak resident set; its
// seconds, or nothing once the benchmark is told why.
std::optional<double> timedFirstPass(const FullSizeLibrary& lib, benchmark::State& state)
{
    if (!resetPeakRss()) {
        state.SkipWithError("the peak resident set can't be reset");
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    FlowLibrary library(*lib.settings);
    if (!waitForPass(library)) {
        state.SkipWithError("first pass did not end");
        return std::nullopt;
    }
    return double(clock.nsecsElapsed()) / 1e9;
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
        state.ResumeTiming();
        const std::optional<double> pass = timedFirstPass(lib, state);
        if (!pass)
            return;
        const double seconds = *pass;
        state.counters["rss_before_MB"] = before;
        state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
        state.counters["stills_per_second"] = double(lib.stills.size()) / seconds;
        state.counters["cores"] = QThread::idealThreadCount();
    }
}
BENCHMARK(BM_FirstPassPeakRss)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

struct ProcessRun {
    double seconds = -1;
    double peakRssMB = 0;  // of all the processes running at once
    int failed = 0;
};

// The stills through one `tesseract` process per lane at a time, each started as soon as one
// ends, read the way the pass reads them: the same languages, automatic page segmentation,
// 144 dpi, one thread per process (OpenMP would otherwise fork every process onto every core),
// at the pass's lowered priority.
ProcessRun parallelTesseract(const QString& tesseract, const QStringList& stills, int lanes, const QString& outDir)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "OMP_THREAD_LIMIT=", 17) != 0)
            env.emplace_back(*e);
    env.emplace_back("OMP_THREAD_LIMIT=1");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    ProcessRun run;
    QElapsedTimer clock;
    clock.start();
    qsizetype next = 0;
    std::vector<pid_t> running;
    while (next < stills.size() || !running.empty()) {
        while (next < stills.size() && qsizetype(running.size()) < lanes) {
            std::vector<std::string> args{tesseract.toStdString(), stills.at(next).toStdString(),
                                          (outDir + QStringLiteral("/%1").arg(next)).toStdString(),
                                          "-l", "eng+fra+kor", "--psm", "3", "--dpi", "144"};
            ++next;
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            pid_t pid = 0;
            if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
                ++run.failed;
                continue;
            }
            // As low as the pass's workers run, so a loaded machine weighs both alike.
            errno = 0;
            const int nice = getpriority(PRIO_PROCESS, 0);
            if (errno == 0)
                setpriority(PRIO_PROCESS, static_cast<id_t>(pid), std::min(nice + 10, 19));
            running.push_back(pid);
        }
        double rss = 0;
        for (const pid_t pid : running)
            rss += std::max(0.0, statusMegabytes("VmRSS:", QString::number(pid)));
        run.peakRssMB = std::max(run.peakRssMB, rss);
        for (auto it = running.begin(); it != running.end();) {
            int status = 0;
            if (waitpid(*it, &status, WNOHANG) == *it) {
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    ++run.failed;
                it = running.erase(it);
            } else {
                ++it;
            }
        }
        QThread::msleep(10);
    }
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    return run;
}

// The first pass over 40 full-size stills against one `tesseract` process per core on the same
// stills, in one run on the same cores (pin it: `taskset -c 0,1` gives both two): rates, their
// ratio, and the peak resident set of each side (the pass: the whole process's).
void BM_PassAgainstParallelTesseract(benchmark::State& state)
{
    const QString tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (tesseract.isEmpty()) {
        state.SkipWithError("tesseract is not installed");
        return;
    }
    bench::ensureApplication();  // the stills' text needs fonts
    const int lanes = QThread::idealThreadCount();
    for (auto _ : state) {
        const FullSizeLibrary lib;
        const std::optional<double> pass = timedFirstPass(lib, state);
        if (!pass)
            return;
        const double ours = *pass;
        state.counters["pass_stills_per_second"] = double(lib.stills.size()) / ours;
        state.counters["pass_peak_rss_MB"] = statusMegabytes("VmHWM:");

        const QTemporaryDir out;
        const ProcessRun theirs = parallelTesseract(tesseract, lib.stills, lanes, out.path());
        if (theirs.failed > 0) {
            state.SkipWithError("a tesseract process failed");
            return;
        }
        state.counters["tesseract_stills_per_second"] = double(lib.stills.size()) / theirs.seconds;
        state.counters["tesseract_peak_rss_MB"] = theirs.peakRssMB;
        state.counters["speedup"] = theirs.seconds / ours;
        state.counters["processes"] = lanes;
        state.counters["load_1m"] = bench::loadAverage();
    }
}
BENCHMARK(BM_PassAgainstParallelTesseract)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
