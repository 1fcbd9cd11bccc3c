#include "session/capture_save.h"

#include "platform/file_error.h"
#include "platform/file_system.h"
#include "storage/folder_name.h"
#include "storage/slug.h"
#include "storage/stale_target_error.h"
#include "storage/store_journal.h"
#include "json/json_coding.h"

#include <QFileInfo>
#include <QSet>

#include <functional>
#include <optional>

namespace zembra::CaptureSave {
namespace {

const QString metaName = QStringLiteral("meta.json");

QString extensionOf(const QString& filename)
{
    const QString suffix = QFileInfo(filename).suffix();
    return suffix.isEmpty() ? QStringLiteral("png") : suffix;
}

QString numberedName(int number, const QString& ext)
{
    return QString::asprintf("%02d.", number) + ext;
}

QString absolute(const FlowStore& store, const QString& relative)
{
    return store.root() + QLatin1Char('/') + relative;
}

// The staged moves into `folderName`, under the names `nameFor` gives, and the screens they make.
std::vector<ScreenRef> planMoves(const QString& sessionID, const std::vector<StagedFile>& files, const QString& folderName,
                                 const std::function<QString(const QString& ext)>& nameFor, StoreJournal& plan)
{
    std::vector<ScreenRef> screens;
    for (const StagedFile& file : files) {
        ScreenRef screen;
        screen.filename = nameFor(extensionOf(file.filename));
        screen.capturedAt = file.capturedAt;
        screen.source = file.source;
        plan.stage.push_back({stagingFolder(sessionID) + QLatin1Char('/') + file.filename,
                              FlowStore::relativeFile(folderName, screen.filename)});
        screens.push_back(std::move(screen));
    }
    return screens;
}

// Rethrows the failure being handled; a file error is told by the flow the screens were going
// into, then, for a folder of the user's that couldn't be made (`makingFolder`), by its own text,
// which names the folder.
[[noreturn]] void rethrowByFlow(const QString& flow, bool makingFolder)
{
    try {
        throw;
    } catch (const FileError& e) {
        if (makingFolder)
            throw e.retold(QStringLiteral("Couldn’t move the screens into %1. %2.").arg(flow, e.text()));
        const QString reason = e.reason().isEmpty() ? QString() : QStringLiteral(": ") + e.reason();
        throw e.retold(QStringLiteral("Couldn’t move the screens into %1%2").arg(flow, reason));
    }
}

// Runs the plan: `makeFolders`, the moves, the commit mark and the record, then the index. The
// journal, the staged files and the record are the program's own, and a new flow's folders go
// again when the run is undone: a step that fails is told by the flow as its user knows it (a
// flow added to, with the folder that holds it), never by a file or folder the undo took away.
void run(const FlowStore& store, StoreJournal plan, const std::function<void()>& makeFolders, const FlowMeta& meta,
         const QString& folderName, bool newFlow)
{
    const QString flow = newFlow ? QStringLiteral("the new flow “%1”").arg(meta.name)
                                 : QStringLiteral("“%1” in “%2”").arg(meta.name, store.folderPath(folderName));
    // An index that can't be read refuses the save before anything moves: the change could
    // never be finished.
    store.loadIndexSnapshotForMutation();
    // Undoing a move puts back whatever is at its target: only names nothing holds.
    for (const StoreJournal::Move& m : plan.stage) {
        const QString to = absolute(store, m.to);
        if (FileSystem::exists(to))
            throw FileError(FileError::Kind::moveFailed, to, QStringLiteral("File exists"));
    }
    std::optional<JournalRun> journalRun;
    bool makingFolder = false;
    try {
        journalRun.emplace(store, std::move(plan));
        makingFolder = true;
        makeFolders();
        makingFolder = false;
        for (const StoreJournal::Move& m : journalRun->journal().stage)
            store.fileMover(absolute(store, m.from), absolute(store, m.to));
        journalRun->commit();
        store.recordWriter(journalRun->journal().records.front().after, store.filePath(folderName, metaName));
    } catch (...) {
        if (journalRun)
            journalRun->rollBack();
        rethrowByFlow(flow, makingFolder);
    }
    store.indexStandingChange(FlowStore::summary(meta, folderName));
    journalRun->finish();
}

}  // namespace

QString stagingFolder(const QString& sessionID)
{
    return QStringLiteral(".inprogress/") + sessionID;
}

QString newFlowFolder(const FlowStore& store, const NewFlow& flow)
{
    const QString parent = FlowStore::relativeParent(flow.application, flow.categoryL1);
    const QString parentPath = absolute(store, parent);
    QSet<QString> existing;
    if (FileSystem::exists(parentPath)) {
        const QStringList names = store.folderLister(parentPath);
        existing = QSet<QString>(names.begin(), names.end());
    }
    return parent + QLatin1Char('/') + Slug::uniqueFolderName(Slug::make(flow.name), existing);
}

void asNewFlow(const FlowStore& store, const QString& sessionID, const std::vector<StagedFile>& files,
               const NewFlow& flow, const QString& folderName)
{
    const QString parent = FolderName::parent(folderName);
    const QString application = parent.section(QLatin1Char('/'), 0, 0);
    const QString parentPath = absolute(store, parent);
    const QString flowPath = store.folderPath(folderName);

    FlowMeta meta;
    meta.id = flow.id;
    meta.application = flow.application;
    meta.name = flow.name;
    meta.categoryL1 = flow.categoryL1;
    meta.date = flow.date;
    meta.deviceName = flow.deviceName;
    meta.width = flow.width;
    meta.height = flow.height;

    StoreJournal plan;
    plan.operation = QStringLiteral("captureNewFlow");
    int k = 0;
    meta.screens = planMoves(sessionID, files, folderName, [&](const QString& ext) { return numberedName(++k, ext); }, plan);
    plan.records.push_back(
        {FlowStore::relativeFile(folderName, metaName), std::nullopt, FlowStore::encoder().encode(meta), folderName});
    // The folders the run makes go again when it is undone, and staging once it is empty.
    plan.folders.push_back(folderName);
    if (!FileSystem::exists(parentPath))
        plan.folders.push_back(parent);
    if (!FileSystem::exists(absolute(store, application)))
        plan.folders.push_back(application);
    plan.folders.push_back(stagingFolder(sessionID));

    run(store, std::move(plan), [&] {
        store.directoryCreator(parentPath, true);
        store.directoryCreator(flowPath, false);
    }, meta, folderName, true);
}

void appendTo(const FlowStore& store, const QString& sessionID, const std::vector<StagedFile>& files,
                 const QString& folderName, const QString& flowId, int width, int height)
{
    const QString flowPath = store.folderPath(folderName);
    // A change to the flow left pending is settled before its record is read, never after.
    store.settlePendingChanges(folderName);
    const auto changed = [] { return StaleTargetError(StaleTargetError::Kind::flowChanged, StaleTargetError::Action::added); };
    const QString metaPath = flowPath + QLatin1Char('/') + metaName;
    if (!flowId.isEmpty() && !FileSystem::exists(metaPath))
        throw changed();
    const QByteArray previous = FileSystem::readFile(metaPath);
    FlowMeta meta = decodeJson<FlowMeta>(previous);
    if (!flowId.isEmpty() && meta.id != flowId)
        throw changed();

    // After the highest numbered file of the folder or the record, whatever the flow's count.
    const QStringList names = store.folderLister(flowPath);
    QSet<QString> claimed(names.begin(), names.end());
    for (const ScreenRef& screen : meta.screens)
        claimed.insert(screen.filename);

    StoreJournal plan;
    plan.operation = QStringLiteral("captureAppend");
    const std::vector<ScreenRef> added = planMoves(sessionID, files, folderName, [&](const QString& ext) {
        const QString name = FlowStore::nextScreenFilename(claimed, ext);
        claimed.insert(name);
        return name;
    }, plan);
    meta.screens.insert(meta.screens.end(), added.begin(), added.end());
    if (width > 0) {
        meta.width = width;
        meta.height = height;
    }
    plan.records.push_back(
        {FlowStore::relativeFile(folderName, metaName), previous, FlowStore::encoder().encode(meta), folderName});
    plan.folders.push_back(stagingFolder(sessionID));

    run(store, std::move(plan), [] {}, meta, folderName, false);
}

std::vector<Settled> settle(const FlowStore& store, const QString& sessionID)
{
    const QString staging = stagingFolder(sessionID) + QLatin1Char('/');
    std::vector<Settled> settled;
    for (const StoreJournal& journal : JournalRun::recoverInside(store, stagingFolder(sessionID))) {
        Settled s;
        for (const StoreJournal::Record& r : journal.records) {
            if (r.indexFolder)
                s.folderName = *r.indexFolder;
        }
        for (const StoreJournal::Move& m : journal.stage) {
            if (m.from.startsWith(staging))
                s.filenames << m.from.mid(staging.size());
        }
        if (!s.folderName.isEmpty() && !s.filenames.isEmpty())
            settled.push_back(std::move(s));
    }
    return settled;
}

bool pending(const FlowStore& store, const QString& sessionID)
{
    return JournalRun::namesInside(store, stagingFolder(sessionID));
}

}  // namespace zembra::CaptureSave
