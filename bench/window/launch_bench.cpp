#include "../gallery_library.h"
#include "launch_home.h"
#include "main_thread_watch.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <csignal>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>

using namespace zembra;

namespace {

// Shared libraries a running process has mapped.
int mappedLibraries(pid_t pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> names;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            names.insert(line.mid(slash));
    }
    return static_cast<int>(names.size());
}

struct Launch {
    double toMainMs = -1;
    double toPaintMs = -1;
    int libraries = -1;
};

// Starts the program, waits for its first painted window, then ends it.
Launch launchOnce(const bench::LaunchHome& home)
{
    const QString mark = home.dir.filePath(QStringLiteral("first-paint"));
    QFile::remove(mark);
    Launch launch;
    const qint64 started = bench::monotonicNs();
    pid_t pid = home.spawn(mark);
    if (pid == 0)
        return launch;
    QByteArray line;
    const qint64 deadline = started + 60'000'000'000LL;
    while (bench::monotonicNs() < deadline) {
        QFile file(mark);
        if (file.open(QIODevice::ReadOnly))
            line = file.readAll();
        if (line.endsWith('\n'))
            break;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = 0;
            break;
        }
        QThread::usleep(500);
    }
    if (pid > 0) {
        launch.libraries = mappedLibraries(pid);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    const QList<QByteArray> times = line.trimmed().split(' ');
    if (times.size() == 2) {
        launch.toMainMs = static_cast<double>(times[0].toLongLong() - started) / 1e6;
        launch.toPaintMs = static_cast<double>(times[1].toLongLong() - started) / 1e6;
    }
    return launch;
}

// The real program, launched as a user starts it, on a library of 5,000 flows: from the start
// of the process to its library window's first paint (disk caches warm: one untimed launch
// first). Its own folders are the benchmark's; the platform is the benchmark's (offscreen
// unless QT_QPA_PLATFORM says otherwise, e.g. xcb under xvfb-run).
void BM_LaunchToFirstPaint5000Flows(benchmark::State& state)
{
    static bench::GalleryLibrary lib(5000, 20, 500);
    const bench::LaunchHome home(lib);
    if (launchOnce(home).toPaintMs < 0) {
        state.SkipWithError("the program did not paint its window");
        return;
    }
    std::vector<double> paint;
    std::vector<double> toMain;
    int libraries = 0;
    for (auto _ : state) {
        const Launch launch = launchOnce(home);
        if (launch.toPaintMs < 0) {
            state.SkipWithError("the program did not paint its window");
            return;
        }
        state.SetIterationTime(launch.toPaintMs / 1e3);
        paint.push_back(launch.toPaintMs);
        toMain.push_back(launch.toMainMs);
        libraries = launch.libraries;
    }
    state.counters["median_ms"] = bench::percentile(paint, 0.5);
    state.counters["min_ms"] = bench::percentile(paint, 0);
    state.counters["max_ms"] = bench::percentile(paint, 1);
    state.counters["to_main_median_ms"] = bench::percentile(toMain, 0.5);
    state.counters["libraries"] = libraries;
    state.counters["load_1m"] = bench::loadAverage();
}
BENCHMARK(BM_LaunchToFirstPaint5000Flows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
