#include "../gallery_library.h"
#include "event_cpu.h"
#include "first_paint.h"
#include "app/application_shell.h"
#include "app/main_window.h"
#include "app/root_view.h"
#include "library/flow_library.h"
#include "ocr/recognition_threads.h"
#include "platform/http_session.h"
#include "update/updater_controller.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QStyleFactory>
#include <QThreadPool>

#include <benchmark/benchmark.h>

using namespace zembra;

namespace {

// From nothing to the first painted main window on a library of 5,000 flows (disk caches
// warm after the first iteration): the shell, the window with its library model (index read,
// pass started), the library section, and the first paint.
void BM_ColdStartToFirstPaint5000Flows(benchmark::State& state)
{
    static bench::GalleryLibrary lib(5000, 20, 500);
    UpdaterController updater(QUrl(), QStringLiteral(ZEMBRA_VERSION), HttpSession::shared());
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        ApplicationShell::Options options;
        options.followDesktopScheme = false;
        auto shell = std::make_unique<ApplicationShell>(*lib.settings, updater, options);
        bench::FirstPaint watch;
        MainWindow* window = shell->openMainWindow();
        window->installEventFilter(&watch);
        const QDeadlineTimer deadline(30'000);
        while (!watch.painted && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        state.counters["flows"] = static_cast<double>(window->root().library().summaries().size());
        shell.reset();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ColdStartToFirstPaint5000Flows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::EventCpuApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // No recognition may run while the process's statics are taken down.
    RecognitionThreads::indexing().waitForDone();
    RecognitionThreads::onDemand().waitForDone();
    return 0;
}
