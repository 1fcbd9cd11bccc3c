#include "ocr/ocr_sidecar.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "storage/file_name_parts.h"
#include "storage/flow_store.h"
#include "storage/original_files.h"
#include "json/json_coding.h"
#include "json/json_error.h"
#include "storage/change_will_finish_error.h"
#include "storage/screen_order_error.h"
#include "storage/store_cancelled_error.h"
#include "storage/store_journal.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace zembra {
namespace {

const QString metaName = QStringLiteral("meta.json");

QString screenExtension(const QString& filename)
{
    return FileNameParts::split(filename).second.value_or(QStringLiteral("png"));
}


// "-12", "+3", "007": an optional sign, then decimal digits only.
std::optional<qint64> parseInteger(QStringView text)
{
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        if (text.size() == 1)
            return std::nullopt;
        for (const QChar c : text.mid(1)) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
    } else {
        for (const QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Every name a screen operation will act on, resolved before anything on disk changes, so
// that an unsafe name in the record stops the operation while nothing has happened yet.
void checkScreenNames(const FlowStore& store, const QString& folderName, const ScreenRef& screen)
{
    store.filePath(folderName, screen.filename);
    store.filePath(folderName, FlowStore::originalFilename(screen.filename));
    if (screen.patches) {
        for (const auto& patch : *screen.patches)
            store.filePath(folderName, patch.file);
    }
}

// The files a deletion takes away, removed only once the record no longer lists them.
std::vector<QString> filesOf(const FlowStore& store, const QString& folderName, const ScreenRef& screen)
{
    std::vector<QString> files{store.filePath(folderName, screen.filename),
                               store.filePath(folderName, FlowStore::originalFilename(screen.filename))};
    if (screen.patches) {
        for (const auto& patch : *screen.patches)
            files.push_back(store.filePath(folderName, patch.file));
    }
    return files;
}

// False when some file could not be removed.
bool removeQuietly(const std::vector<QString>& paths)
{
    bool all = true;
    for (const QString& path : paths) {
        try {
            if (FileSystem::exists(path))
                FileSystem::removeItem(path);
        } catch (const AppError&) {
            all = false;
        }
    }
    return all;
}

QString relativeTo(const FlowStore& store, const QString& path)
{
    return path.mid(store.root().size() + 1);
}

// Writes the record and its index entry, then removes the files of the screens it no longer
// lists. The record goes first, so a failed write leaves every file where it was; once it is
// written, the files go even when the index upsert fails. The journal finishes the whole
// deletion when the run is cut short.
void commitDeletion(const FlowStore& store, const FlowStore::RecordFile& record, const FlowMeta& meta,
                    const QString& folderName, const std::vector<QString>& doomed)
{
    StoreJournal plan;
    plan.operation = QStringLiteral("deleteScreens");
    plan.committed = true;
    const QByteArray after = FlowStore::encoder().encode(meta);
    plan.records.push_back({FlowStore::relativeFile(folderName, metaName), record.data, after, folderName});
    for (const QString& path : doomed)
        plan.removals.push_back(relativeTo(store, path));
    JournalRun run(store, std::move(plan));
    try {
        store.recordWriter(after, store.filePath(folderName, metaName));
    } catch (...) {
        // A write can fail after its rename (syncing the folder): undone by what is on disk.
        run.rollBack();
        throw;
    }
    try {
        store.appendToIndex(FlowStore::summary(meta, folderName));
    } catch (...) {
        // The record no longer lists them: the deletion stands.
        removeQuietly(doomed);
        throw ChangeWillFinishError(NestedError::current());
    }
    // A file that stays is left to the journal, which the next run or open finishes: the
    // deletion stands, and is told so.
    if (!removeQuietly(doomed)) {
        throw ChangeWillFinishError(NestedError::of(FileError(FileError::Kind::removeFailed, store.folderPath(folderName),
                                                              QStringLiteral("A deleted screen’s file couldn’t be removed"))));
    }
    run.finish();
}

// The renumbering that ends an operation whose change stands. One that fails and was put
// back leaves the screens their names until the next, and the change is still told as made;
// one whose own change stands (ChangeWillFinishError) is told as such.
ThumbEdits renumberAfter(const FlowStore& store, const QString& folderName)
{
    try {
        return store.renumberScreens(folderName);
    } catch (const ChangeWillFinishError&) {
        throw;
    } catch (const std::exception&) {
        return {};
    }
}

// Screen files moved or copied into place under provisional names: planned first, so that
// the journal holds every step before any is taken.
class ProvisionalFiles {
public:
    explicit ProvisionalFiles(const FlowStore& store) : store_(store) {}

    void move(const QString& from, const QString& to) { moves_.push_back({relativeTo(store_, from), relativeTo(store_, to)}); }
    void copy(const QString& from, const QString& to) { copies_.push_back({relativeTo(store_, from), relativeTo(store_, to)}); }

    StoreJournal plan(const QString& operation) const
    {
        StoreJournal j;
        j.operation = operation;
        j.stage = moves_;
        j.copies = copies_;
        return j;
    }

    // Takes the planned steps in order, each only while the operation is wanted.
    static void run(const FlowStore& store, const StoreJournal& j)
    {
        const QString root = store.root() + QLatin1Char('/');
        const auto goOn = [&] {
            if (store.cancelled && store.cancelled())
                throw StoreCancelledError();
        };
        for (const auto& m : j.stage) {
            goOn();
            store.fileMover(root + m.from, root + m.to);
        }
        for (const auto& c : j.copies) {
            goOn();
            store.fileCopier(root + c.from, root + c.to);
        }
        goOn();
    }

private:
    const FlowStore& store_;
    std::vector<StoreJournal::Move> moves_;
    std::vector<StoreJournal::Move> copies_;
};

// The names a new screen file of the flow must not take: what the folder holds, and what its
// record lists even when that file is gone, since the record still identifies a screen by it.
QSet<QString> claimedNames(const FlowStore& store, const QString& folder, const FlowMeta& record)
{
    const QStringList names = store.folderLister(folder);
    QSet<QString> claimed(names.begin(), names.end());
    for (const ScreenRef& screen : record.screens)
        claimed.insert(screen.filename);
    return claimed;
}

// The screen under a provisional name in `toFolder`: its file, its original and its patch
// images each handed to `carry` (a move or a copy). A companion file that exists but can't be
// carried fails the screen: left behind, an original would be taken for the original of
// whichever screen later gets its name.
ScreenRef carryScreenFiles(const FlowStore& store, const ScreenRef& screen, const QString& fromFolder,
                           const QString& toFolder, QSet<QString>& claimed,
                           const std::function<void(const QString& from, const QString& to)>& carry)
{
    const QString name = FlowStore::nextScreenFilename(claimed, screenExtension(screen.filename));
    claimed.insert(name);

    ScreenRef carried = screen;
    carried.filename = name;
    carry(store.filePath(fromFolder, screen.filename), store.filePath(toFolder, name));

    // Only its own: a file another screen left under the original's name stays, for the
    // renumbering to remove once nothing lists a screen of that name.
    if (const std::optional<QString> original = OriginalFiles::ownOriginal(store, fromFolder, screen))
        carry(*original, store.filePath(toFolder, FlowStore::originalFilename(name)));

    if (carried.patches) {
        for (RedactPatch& patch : *carried.patches) {
            const QString image = store.filePath(fromFolder, patch.file);
            patch.file = FlowStore::newPatchFilename(name);
            if (FileSystem::exists(image))
                carry(image, store.filePath(toFolder, patch.file));
        }
    }
    carried.figmaThreads.reset();
    return carried;
}

// The screen moved into another flow.
ScreenRef relocateScreenFile(const FlowStore& store, const ScreenRef& screen, const QString& fromFolder,
                             const QString& toFolder, QSet<QString>& claimed, ProvisionalFiles& files)
{
    ScreenRef moved = carryScreenFiles(store, screen, fromFolder, toFolder, claimed,
                                       [&](const QString& from, const QString& to) { files.move(from, to); });
    // The pins arrive unpublished: their comments belong to the source flow's Figma file.
    if (moved.comments) {
        for (ScreenComment& pin : *moved.comments) {
            pin.postedId.reset();
            pin.postedSignature.reset();
        }
    }
    return moved;
}

// Hands the recognised text of moved screens (`from` name → `to` name) to the target flow's
// ocr.json; re-recognising them would lose their translations. Only a cache: a failure here
// leaves the indexing pass to recognise them again.
void carryText(const FlowStore& store, const QString& fromFolder, const QString& toFolder,
               const std::vector<std::pair<QString, QString>>& names)
{
    try {
        const OCRSidecar source = decodeJson<OCRSidecar>(FileSystem::readFile(store.ocrPath(fromFolder)));
        if (source.version != OCRSidecar::currentVersion)
            return;
        const QString path = store.ocrPath(toFolder);
        OCRSidecar target;
        target.version = OCRSidecar::currentVersion;
        // A sidecar that can't be read is left for the indexing pass to rebuild.
        if (FileSystem::exists(path))
            target = decodeJson<OCRSidecar>(FileSystem::readFile(path));
        bool carried = false;
        for (const auto& [from, to] : names) {
            if (const auto it = source.screens.find(from); it != source.screens.end()) {
                target.screens[to] = it->second;
                carried = true;
            }
        }
        if (carried)
            store.recordWriter(FlowStore::encoder().encode(target), path);
    } catch (...) {
    }
}

// A copy of the screen in its own flow. With its own original, the copy can be reverted on its own.
ScreenRef copyScreenFile(const FlowStore& store, const ScreenRef& screen, const QString& folderName,
                         QSet<QString>& claimed, ProvisionalFiles& files)
{
    ScreenRef copy = carryScreenFiles(store, screen, folderName, folderName, claimed,
                                      [&](const QString& from, const QString& to) { files.copy(from, to); });
    copy.comments.reset();
    return copy;
}

}  // namespace

FlowStore::FileCopier FlowStore::defaultFileCopier()
{
    return [](const QString& from, const QString& to) { FileSystem::copyFile(from, to); };
}

FlowStore::FolderLister FlowStore::defaultFolderLister()
{
    return [](const QString& folder) { return FileSystem::entryNames(folder); };
}

QString FlowStore::nextScreenFilename(const QSet<QString>& existing, const QString& ext)
{
    std::optional<qint64> largest;
    for (const QString& name : existing) {
        if (!name.endsWith(QLatin1String(".png")) && !name.endsWith(QLatin1String(".mov")))
            continue;
        const QStringView rest = QStringView(name).chopped(4);
        if (rest.isEmpty())
            continue;
        if (const auto number = parseInteger(rest); number && (!largest || *number > *largest))
            largest = number;
    }
    const auto nameFor = [&](qint64 n) { return QString::asprintf("%02lld", static_cast<long long>(n)) + QLatin1Char('.') + ext; };
    // Names the count misses (an upper-case "05.MOV", a stray "05.orig.png") are stepped over,
    // so a provisional name never lands on an existing file.
    const auto taken = [&](const QString& name) {
        return existing.contains(name) || existing.contains(originalFilename(name));
    };
    qint64 n = largest.value_or(0);
    if (n == std::numeric_limits<qint64>::max())
        n = 0;
    QString name = nameFor(n + 1);
    while (taken(name) && n + 1 < std::numeric_limits<qint64>::max())
        name = nameFor(++n + 1);
    return name;
}

ThumbEdits FlowStore::deleteScreen(const QString& folderName, const QString& filename) const
{
    const RecordLock held = lockRecord(folderName);
    JournalRun::recover(*this, {folderName});
    std::optional<RecordFile> record = readRecordFile(folderName);
    if (!record)
        return {};
    FlowMeta meta = record->meta;
    filePath(folderName, filename);

    // Only what the record lists is a screen: any other name ("meta.json", ".thumbs") stays.
    std::vector<QString> doomed;
    std::vector<ScreenRef> leaving;
    for (const ScreenRef& screen : meta.screens) {
        if (screen.filename != filename)
            continue;
        // The first screen of that name brings its original and patch images.
        if (leaving.empty())
            doomed = filesOf(*this, folderName, screen);
        leaving.push_back(screen);
    }
    if (leaving.empty())
        return {};
    queuePendingDeletes(leaving, meta);
    std::erase_if(meta.screens, [&](const ScreenRef& s) { return s.filename == filename; });

    commitDeletion(*this, *record, meta, folderName, doomed);
    ThumbEdits edits = renumberAfter(*this, folderName);
    edits.removals.push_back(doomed.front());
    return edits;
}

ThumbEdits FlowStore::deleteScreens(const QString& folderName, const std::vector<QString>& filenames,
                                    const SeenTarget& seen) const
{
    const RecordLock held = lockRecord(folderName);
    JournalRun::recover(*this, {folderName});
    std::optional<RecordFile> record = readRecordFile(folderName);
    seen.require(*this, folderName, record ? &record->meta : nullptr, StaleTargetError::Action::deleted);
    FlowMeta meta = record->meta;

    const std::set<QString> selection(filenames.begin(), filenames.end());
    std::vector<QString> doomed;
    std::vector<QString> removals;
    std::vector<ScreenRef> leaving;
    for (const ScreenRef& screen : meta.screens) {
        if (!selection.contains(screen.filename))
            continue;
        const std::vector<QString> files = filesOf(*this, folderName, screen);
        doomed.insert(doomed.end(), files.begin(), files.end());
        removals.push_back(files.front());
        leaving.push_back(screen);
    }
    if (leaving.empty())
        return {};
    queuePendingDeletes(leaving, meta);
    std::erase_if(meta.screens, [&](const ScreenRef& s) { return selection.contains(s.filename); });

    commitDeletion(*this, *record, meta, folderName, doomed);
    ThumbEdits edits = renumberAfter(*this, folderName);
    edits.removals.insert(edits.removals.end(), removals.begin(), removals.end());
    return edits;
}

ThumbEdits FlowStore::reorderScreens(const QString& folderName, const std::vector<QString>& orderedFilenames,
                                     const SeenTarget& seen) const
{
    const RecordLock held = lockRecord(folderName);
    JournalRun::recover(*this, {folderName});
    std::optional<RecordFile> record = readRecordFile(folderName);
    seen.require(*this, folderName, record ? &record->meta : nullptr, StaleTargetError::Action::reordered);
    FlowMeta meta = record->meta;

    // Positions of each name, so that a record listing a name twice keeps both screens.
    std::map<QString, std::vector<std::size_t>> positions;
    for (std::size_t i = meta.screens.size(); i-- > 0;)
        positions[meta.screens[i].filename].push_back(i);

    std::vector<ScreenRef> reordered;
    reordered.reserve(meta.screens.size());
    for (const QString& name : orderedFilenames) {
        const auto it = positions.find(name);
        if (it == positions.end())
            throw ScreenOrderError(ScreenOrderError::Kind::unknownScreen, name);
        if (it->second.empty())
            throw ScreenOrderError(ScreenOrderError::Kind::repeatedScreen, name);
        reordered.push_back(meta.screens[it->second.back()]);
        it->second.pop_back();
    }
    if (reordered.size() != meta.screens.size()) {
        for (const ScreenRef& screen : meta.screens) {
            if (!positions[screen.filename].empty())
                throw ScreenOrderError(ScreenOrderError::Kind::missingScreen, screen.filename);
        }
    }
    meta.screens = std::move(reordered);

    StoreJournal plan;
    plan.operation = QStringLiteral("reorderScreens");
    plan.committed = true;
    plan.records.push_back({relativeFile(folderName, metaName), record->data, encoder().encode(meta), folderName});
    JournalRun run(*this, std::move(plan));
    try {
        recordWriter(run.journal().records.front().after, filePath(folderName, metaName));
    } catch (...) {
        run.rollBack();
        throw;
    }
    indexStandingChange(summary(meta, folderName));
    run.finish();
    return renumberAfter(*this, folderName);
}

ThumbEdits FlowStore::moveScreens(const QString& fromFolder, const std::vector<QString>& filenames,
                                  const QString& toFolder, qint64 atIndex, const SeenTarget& seen) const
{
    if (fromFolder == toFolder)
        return {};
    const RecordLock held = lockRecords(fromFolder, toFolder);
    JournalRun::recover(*this, {fromFolder, toFolder});
    std::optional<RecordFile> source = readRecordFile(fromFolder);
    seen.require(*this, fromFolder, source ? &source->meta : nullptr, StaleTargetError::Action::moved);
    std::optional<RecordFile> target = readRecordFile(toFolder);
    SeenTarget{}.require(*this, toFolder, target ? &target->meta : nullptr, StaleTargetError::Action::moved);
    FlowMeta& src = source->meta;
    FlowMeta& dst = target->meta;

    const std::set<QString> selection(filenames.begin(), filenames.end());
    std::vector<ScreenRef> moving;
    for (const ScreenRef& screen : src.screens) {
        if (selection.contains(screen.filename))
            moving.push_back(screen);
    }
    if (moving.empty())
        return {};
    for (const ScreenRef& screen : moving)
        checkScreenNames(*this, fromFolder, screen);

    if (dst.screens.empty() && (dst.width < 1 || dst.height < 1)) {
        dst.width = src.width;
        dst.height = src.height;
        dst.deviceName = src.deviceName;
    }

    // Refuses to guess: without the target's names a provisional name could replace a file.
    QSet<QString> claimed = claimedNames(*this, folderPath(toFolder), dst);
    const auto insertAt = static_cast<std::size_t>(std::clamp<qint64>(atIndex, 0, static_cast<qint64>(dst.screens.size())));

    ProvisionalFiles files(*this);
    std::vector<QString> removals;
    std::vector<ScreenRef> arriving;
    std::vector<std::pair<QString, QString>> names;
    for (const ScreenRef& screen : moving) {
        arriving.push_back(relocateScreenFile(*this, screen, fromFolder, toFolder, claimed, files));
        removals.push_back(filePath(fromFolder, screen.filename));
        names.emplace_back(screen.filename, arriving.back().filename);
    }
    dst.screens.insert(dst.screens.begin() + static_cast<std::ptrdiff_t>(insertAt), arriving.begin(), arriving.end());
    queuePendingDeletes(moving, src);
    std::erase_if(src.screens, [&](const ScreenRef& s) { return selection.contains(s.filename); });

    // The target first: should the run stop between the two, the moved screens are still
    // listed by the record of the folder that holds their files.
    StoreJournal plan = files.plan(QStringLiteral("moveScreens"));
    plan.records.push_back({relativeFile(toFolder, metaName), target->data, encoder().encode(dst), toFolder});
    plan.records.push_back({relativeFile(fromFolder, metaName), source->data, encoder().encode(src), fromFolder});
    JournalRun run(*this, std::move(plan));
    try {
        ProvisionalFiles::run(*this, run.journal());
        run.commit();
        for (const auto& r : run.journal().records)
            recordWriter(r.after, root_ + QLatin1Char('/') + r.path);
    } catch (...) {
        run.rollBack();
        throw;
    }

    indexStandingChange(summary(src, fromFolder));
    indexStandingChange(summary(dst, toFolder));
    run.finish();
    // Before the renumbering, which takes the entries along to the final names.
    carryText(*this, fromFolder, toFolder, names);

    ThumbEdits edits = renumberAfter(*this, fromFolder);
    ThumbEdits targetEdits = renumberAfter(*this, toFolder);
    edits.renames.insert(edits.renames.end(), targetEdits.renames.begin(), targetEdits.renames.end());
    edits.removals.insert(edits.removals.end(), removals.begin(), removals.end());
    return edits;
}

FlowStore::DuplicatedScreens FlowStore::duplicateScreens(const QString& folderName,
                                                         const std::vector<QString>& filenames,
                                                         const SeenTarget& seen) const
{
    const RecordLock held = lockRecord(folderName);
    JournalRun::recover(*this, {folderName});
    std::optional<RecordFile> record = readRecordFile(folderName);
    seen.require(*this, folderName, record ? &record->meta : nullptr, StaleTargetError::Action::duplicated);
    FlowMeta meta = record->meta;

    const std::set<QString> selection(filenames.begin(), filenames.end());
    std::vector<std::size_t> selected;
    for (std::size_t i = 0; i < meta.screens.size(); ++i) {
        if (selection.contains(meta.screens[i].filename))
            selected.push_back(i);
    }
    if (selected.empty())
        return {};
    for (const std::size_t i : selected)
        checkScreenNames(*this, folderName, meta.screens[i]);

    QSet<QString> claimed = claimedNames(*this, folderPath(folderName), meta);
    ProvisionalFiles files(*this);
    std::vector<ScreenRef> copies;
    qint64 bytes = 0;
    for (const std::size_t i : selected) {
        copies.push_back(copyScreenFile(*this, meta.screens[i], folderName, claimed, files));
        bytes += QFileInfo(filePath(folderName, meta.screens[i].filename)).size();
    }
    const std::size_t blockStart = selected.back() + 1;
    meta.screens.insert(meta.screens.begin() + static_cast<std::ptrdiff_t>(blockStart), copies.begin(), copies.end());
    FileSystem::requireFreeSpace(folderPath(folderName), bytes);

    StoreJournal plan = files.plan(QStringLiteral("duplicateScreens"));
    plan.records.push_back({relativeFile(folderName, metaName), record->data, encoder().encode(meta), folderName});
    JournalRun run(*this, std::move(plan));
    try {
        ProvisionalFiles::run(*this, run.journal());
        run.commit();
        recordWriter(run.journal().records.front().after, filePath(folderName, metaName));
    } catch (...) {
        run.rollBack();
        throw;
    }
    indexStandingChange(summary(meta, folderName));
    run.finish();

    DuplicatedScreens result;
    result.edits = renumberAfter(*this, folderName);
    if (const std::optional<FlowMeta> renumbered = readMetaIfReadable(folderName)) {
        for (std::size_t i = blockStart; i < blockStart + copies.size() && i < renumbered->screens.size(); ++i)
            result.newFilenames.push_back(renumbered->screens[i].filename);
    }
    return result;
}

}  // namespace zembra
