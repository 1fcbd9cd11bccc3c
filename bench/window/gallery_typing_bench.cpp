#include "../bench_application.h"
#include "main_thread_watch.h"
#include "picture_library.h"
#include "gallery/gallery_model.h"
#include "gallery/gallery_search_index.h"
#include "gallery/search_query.h"
#include "library/flow_library.h"
#include "library/library_feed.h"
#include "models/uuid_text.h"
#include "platform/text_recognizer.h"
#include "shell/new_flow_entry_context.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/gallery_main.h"
#include "views/gallery/gallery_view.h"
#include "views/gallery/selection_bar.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>

using namespace zembra;

namespace {

class NoRecognizer : public TextRecognizer {
public:
    std::optional<std::vector<Line>> recognize(QImage) const override { return std::nullopt; }
};

// The library section as the window shows it (toolbar with the search field, sidebar, bands)
// over a library whose indexing pass has ended, at the size of a small laptop screen.
struct OpenView {
    FlowLibrary library;
    GallerySearchIndex index;
    GalleryModel* model = nullptr;
    std::unique_ptr<GalleryView> view;

    explicit OpenView(AppSettings& settings)
        : library(settings, std::make_shared<NoRecognizer>()), index(library)
    {
        bench::waitForPass(library);
        model = new GalleryModel(library, settings, index);
        GalleryActions actions;
        actions.confirm = [](const QString&, const QString&) { return true; };
        actions.report = [](const QString& message, const QString& why) {
            qWarning("%s %s", qPrintable(message), qPrintable(why));
        };
        view = std::make_unique<GalleryView>(model, std::move(actions), GalleryParts{}, NewFlowEntryContext{});
        view->resize(1366, 768);
        view->show();
        bench::MainThreadWatch settle;
        settle.spin(1500);
    }
    GalleryMain& main() const { return *static_cast<GalleryMain*>(view->content()); }
};

// One keystroke delivered to a field, as the keyboard would.
void key(QWidget* field, int code, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, code, mods, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, code, mods, text);
    QApplication::sendEvent(field, &release);
}

void type(QWidget* field, QChar c)
{
    key(field, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A, QString(c));
}

// Keys come this often: a quick typist.
constexpr int keyIntervalMs = 90;

void reportKeys(benchmark::State& state, const std::vector<double>& cpu, const std::vector<double>& wall)
{
    double sum = 0;
    for (const double c : cpu)
        sum += c;
    state.counters["keys"] = static_cast<double>(cpu.size());
    state.counters["cpu_mean_ms"] = cpu.empty() ? 0 : sum / static_cast<double>(cpu.size());
    state.counters["cpu_p95_ms"] = bench::percentile(cpu, 0.95);
    state.counters["cpu_max_ms"] = bench::percentile(cpu, 1.0);
    state.counters["longest_pass_ms"] = bench::percentile(wall, 1.0);
    state.counters["load1"] = bench::loadAverage();
}

// Words typed letter by letter into the search field, the field cleared between words. Each
// key's main-thread CPU counts everything it sets off on that thread until the next key:
// the search, the list and the bands brought up to date, and their paint. For each key that
// changes the query, also the wall time from the key until its results are in the list.
void BM_SearchKeystrokeInWindow5000Flows(benchmark::State& state)
{
    OpenView open(*bench::pictures().lib.settings);
    QLineEdit* field = open.view->searchField();
    field->setFocus();
    std::vector<double> cpu;
    std::vector<double> wall;
    std::vector<double> applied;
    QElapsedTimer sinceKey;
    QString awaited;
    double appliedAt = -1;
    // Connected after the list, so it runs once the list has taken the results.
    QObject::connect(open.model, &GalleryModel::resultsChanged, [&] {
        if (appliedAt < 0 && open.model->query() == awaited)
            appliedAt = static_cast<double>(sinceKey.nsecsElapsed()) / 1e6;
    });
    qint64 hits = 0;
    int late = 0;
    for (auto _ : state) {
        for (const QString& word : {QStringLiteral("continue"), QStringLiteral("créer"), QStringLiteral("카페 결제"),
                                    QStringLiteral("zqxj"), QStringLiteral("flow 12")}) {
            for (qsizetype n = 0; n <= word.size(); ++n) {
                const QString shown = open.model->query();
                awaited = SearchQuery::make(n < word.size() ? word.left(n + 1) : QString());
                appliedAt = -1;
                bench::MainThreadWatch watch;
                sinceKey.start();
                const double before = bench::threadCpuMs();
                if (n < word.size())
                    type(field, word.at(n));
                else
                    key(field, Qt::Key_A, QString(), Qt::ControlModifier), key(field, Qt::Key_Backspace);
                const double sent = bench::threadCpuMs() - before;
                watch.spin(keyIntervalMs);
                cpu.push_back(watch.cpu + sent);
                wall.push_back(watch.longestWall);
                hits += open.model->searchHits().size();
                if (awaited != shown) {
                    if (appliedAt < 0)
                        ++late;  // not in the list before the next key
                    else
                        applied.push_back(appliedAt);
                }
            }
        }
    }
    if (!field->text().isEmpty())
        state.SkipWithError("the search field was not cleared");
    reportKeys(state, cpu, wall);
    state.counters["applied_mean_ms"] =
        applied.empty() ? 0 : std::accumulate(applied.begin(), applied.end(), 0.0) / static_cast<double>(applied.size());
    state.counters["applied_p95_ms"] = bench::percentile(applied, 0.95);
    state.counters["applied_max_ms"] = bench::percentile(applied, 1.0);
    state.counters["applied_late"] = late;
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SearchKeystrokeInWindow5000Flows)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

// A flow's name typed and taken back in its band's field, letter by letter, then left: each
// key's main-thread CPU until the next key, and the name on disk once the field is left.
void BM_RenameKeystrokeInWindow5000Flows(benchmark::State& state)
{
    OpenView open(*bench::pictures().lib.settings);
    const GalleryMain::Item& item = open.main().items().at(1);
    FlowBand* band = open.main().liveBand(item.flow.folderName);
    if (!band) {
        state.SkipWithError("no band on show");
        return;
    }
    QLineEdit* field = band->nameField();
    const QString original = field->text();
    std::vector<double> cpu;
    std::vector<double> wall;
    for (auto _ : state) {
        field->setFocus();
        field->end(false);
        const QString suffix = QStringLiteral(" checkout");
        for (const QChar c : suffix) {
            bench::MainThreadWatch watch;
            const double before = bench::threadCpuMs();
            type(field, c);
            const double sent = bench::threadCpuMs() - before;
            watch.spin(keyIntervalMs);
            cpu.push_back(watch.cpu + sent);
            wall.push_back(watch.longestWall);
        }
        for (qsizetype i = 0; i < suffix.size(); ++i) {
            bench::MainThreadWatch watch;
            const double before = bench::threadCpuMs();
            key(field, Qt::Key_Backspace);
            const double sent = bench::threadCpuMs() - before;
            watch.spin(keyIntervalMs);
            cpu.push_back(watch.cpu + sent);
            wall.push_back(watch.longestWall);
        }
        field->clearFocus();
        bench::MainThreadWatch settle;
        settle.spin(1500);
    }
    const std::optional<FlowMeta> meta = open.library.meta(item.flow.folderName);
    if (!meta || meta->name != original)
        state.SkipWithError("the name on disk is not the one typed");
    reportKeys(state, cpu, wall);
}
BENCHMARK(BM_RenameKeystrokeInWindow5000Flows)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

// The sidebar opens a flow far down the list and the list glides there: the time of every
// frame of the glide (the pass that moved the list, and its paint), and how many frames
// showed a band still waiting for its record.
void BM_SidebarGlide5000Flows(benchmark::State& state)
{
    OpenView open(*bench::pictures().lib.settings);
    GalleryMain& main = open.main();
    std::vector<QString> folders;
    for (const GalleryMain::Item& item : main.items()) {
        if (!item.heading)
            folders.push_back(item.flow.folderName);
    }
    std::vector<double> frames;
    std::vector<double> frameCpu;
    int skeletonFrames = 0;
    QRandomGenerator pick(3);
    QScrollBar* bar = main.verticalScrollBar();
    for (auto _ : state) {
        const QString target = folders.at(pick.bounded(static_cast<quint32>(folders.size())));
        open.model->openFlow(target);
        int last = bar->value();
        const QDeadlineTimer deadline(3000);
        while ((main.isGliding() || frames.empty()) && !deadline.hasExpired()) {
            QElapsedTimer clock;
            clock.start();
            const double cpu = bench::threadCpuMs();
            QApplication::processEvents();
            if (bar->value() == last) {
                QThread::usleep(300);
                continue;
            }
            last = bar->value();
            main.viewport()->repaint();
            frames.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            frameCpu.push_back(bench::threadCpuMs() - cpu);
            for (FlowBand* band : main.bands()) {
                if (band->isVisibleTo(main.viewport()) && band->geometry().intersects(main.viewport()->rect()) &&
                    band->placeholderCount() > 0) {
                    ++skeletonFrames;
                    break;
                }
            }
        }
        bench::MainThreadWatch settle;
        settle.spin(300);
    }
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["p50_ms"] = bench::percentile(frames, 0.5);
    state.counters["p95_ms"] = bench::percentile(frames, 0.95);
    state.counters["max_ms"] = bench::percentile(frames, 1.0);
    state.counters["cpu_p95_ms"] = bench::percentile(frameCpu, 0.95);
    state.counters["cpu_max_ms"] = bench::percentile(frameCpu, 1.0);
    state.counters["skeleton_frames"] = skeletonFrames;
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_SidebarGlide5000Flows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// One flow holding a 128 MB clip; with `target`, a small clip after it and a second flow
// with a small clip of its own to move it into.
struct ClipLibrary {
    QTemporaryDir dir;
    QSettings store{dir.path() + QStringLiteral("/settings.conf"), QSettings::IniFormat};
    std::unique_ptr<AppSettings> settings;
    QString folder = QStringLiteral("shop/uncategorized/long-clip");
    QString target = QStringLiteral("shop/uncategorized/target");

    explicit ClipLibrary(bool withTarget = false)
    {
        const QString root = dir.path() + QStringLiteral("/library");
        const FlowStore lib(root);
        const auto flow = [&](const QString& name, const QString& at, const QStringList& clips) {
            FlowMeta meta;
            meta.id = newUuidText();
            meta.application = QStringLiteral("Shop");
            meta.name = name;
            for (const QString& file : clips) {
                ScreenRef clip;
                clip.filename = file;
                meta.screens.push_back(clip);
            }
            QDir().mkpath(root + QLatin1Char('/') + at);
            lib.writeMeta(meta, at);
            return FlowStore::summary(meta, at);
        };
        const auto smallClip = [&](const QString& at, const QString& file) {
            QFile small(root + QLatin1Char('/') + at + QLatin1Char('/') + file);
            small.open(QIODevice::WriteOnly);
            small.write("clip");
        };
        LibraryIndex index;
        index.flows.push_back(flow(QStringLiteral("Long clip"), folder,
                                   withTarget ? QStringList{"01.mov", "02.mov"} : QStringList{"01.mov"}));
        QFile file(root + QLatin1Char('/') + folder + QStringLiteral("/01.mov"));
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        QRandomGenerator gen(9);
        gen.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        for (int i = 0; i < 128; ++i)
            file.write(block);
        file.close();
        if (withTarget) {
            smallClip(folder, QStringLiteral("02.mov"));
            index.flows.push_back(flow(QStringLiteral("Target"), target, {QStringLiteral("01.mov")}));
            smallClip(target, QStringLiteral("01.mov"));
        }
        lib.indexWriter(FlowStore::encoder().encode(index), lib.indexPath());
        settings = std::make_unique<AppSettings>(store);
        settings->setRootFolderPath(root);
        settings->setSelectedApp(QStringLiteral("Shop"));
    }
};

// The selection bar duplicates a 128 MB clip: the longest the main thread goes without
// handling events, from the click until the copy is selected.
void BM_DuplicateClip128MB(benchmark::State& state)
{
    ClipLibrary lib;
    OpenView open(*lib.settings);
    GallerySelection& selection = open.model->selection();
    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        selection.setIds({ScreenID{lib.folder, QStringLiteral("01.mov")}});
        bench::MainThreadWatch watch;
        watch.spin(10);
        QElapsedTimer clock;
        clock.start();
        open.view->selectionBar()->duplicateButton()->click();
        const double clicked = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        watch.spin(60'000, [&] {
            return selection.ids().size() == 1 && selection.ids().begin()->filename == QStringLiteral("02.mov");
        });
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        longest = std::max({longest, clicked, watch.longestWall});
        longestCpu = std::max(longestCpu, watch.longestCpu);
        if (open.library.summaries().front().screenCount != 2)
            state.SkipWithError("the copy is not in the library");
        open.library.deleteScreens(lib.folder, {QStringLiteral("02.mov")});
        open.library.reload();
        selection.setIds({});
        watch.spin(200);
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_DuplicateClip128MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The selection bar moves a 128 MB clip into another flow: the longest the main thread goes
// without handling events, from the menu choice until both flows show the move.
void BM_MoveClip128MB(benchmark::State& state)
{
    ClipLibrary lib(true);
    OpenView open(*lib.settings);
    GallerySelection& selection = open.model->selection();
    SelectionBar& bar = *open.view->selectionBar();
    const auto countOf = [&](const QString& folder) {
        for (const FlowSummary& flow : open.library.summaries()) {
            if (flow.folderName == folder)
                return flow.screenCount;
        }
        return qint64(-1);
    };
    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        selection.setIds({ScreenID{lib.folder, QStringLiteral("01.mov")}});
        bar.fillMoveMenu();
        QAction* into = nullptr;
        for (QAction* action : bar.moveMenu()->actions()) {
            if (action->text().endsWith(QStringLiteral("/Target")))
                into = action;
        }
        if (!into) {
            state.SkipWithError("no menu entry for the target flow");
            break;
        }
        bench::MainThreadWatch watch;
        watch.spin(10);
        QElapsedTimer clock;
        clock.start();
        into->trigger();
        const double chosen = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        watch.spin(60'000, [&] { return !bar.isBusy() && countOf(lib.target) == 2; });
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        longest = std::max({longest, chosen, watch.longestWall});
        longestCpu = std::max(longestCpu, watch.longestCpu);
        if (countOf(lib.folder) != 1 || countOf(lib.target) != 2)
            state.SkipWithError("the clip did not move");
        // Back where it was, for the next run.
        open.library.moveScreens(lib.target, {QStringLiteral("02.mov")}, lib.folder, 0);
        open.library.reload();
        watch.spin(200);
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_MoveClip128MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Two windows on the 5,000-flow library; one duplicates a still. The other window's main-thread
// time to follow it: its part of the feed's delivery (from the word of the change until every
// model and view of that window has heard it), and the longest event pass until it shows the
// flow's new count and for half a second after (lists, bands and paint brought up to date).
void BM_OtherWindowFollowsADuplicate5000Flows(benchmark::State& state)
{
    AppSettings& settings = *bench::pictures().lib.settings;
    OpenView here(settings);
    OpenView there(settings);
    const QString folder = QStringLiteral("shop/category-0/flow-0");
    // The library leaves its clips' files out; the renumbering after a duplicate moves them.
    for (const char* clip : {"10.mov", "20.mov"}) {
        QFile file(here.library.imageURL(folder, QString::fromLatin1(clip)));
        file.open(QIODevice::WriteOnly);
        file.write("clip");
    }
    const auto countThere = [&] {
        for (const FlowSummary& flow : there.library.summaries()) {
            if (flow.folderName == folder)
                return flow.screenCount;
        }
        return qint64(-1);
    };
    bool measuring = false;
    double toldAt = -1;
    std::vector<double> follow;
    QObject::connect(&here.library, &FlowLibrary::changedHere, [&] {
        if (measuring)
            toldAt = bench::threadCpuMs();
    });
    // Connected after both windows' models: it runs once they have all heard the change.
    QObject::connect(&LibraryFeed::of(settings.rootFolderPath()), &LibraryFeed::changed, [&] {
        if (toldAt >= 0)
            follow.push_back(bench::threadCpuMs() - toldAt);
        toldAt = -1;
    });
    double longestCpu = 0;
    double longestWall = 0;
    for (auto _ : state) {
        const qint64 before = countThere();
        bench::MainThreadWatch watch;
        watch.spin(10);
        measuring = true;
        const auto work = here.library.duplicateScreensInBackground(folder, {QStringLiteral("01.png")});
        watch.spin(60'000, [&] { return countThere() == before + 1; });
        measuring = false;
        if (countThere() != before + 1) {
            state.SkipWithError("the other window never showed the copy");
            break;
        }
        watch.spin(500);
        longestCpu = std::max(longestCpu, watch.longestCpu);
        longestWall = std::max(longestWall, watch.longestWall);
        // The copy goes again, for the next run.
        here.library.deleteScreens(folder, {QStringLiteral("02.png")});
        bench::MainThreadWatch settle;
        settle.spin(500);
    }
    state.counters["follow_cpu_mean_ms"] =
        follow.empty() ? 0 : std::accumulate(follow.begin(), follow.end(), 0.0) / static_cast<double>(follow.size());
    state.counters["follow_cpu_max_ms"] = bench::percentile(follow, 1.0);
    state.counters["longest_cpu_ms"] = longestCpu;
    state.counters["longest_block_ms"] = longestWall;
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_OtherWindowFollowsADuplicate5000Flows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
