#include "../phone_screen.h"
#include "editor/screen_editor.h"
#include "library/flow_library.h"
#include "platform/text_recognizer.h"
#include "redaction/image_patcher.h"
#include "storage/app_settings.h"
#include "storage/flow_store.h"
#include "views/redaction/library_editor.h"
#include "views/redaction/screen_editor_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zembra;

namespace {

class NoText : public TextRecognizer {
public:
    std::optional<std::vector<Line>> recognize(QImage) const override { return std::nullopt; }
};

// A library of one flow with one 1179 × 2556 still, open in the editor as a double click opens it.
struct SaveBench {
    QTemporaryDir dir;
    QSettings store{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    AppSettings settings{store};
    std::unique_ptr<FlowLibrary> library;
    FlowMeta meta;
    const QString folder = QStringLiteral("shop/checkout/pay");

    SaveBench()
    {
        const QString root = dir.filePath(QStringLiteral("library"));
        QDir().mkpath(root + QLatin1Char('/') + folder);
        settings.setRootFolderPath(root);
        bench::phoneScreen().save(root + QLatin1Char('/') + folder + QStringLiteral("/01.png"));
        meta.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        meta.name = QStringLiteral("Pay");
        meta.application = QStringLiteral("Shop");
        ScreenRef screen;
        screen.filename = QStringLiteral("01.png");
        meta.screens.push_back(screen);
        const FlowStore s(root);
        s.writeMeta(meta, folder);
        s.appendToIndex(FlowStore::summary(meta, folder));
        library = std::make_unique<FlowLibrary>(settings, std::make_shared<NoText>());
    }
};

// Ctrl+S on a still with 3 zones and 2 new clone patches, until "Saved" shows. The main thread
// is timed in every slice it runs: the save's own call and each event it handles meanwhile.
void BM_SaveStillFromLibrary(benchmark::State& state)
{
    SaveBench b;
    ScreenEditorWindow* window = openLibraryEditor(*b.library, b.settings, b.folder, b.meta, 0, nullptr);
    ScreenEditor& editor = window->editor();
    while (editor.loadState() != ScreenEditor::LoadState::loaded)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const QImage picture = editor.image();

    // One Ctrl+S on zones moved a little further each round: how long until "Saved" shows, and
    // the longest the main thread went without handling events meanwhile.
    int round = 0;
    const auto saveOnce = [&]() -> std::pair<double, double> {
        const double shift = 0.001 * (round++ % 50);
        std::vector<RedactShape> zones;
        for (int i = 0; i < 3; ++i)
            zones.push_back(RedactShape{QUuid::createUuid(), RedactShape::Kind::rect,
                                        NormRect{0.1 + shift, 0.1 + 0.25 * i, 0.5, 0.08}});
        std::vector<EditorPatch> patches;
        for (int i = 0; i < 2; ++i) {
            EditorPatch p;
            p.rect = NormRect{0.6, 0.3 + 0.2 * i, 0.3, 0.06};
            p.image = ImagePatcher::crop(picture, NormRect{0.6, 0.05, 0.3, 0.06});
            patches.push_back(p);
        }
        editor.setShapes(zones);
        editor.setPatches(patches);
        // The canvas paints the new zones before Ctrl+S, as it does while they are drawn: that
        // paint is the canvas's cost, not the save's.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);

        // A 1 ms tick measures how long the main thread goes without handling events.
        QElapsedTimer total;
        total.start();
        QElapsedTimer sinceTick;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        double block = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            block = std::max(block, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        tick.start();
        sinceTick.start();
        editor.save();
        block = std::max(block, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
        while (editor.working() || !editor.savedFlash())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        block = std::max(block, double(sinceTick.nsecsElapsed()) / 1e6);
        tick.stop();
        editor.dismissProblem();
        return {block, double(total.nsecsElapsed()) / 1e6};
    };
    // The first save also paints the strip's thumbnail and lays out texts for the first time.
    saveOnce();

    double worstBlock = 0;
    double totalSum = 0;
    for (auto _ : state) {
        const auto [block, ms] = saveOnce();
        state.SetIterationTime(ms / 1000.0);
        worstBlock = std::max(worstBlock, block);
        totalSum += ms;
    }
    // Includes the tick's own period of 1 ms.
    state.counters["main_thread_max_ms"] = worstBlock;
    state.counters["total_mean_ms"] = totalSum / double(std::max<int64_t>(1, state.iterations()));
    window->close();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_SaveStillFromLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
