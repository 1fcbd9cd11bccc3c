#include "bench_application.h"
#include "gallery/gallery_selection.h"
#include "library/library_feed.h"
#include "models/uuid_text.h"
#include "platform/file_system.h"
#include "storage/flow_store.h"
#include "storage/bake_leftovers.h"
#include "storage/store_journal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <stdexcept>

using namespace zembra;

namespace {

// A library on the temporary folder's disk with one flow of `screens` small stills.
struct ReorderLibrary {
    QTemporaryDir dir;
    FlowStore store{dir.path() + QStringLiteral("/library")};
    QString folder = QStringLiteral("app/cat/flow");

    explicit ReorderLibrary(int screens)
    {
        FlowMeta meta;
        meta.id = newUuidText();
        meta.application = QStringLiteral("App");
        meta.categoryL1 = QStringLiteral("Cat");
        meta.name = QStringLiteral("Flow");
        QDir().mkpath(store.folderPath(folder));
        for (int i = 1; i <= screens; ++i) {
            ScreenRef s;
            s.filename = QStringLiteral("%1.png").arg(i, 3, 10, QLatin1Char('0'));
            QFile f(store.filePath(folder, s.filename));
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(2048, char(i)));
            meta.screens.push_back(s);
        }
        store.writeMeta(meta, folder);
        store.appendToIndex(FlowStore::summary(meta, folder));
    }

    std::vector<QString> reversed() const
    {
        std::vector<QString> names;
        for (const ScreenRef& s : store.readMeta(folder).screens)
            names.push_back(s.filename);
        std::reverse(names.begin(), names.end());
        return names;
    }
};

// Reordering every screen of a 300-screen flow: one record write, then a renumbering that
// renames all of them, each journaled and synced.
void BM_Reorder300(benchmark::State& state)
{
    ReorderLibrary lib(300);
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<QString> order = lib.reversed();
        state.ResumeTiming();
        lib.store.reorderScreens(lib.folder, order);
    }
}
BENCHMARK(BM_Reorder300)->Unit(benchmark::kMillisecond);

// Two other windows follow a change: each selection of every screen moves along the renames.
struct Followers {
    std::vector<std::unique_ptr<GallerySelection>> selections;
    LibraryFeed* feed;

    Followers(const ReorderLibrary& lib)
    {
        bench::ensureApplication();
        feed = &LibraryFeed::of(lib.store.root());
        for (int window = 0; window < 2; ++window) {
            auto selection = std::make_unique<GallerySelection>();
            QObject::connect(feed, &LibraryFeed::changed, selection.get(),
                             [s = selection.get(), root = lib.store.root()](const LibraryChange& change) {
                                 s->follow(change.screens, root);
                             });
            selections.push_back(std::move(selection));
        }
    }
    void selectAll(const ReorderLibrary& lib)
    {
        QSet<ScreenID> ids;
        for (const ScreenRef& s : lib.store.readMeta(lib.folder).screens)
            ids.insert(ScreenID{lib.folder, s.filename});
        for (auto& selection : selections)
            selection->setIds(ids);
    }
};

// The same reorder as the user makes it from a window: every screen checked against what was
// seen, and the change published to two other windows whose selections follow it.
void BM_Reorder300Followed(benchmark::State& state)
{
    ReorderLibrary lib(300);
    Followers followers(lib);
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<QString> order = lib.reversed();
        SeenTarget seen;
        for (const QString& name : order)
            seen.screens.emplace(name, *FileIdentity::of(lib.store.filePath(lib.folder, name)));
        followers.selectAll(lib);
        state.ResumeTiming();
        LibraryChange change;
        change.screens = lib.store.reorderScreens(lib.folder, order, seen);
        change.flows.push_back(lib.folder);
        followers.feed->publish(change);
    }
}
BENCHMARK(BM_Reorder300Followed)->Unit(benchmark::kMillisecond);

// The journal's share of that reorder: writing the same plans (both operations' records and
// every move), marking them committed and removing them.
void BM_Reorder300JournalOnly(benchmark::State& state)
{
    ReorderLibrary lib(300);
    const FlowStore::RecordFile record = *lib.store.readRecordFile(lib.folder);
    StoreJournal reorder;
    reorder.committed = true;
    reorder.records.push_back({FlowStore::relativeFile(lib.folder, QStringLiteral("meta.json")), record.data, record.data, lib.folder});
    StoreJournal renumber = reorder;
    renumber.committed = false;
    for (const ScreenRef& s : record.meta.screens) {
        renumber.stage.push_back({FlowStore::relativeFile(lib.folder, s.filename), FlowStore::relativeFile(lib.folder, ".renumber/" + s.filename)});
        renumber.install.push_back({renumber.stage.back().to, renumber.stage.back().from});
    }
    for (auto _ : state) {
        {
            JournalRun run(lib.store, reorder);
            run.finish();
        }
        JournalRun run(lib.store, renumber);
        run.commit();
        run.finish();
    }
}
BENCHMARK(BM_Reorder300JournalOnly)->Unit(benchmark::kMillisecond);

// Re-filing a flow of 20 screens under another application and back.
void BM_FlowMove(benchmark::State& state)
{
    ReorderLibrary lib(20);
    FlowMeta meta = lib.store.readMeta(lib.folder);
    QString folder = lib.folder;
    bool other = false;
    for (auto _ : state) {
        other = !other;
        meta.application = other ? QStringLiteral("Other") : QStringLiteral("App");
        folder = lib.store.updateFlow(meta, folder);
    }
}
BENCHMARK(BM_FlowMove)->Unit(benchmark::kMillisecond);

// The same move published to two other windows.
void BM_FlowMoveFollowed(benchmark::State& state)
{
    ReorderLibrary lib(20);
    Followers followers(lib);
    followers.selectAll(lib);
    FlowMeta meta = lib.store.readMeta(lib.folder);
    QString folder = lib.folder;
    bool other = false;
    for (auto _ : state) {
        other = !other;
        meta.application = other ? QStringLiteral("Other") : QStringLiteral("App");
        const QString moved = lib.store.updateFlow(meta, folder);
        LibraryChange change;
        change.folderMoves.emplace_back(folder, moved);
        followers.feed->publish(change);
        for (auto& selection : followers.selections)
            selection->followFolder(folder, moved);
        folder = moved;
    }
}
BENCHMARK(BM_FlowMoveFollowed)->Unit(benchmark::kMillisecond);

// The journal's share of that move.
void BM_FlowMoveJournalOnly(benchmark::State& state)
{
    ReorderLibrary lib(20);
    const FlowStore::RecordFile record = *lib.store.readRecordFile(lib.folder);
    StoreJournal plan;
    plan.stage.push_back({lib.folder, QStringLiteral("other/cat/flow"), true});
    plan.records.push_back({QStringLiteral("other/cat/flow/meta.json"), record.data, record.data, QStringLiteral("other/cat/flow"), lib.folder});
    plan.prune.push_back(lib.folder);
    for (auto _ : state) {
        JournalRun run(lib.store, plan);
        run.commit();
        run.finish();
    }
}
BENCHMARK(BM_FlowMoveJournalOnly)->Unit(benchmark::kMillisecond);

// A still's save as the editor runs it on a phone screenshot: the staging, on a background
// thread, writes the baked screen (2 MB) and a new patch image; putting it in place, on the
// main thread, is the journaled step with the record.
struct StillSave {
    ReorderLibrary lib{4};
    QByteArray picture = QByteArray(2 << 20, 'b');
    QByteArray patchImage = QByteArray(64 << 10, 'p');
    std::vector<RedactPatch> patches;

    FlowStore::StagedStill stage()
    {
        patches = {RedactPatch{QUuid::createUuid(), "002.patch-" + newUuidText() + ".png", NormRect{0, 0, 0.2, 0.2}}};
        FlowStore::StagedStill staged = lib.store.stageCapture(lib.folder, QStringLiteral("002.png"));
        lib.store.stageStillFiles(staged, {{patches.front().file, patchImage}}, picture);
        return staged;
    }
    void put(const FlowStore::StagedStill& staged)
    {
        const std::vector<RedactShape> zones{RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 1, 0.1}}};
        if (lib.store.saveStillEdits(lib.folder, QStringLiteral("002.png"), zones, RedactStyle{}, patches, staged)
            != FlowStore::StillSaved::saved)
            throw std::runtime_error("not saved");
    }
};

void BM_StillSaveStaging(benchmark::State& state)
{
    StillSave save;
    for (auto _ : state) {
        const FlowStore::StagedStill staged = save.stage();
        state.PauseTiming();
        save.put(staged);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StillSaveStaging)->Unit(benchmark::kMillisecond);

void BM_StillSavePutInPlace(benchmark::State& state)
{
    StillSave save;
    for (auto _ : state) {
        state.PauseTiming();
        const FlowStore::StagedStill staged = save.stage();
        state.ResumeTiming();
        save.put(staged);
    }
}
BENCHMARK(BM_StillSavePutInPlace)->Unit(benchmark::kMillisecond);

// Opening a library that has no journal.
void BM_OpenWithoutJournal(benchmark::State& state)
{
    ReorderLibrary lib(1);
    for (auto _ : state)
        JournalRun::open(lib.store);
}
BENCHMARK(BM_OpenWithoutJournal)->Unit(benchmark::kMicrosecond);

// Looking for clip bakes of earlier builds in 500 flows of 10 screens that have none: what
// the model does once, in the background, when it opens a library.
void BM_SetAsideOldBakes500(benchmark::State& state)
{
    QTemporaryDir dir;
    const FlowStore store(dir.path() + QStringLiteral("/library"));
    std::vector<QString> folders;
    for (int f = 0; f < 500; ++f) {
        const QString folder = QStringLiteral("app/cat/flow-%1").arg(f);
        QDir().mkpath(store.folderPath(folder));
        for (int i = 1; i <= 10; ++i) {
            QFile file(store.filePath(folder, QStringLiteral("%1.png").arg(i, 2, 10, QLatin1Char('0'))));
            file.open(QIODevice::WriteOnly);
        }
        QFile meta(store.filePath(folder, QStringLiteral("meta.json")));
        meta.open(QIODevice::WriteOnly);
        folders.push_back(folder);
    }
    for (auto _ : state) {
        if (BakeLeftovers::setAside(store, folders) != 0)
            throw std::logic_error("nothing should have been set aside");
    }
}
BENCHMARK(BM_SetAsideOldBakes500)->Unit(benchmark::kMillisecond);

}  // namespace
