#include "storage/store_journal.h"

#include "models/uuid_text.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/folder_lock.h"
#include "platform/library_paths.h"
#include "storage/change_will_finish_error.h"
#include "storage/flow_claim.h"
#include "storage/flow_store.h"
#include "storage/folder_name.h"
#include "storage/nested_error.h"
#include "storage/pending_change_error.h"
#include "json/json_encoder.h"
#include "platform/unsafe_name_error.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>

namespace zembra {
namespace {

const QByteArray magic = QByteArrayLiteral("zembra-journal 1");
const QByteArray endLine = QByteArrayLiteral("end");
// Earlier builds kept one journal under this name; each run now adds "-" and a UUID.
const QString journalName = QStringLiteral(".zembra-journal");
const QString setAsideName = QStringLiteral(".zembra-set-aside");

// Journal files of runs under way, and of journals being recovered, in this process: never
// taken for ones left behind.
std::mutex liveFilesMutex;
std::set<QString> liveFiles;
std::atomic<int> rootStagings{0};

bool isLive(const QString& file)
{
    const std::lock_guard lock(liveFilesMutex);
    return liveFiles.count(file) > 0;
}

void setLive(const QString& file, bool live)
{
    const std::lock_guard lock(liveFilesMutex);
    if (live)
        liveFiles.insert(file);
    else
        liveFiles.erase(file);
}

// The folders a run on these flows holds: the whole library when it names none.
std::vector<QString> claimedFolders(const FlowStore& store, const std::vector<QString>& flows)
{
    if (flows.empty())
        return {store.root()};
    std::vector<QString> folders;
    for (const QString& flow : flows)
        folders.push_back(store.root() + QLatin1Char('/') + flow);
    return folders;
}

// A run's journal as it was before its commit mark, kept beside it so that taking the mark
// back needs no free space. Owned by its journal: no sweep takes it for a leftover.
QString stagedCopyOf(const QString& journalFile)
{
    return journalFile + QStringLiteral(".staged");
}

bool isJournalName(const QString& name)
{
    return name == journalName
        || (name.startsWith(journalName + QLatin1Char('-')) && name.size() == journalName.size() + 1 + 36);
}

// A journal is a file of the store's own: a failure to write one is told by the flow it was
// for and by the library folder, which the user knows, never by the journal's path.
FileError retold(const FileError& e, const FlowStore& store, const StoreJournal& journal)
{
    const std::vector<QString> flows = journal.flows();
    const QString what = flows.empty() ? QStringLiteral("the library") : QStringLiteral("“%1”").arg(flows.front());
    if (e.kind() == FileError::Kind::noSpace)
        return e.retold(QStringLiteral("Couldn’t change %1: there isn’t enough free space for the library folder “%2”.")
                            .arg(what, store.root()));
    const QString reason = e.reason().isEmpty() ? QString() : QStringLiteral(": %1").arg(e.reason());
    return e.retold(
        QStringLiteral("Couldn’t change %1: the library folder “%2” can’t be written to%3").arg(what, store.root(), reason));
}

// Whether two folder names are one flow, or one holds the other.
bool overlaps(const QString& a, const QString& b)
{
    return a == b || a.startsWith(b + QLatin1Char('/')) || b.startsWith(a + QLatin1Char('/'));
}

// A file's bytes, or absent when it can't be read.
std::optional<QByteArray> readIfThere(const QString& path)
{
    try {
        return FileSystem::readFile(path);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

QByteArray field(const QString& text) { return text.toUtf8().toBase64(); }
QByteArray field(const std::optional<QByteArray>& bytes) { return bytes ? bytes->toBase64() : QByteArrayLiteral("-"); }
QByteArray field(const std::optional<QString>& text) { return text ? field(*text) : QByteArrayLiteral("-"); }

std::optional<QByteArray> bytesOf(const QByteArray& f)
{
    if (f == "-")
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(f, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::invalid_argument("bad field");
    return *decoded;
}

QString textOf(const QByteArray& f)
{
    const auto bytes = bytesOf(f);
    if (!bytes)
        throw std::invalid_argument("missing field");
    return QString::fromUtf8(*bytes);
}

// Everything a journal names must stay inside the library.
QString resolve(const FlowStore& store, const QString& relative)
{
    return LibraryPaths::resolveFolder(store.root(), relative);
}

void setAside(const FlowStore& store, const QString& path) { JournalRun::setAside(store, path); }

void move(const FlowStore& store, const StoreJournal::Move& m, const QString& from, const QString& to)
{
    if (m.folder) {
        FileSystem::createDirectory(QFileInfo(to).path(), true);
        store.folderMover(from, to);
    } else {
        store.fileMover(from, to);
    }
}

// Only when empty: what is left in it is no step's, and stays for the next run to set aside.
// A capture's staging folder goes with its lock file, unless a session holds that.
void removeEmptyFolder(const FlowStore& store, const QString& relative)
{
    const QString path = resolve(store, relative);
    if (FileSystem::exists(path))
        FolderLock::removeIfAbandoned(path);
}

// Every step is tried; the first failure is rethrown once all were.
class Attempts {
public:
    template <class Step>
    void run(Step step)
    {
        try {
            step();
        } catch (...) {
            if (!first_)
                first_ = std::current_exception();
        }
    }
    void rethrow() const
    {
        if (first_)
            std::rethrow_exception(first_);
    }

private:
    std::exception_ptr first_;
};

// Staged moves and copies back, by what exists: a staged move is done exactly when its
// fresh target exists.
void undoStaged(const FlowStore& store, const StoreJournal& j)
{
    Attempts attempts;
    for (auto it = j.copies.rbegin(); it != j.copies.rend(); ++it) {
        attempts.run([&] {
            const QString to = resolve(store, it->to);
            if (FileSystem::exists(to))
                FileSystem::removeItem(to);
        });
    }
    for (auto it = j.stage.rbegin(); it != j.stage.rend(); ++it) {
        attempts.run([&] {
            const QString from = resolve(store, it->from);
            const QString to = resolve(store, it->to);
            if (!FileSystem::exists(to))
                return;
            if (FileSystem::exists(from))
                setAside(store, from);
            move(store, *it, to, from);
        });
    }
    attempts.rethrow();
    for (const QString& folder : j.folders)
        removeEmptyFolder(store, folder);
}

// Upserts the record's index entry unless the index already holds exactly that entry.
void upsertIndex(const FlowStore& store, const QByteArray& record, const QString& folderName)
{
    const FlowSummary entry = FlowStore::summary(decodeJson<FlowMeta>(record), folderName);
    const RecordLock lock = store.lockIndex();
    const auto flows = store.loadIndexSnapshotForMutation().index.flows;
    if (std::find(flows.begin(), flows.end(), entry) == flows.end())
        store.appendToIndex(entry);
}

void finishCommitted(const FlowStore& store, const StoreJournal& j)
{
    for (const auto& m : j.install) {
        const QString from = resolve(store, m.from);
        const QString to = resolve(store, m.to);
        if (!FileSystem::exists(from)) {
            // Put in place by an earlier try. With neither there, recording the change would
            // name a file that isn't: the journal stays, and what it still names with it.
            if (FileSystem::exists(to))
                continue;
            throw FileError(FileError::Kind::notFound, from, QStringLiteral("No such file or directory"));
        }
        if (FileSystem::exists(to))
            setAside(store, to);
        move(store, m, from, to);
    }
    for (const auto& r : j.records) {
        const QString path = resolve(store, r.path);
        const std::optional<QByteArray> current = readIfThere(path);
        // Something other than what the run started from: a newer record, written while the
        // run was pending (into a copy not yet put in place, say). It stays, and the index
        // names it where it now is, never the folder it was written in.
        if (current && current != r.after && current != r.before) {
            bool readable = false;
            try {
                decodeJson<FlowMeta>(*current);
                readable = true;
            } catch (const std::exception&) {
                // Not a record of ours: the index keeps what it had.
            }
            if (r.indexFolder && readable)
                upsertIndex(store, *current, *r.indexFolder);
            continue;
        }
        if (current != r.after)
            store.recordWriter(r.after, path);
        if (r.indexFolder)
            upsertIndex(store, r.after, *r.indexFolder);
    }
    if (!j.unindex.empty()) {
        const RecordLock lock = store.lockIndex();
        FlowStore::IndexSnapshot snapshot = store.loadIndexSnapshotForMutation();
        auto& flows = snapshot.index.flows;
        const auto kept = std::remove_if(flows.begin(), flows.end(), [&](const FlowSummary& f) {
            return std::find(j.unindex.begin(), j.unindex.end(), f.folderName) != j.unindex.end();
        });
        if (kept != flows.end()) {
            flows.erase(kept, flows.end());
            store.indexWriter(FlowStore::encoder().encode(snapshot.index), store.indexPath());
        }
    }
    for (const QString& removal : j.removals) {
        const QString path = resolve(store, removal);
        if (FileSystem::exists(path))
            store.folderRemover(path);
    }
    for (const QString& folder : j.folders)
        removeEmptyFolder(store, folder);
    for (const QString& folderName : j.prune)
        store.pruneEmptyParents(folderName);
}

// A record the run wrote where there was none goes, with the index entry of a flow that the
// index did not list before: left, they would list files the undo takes away. A newer record
// stays.
void removeRecord(const FlowStore& store, const StoreJournal::Record& r)
{
    const QString path = resolve(store, r.path);
    const std::optional<QByteArray> current = readIfThere(path);
    if (current && current != r.after)
        return;
    if (r.indexFolder && !r.indexFolderBefore) {
        const QString id = decodeJson<FlowMeta>(r.after).id;
        const RecordLock lock = store.lockIndex();
        FlowStore::IndexSnapshot snapshot = store.loadIndexSnapshotForMutation();
        auto& flows = snapshot.index.flows;
        const auto kept = std::remove_if(flows.begin(), flows.end(), [&](const FlowSummary& f) {
            return f.folderName == *r.indexFolder && f.id == id;
        });
        if (kept != flows.end()) {
            flows.erase(kept, flows.end());
            store.indexWriter(FlowStore::encoder().encode(snapshot.index), store.indexPath());
        }
    }
    if (FileSystem::exists(path))
        FileSystem::removeItem(path);
}

// Committed steps back, by what exists: a move out of staging is done exactly when its
// source is gone and its target is there.
void undoCommitted(const FlowStore& store, const StoreJournal& j)
{
    Attempts attempts;
    for (auto it = j.records.rbegin(); it != j.records.rend(); ++it) {
        if (!it->before) {
            attempts.run([&] { removeRecord(store, *it); });
            continue;
        }
        attempts.run([&] {
            const QString path = resolve(store, it->path);
            // Only a record that was written goes back; a newer one stays.
            const std::optional<QByteArray> current = readIfThere(path);
            if (current && current != it->after && current != it->before)
                return;
            if (current != it->before)
                store.recordWriter(*it->before, path);
            if (const auto folder = it->indexFolderBefore ? it->indexFolderBefore : it->indexFolder)
                upsertIndex(store, *it->before, *folder);
        });
    }
    for (auto it = j.install.rbegin(); it != j.install.rend(); ++it) {
        attempts.run([&] {
            const QString from = resolve(store, it->from);
            const QString to = resolve(store, it->to);
            if (FileSystem::exists(to) && !FileSystem::exists(from))
                move(store, *it, to, from);
        });
    }
    attempts.rethrow();
}

}  // namespace

QByteArray StoreJournal::encode() const
{
    QByteArrayList lines{magic, "operation " + field(operation), committed ? "committed" : "staged"};
    const auto moves = [&](const char* tag, const std::vector<Move>& list) {
        for (const Move& m : list)
            lines << QByteArray(tag) + ' ' + field(m.from) + ' ' + field(m.to) + (m.folder ? " folder" : " file");
    };
    moves("stage", stage);
    moves("copy", copies);
    moves("install", install);
    for (const Record& r : records)
        lines << "record " + field(r.path) + ' ' + field(r.before) + ' ' + field(std::optional<QByteArray>(r.after)) + ' '
                     + field(r.indexFolder) + ' ' + field(r.indexFolderBefore);
    const auto names = [&](const char* tag, const std::vector<QString>& list) {
        for (const QString& n : list)
            lines << QByteArray(tag) + ' ' + field(n);
    };
    names("unindex", unindex);
    names("remove", removals);
    names("folder", folders);
    names("prune", prune);
    lines << endLine;
    return lines.join('\n') + '\n';
}

std::optional<StoreJournal> StoreJournal::decode(const QByteArray& data)
{
    QByteArrayList lines = data.split('\n');
    if (lines.size() < 4 || lines.first() != magic || !lines.last().isEmpty() || lines[lines.size() - 2] != endLine)
        return std::nullopt;
    StoreJournal j;
    try {
        for (qsizetype i = 1; i < lines.size() - 2; ++i) {
            const QByteArrayList f = lines[i].split(' ');
            const QByteArray& tag = f[0];
            const auto need = [&](qsizetype n) {
                if (f.size() != n)
                    throw std::invalid_argument("fields");
            };
            if (tag == "operation") {
                need(2);
                j.operation = textOf(f[1]);
            } else if (tag == "committed" || tag == "staged") {
                need(1);
                j.committed = tag == "committed";
            } else if (tag == "stage" || tag == "copy" || tag == "install") {
                need(4);
                Move m{textOf(f[1]), textOf(f[2]), f[3] == "folder"};
                (tag == "stage" ? j.stage : tag == "copy" ? j.copies : j.install).push_back(std::move(m));
            } else if (tag == "record") {
                need(6);
                const auto after = bytesOf(f[3]);
                if (!after)
                    return std::nullopt;
                const auto text = [](const std::optional<QByteArray>& b) {
                    return b ? std::optional<QString>(QString::fromUtf8(*b)) : std::nullopt;
                };
                j.records.push_back(Record{textOf(f[1]), bytesOf(f[2]), *after, text(bytesOf(f[4])), text(bytesOf(f[5]))});
            } else if (tag == "unindex" || tag == "remove" || tag == "folder" || tag == "prune") {
                need(2);
                auto& list = tag == "unindex" ? j.unindex : tag == "remove" ? j.removals : tag == "folder" ? j.folders : j.prune;
                list.push_back(textOf(f[1]));
            } else {
                return std::nullopt;
            }
        }
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    return j;
}

namespace {

// Every path a journal names, resolved: what it moves, copies, writes and removes.
std::vector<QString> namedPaths(const FlowStore& store, const StoreJournal& j)
{
    std::vector<QString> paths;
    const auto add = [&](const QString& relative) {
        if (relative.isEmpty())
            return;  // a copy's source outside the library
        try {
            paths.push_back(QDir::cleanPath(resolve(store, relative)));
        } catch (const UnsafeNameError&) {
        }
    };
    for (const auto* list : {&j.stage, &j.copies, &j.install}) {
        for (const auto& m : *list) {
            add(m.from);
            add(m.to);
        }
    }
    for (const auto& r : j.records)
        add(r.path);
    for (const auto* list : {&j.removals, &j.folders})
        for (const QString& name : *list)
            add(name);
    return paths;
}

// What the library's journals name (every one on disk: pending, failed or live, of any
// process), but `except`. Absent when one of them can't be read: then nothing is known to be
// free, and nothing is swept.
std::optional<std::set<QString>> namedByJournals(const FlowStore& store, const QString& except = QString())
{
    std::set<QString> named;
    for (const QString& file : JournalRun::pending(store)) {
        if (file == except)
            continue;
        std::optional<StoreJournal> journal;
        try {
            journal = StoreJournal::decode(FileSystem::readFile(file));
        } catch (const FileError&) {
            if (FileSystem::exists(file))
                return std::nullopt;
            continue;  // recovered meanwhile
        }
        if (!journal)
            return std::nullopt;
        for (QString& path : namedPaths(store, *journal))
            named.insert(std::move(path));
    }
    return named;
}

// Whether `path` is named, or holds something named.
bool isNamed(const QString& path, const std::set<QString>& named)
{
    if (named.count(path))
        return true;
    const QString inside = path + QLatin1Char('/');
    const auto it = named.lower_bound(inside);
    return it != named.end() && it->startsWith(inside);
}

// False when it stays, for the next sweep.
bool removeTemporary(const QString& path)
{
    try {
        if (FileSystem::exists(path))
            FileSystem::removeItem(path);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

// Temporaries of writes cut short in `folder` that no journal names; false when one stays.
bool dropTemporaries(const QString& folder, const std::set<QString>& named)
{
    QStringList names;
    try {
        names = FileSystem::entryNames(folder);
    } catch (const FileError&) {
        return !FileSystem::exists(folder);
    }
    bool all = true;
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (FileSystem::isTemporaryName(name) && !isNamed(path, named))
            all = removeTemporary(path) && all;
    }
    return all;
}

// The flow folders a journal's steps write files into, where a write it cut short leaves its
// temporary. Never the root nor a category folder, which others share: what is left there is
// swept only by what a journal names.
std::set<QString> touchedFolders(const FlowStore& store, const StoreJournal& j)
{
    std::set<QString> folders;
    const QString root = QDir::cleanPath(store.root());
    const auto add = [&](const QString& relative) {
        try {
            const QString folder = QDir::cleanPath(QFileInfo(resolve(store, relative)).path());
            if (folder != root)
                folders.insert(folder);
        } catch (const UnsafeNameError&) {
        }
    };
    for (const auto* list : {&j.stage, &j.copies, &j.install}) {
        for (const auto& m : *list) {
            if (m.folder)
                continue;
            add(m.to);
            add(m.from);
        }
    }
    for (const auto& r : j.records)
        add(r.path);
    return folders;
}

// Staged copies whose journal is gone: a run that ended but could not remove its copy.
void dropOrphanedCopies(const FlowStore& store)
{
    QStringList names;
    try {
        names = FileSystem::entryNames(store.root());
    } catch (const FileError&) {
        return;
    }
    const QString suffix = stagedCopyOf(QString());
    for (const QString& name : names) {
        if (!name.endsWith(suffix) || !isJournalName(name.chopped(suffix.size())))
            continue;
        const QString journal = store.root() + QLatin1Char('/') + name.chopped(suffix.size());
        if (!FileSystem::exists(journal))
            removeTemporary(store.root() + QLatin1Char('/') + name);
    }
}

// Once a journal is settled: the temporaries it named that are still there (staged files of
// a run undone), and those its writes left in its flow folders, unless another journal names
// them. Throws when one stays: the journal then stays too, and the next try sweeps again.
void sweepAfter(const FlowStore& store, const QString& file, const StoreJournal& j)
{
    const std::optional<std::set<QString>> others = namedByJournals(store, file);
    if (!others)
        return;
    bool swept = true;
    for (const QString& path : namedPaths(store, j)) {
        if (FileSystem::isTemporaryName(QFileInfo(path).fileName()) && !isNamed(path, *others))
            swept = removeTemporary(path) && swept;
    }
    for (const QString& folder : touchedFolders(store, j))
        swept = dropTemporaries(folder, *others) && swept;
    if (!swept)
        throw FileError(FileError::Kind::removeFailed, QFileInfo(file).path(),
                        QStringLiteral("A temporary file of the change couldn’t be removed"));
}

}  // namespace

std::vector<QString> StoreJournal::flows() const
{
    std::vector<QString> names;
    const auto add = [&](const QString& name) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    for (const Record& r : records) {
        if (r.indexFolder)
            add(*r.indexFolder);
        if (r.indexFolderBefore)
            add(*r.indexFolderBefore);
    }
    for (const QString& name : unindex)
        add(name);
    for (const QString& name : prune)
        add(name);
    return names;
}

namespace {

// Finishes or undoes the journal in `file`, then removes it. Throws when a step fails; the
// journal then stays.
void recoverFile(const FlowStore& store, const QString& file, const std::optional<StoreJournal>& journal)
{
    if (!journal) {
        // Not ours to interpret: kept, out of the way of the next operation.
        setAside(store, file);
        return;
    }
    setLive(file, true);
    try {
        if (journal->committed)
            finishCommitted(store, *journal);
        else
            undoStaged(store, *journal);
    } catch (const UnsafeNameError&) {
        setLive(file, false);
        setAside(store, file);
        throw;
    } catch (...) {
        setLive(file, false);
        throw;
    }
    setLive(file, false);
    sweepAfter(store, file, *journal);
    removeTemporary(stagedCopyOf(file));
    FileSystem::removeItem(file);
}

// Which journals a recovery is for: by what the journal says (absent: it can't be read) and
// the flows it changes.
using Concerned = std::function<bool(const std::optional<StoreJournal>& journal, const std::vector<QString>& flows)>;

// Recovers the journals left that `concerned` picks, each on its own; the first failure is
// thrown once every one was tried. The ones finished forwards go to `finished`.
void recoverConcerned(const FlowStore& store, const Concerned& concerned, std::vector<StoreJournal>* finished = nullptr)
{
    QStringList files = JournalRun::pending(store);
    // The one journal of earlier builds goes first: it is older than any other.
    std::stable_partition(files.begin(), files.end(),
                          [](const QString& f) { return QFileInfo(f).fileName() == journalName; });
    std::optional<QString> failedFlow;
    std::optional<NestedError> failure;
    const auto read = [](const QString& file) -> std::optional<std::optional<StoreJournal>> {
        try {
            return StoreJournal::decode(FileSystem::readFile(file));
        } catch (const FileError&) {
            return std::nullopt;  // gone meanwhile, or unreadable: the next try sees it again
        }
    };
    for (const QString& file : files) {
        if (isLive(file))
            continue;
        std::optional<std::optional<StoreJournal>> found = read(file);
        if (!found)
            continue;
        std::optional<StoreJournal> journal = std::move(*found);
        std::vector<QString> flows = journal ? journal->flows() : std::vector<QString>{};
        if (!concerned(journal, flows))
            continue;
        try {
            // Its flows too, beyond the caller's: a run on them elsewhere started after this
            // journal was left, so its recovery is not for here.
            const std::unique_ptr<FlowClaim> claim = FlowClaim::tryTake(claimedFolders(store, flows));
            if (!claim)
                throw PendingChangeError(flows.empty() ? QString() : flows.front(),
                                         NestedError{std::make_exception_ptr(std::runtime_error("busy")),
                                                     QStringLiteral("Another change to it is under way.")});
            // Read again under the hold: another thread may have recovered it meanwhile.
            if (isLive(file) || !(found = read(file)))
                continue;
            journal = std::move(*found);
            flows = journal ? journal->flows() : std::vector<QString>{};
            recoverFile(store, file, journal);
            if (finished && journal && journal->committed)
                finished->push_back(*journal);
        } catch (...) {
            if (!failure) {
                failure = NestedError::current();
                failedFlow = flows.empty() ? QString() : flows.front();
            }
        }
    }
    if (failure)
        throw PendingChangeError(*failedFlow, *failure);
}

// Journals left on any of `folderNames` (all of them when `all`); one that names no flow
// touches every one.
void recoverHeld(const FlowStore& store, const std::vector<QString>& folderNames, bool all)
{
    recoverConcerned(store, [&](const std::optional<StoreJournal>&, const std::vector<QString>& flows) {
        if (all || flows.empty())
            return true;
        return std::any_of(flows.begin(), flows.end(), [&](const QString& flow) {
            return std::any_of(folderNames.begin(), folderNames.end(),
                               [&](const QString& name) { return overlaps(flow, name); });
        });
    });
}

// Whether the journal names the folder at `path` (absolute, clean) or anything inside it.
bool namesInsideFolder(const FlowStore& store, const StoreJournal& journal, const QString& path)
{
    const std::vector<QString> named = namedPaths(store, journal);
    return std::any_of(named.begin(), named.end(), [&](const QString& p) {
        return p == path || p.startsWith(path + QLatin1Char('/'));
    });
}

}  // namespace

JournalRun::JournalRun(const FlowStore& store, StoreJournal journal)
    : claim_(std::make_unique<FlowClaim>(claimedFolders(store, journal.flows()))),
      store_(store),
      journal_(std::move(journal))
{
    recoverHeld(store_, journal_.flows(), journal_.flows().empty());
    file_ = store_.root() + QLatin1Char('/') + journalName + QLatin1Char('-') + newUuidText();
    setLive(file_, true);
    try {
        write(journal_);
        // Taking the commit mark back must not need free space: a disk that filled up
        // meanwhile would leave the run half undone. A copy of the staged journal waits beside
        // it, and goes back by a rename.
        if (!journal_.committed && (!journal_.stage.empty() || !journal_.copies.empty())) {
            const QString copy = stagedCopyOf(file_);
            try {
                FileSystem::writeFileAtomically(copy, journal_.encode());
            } catch (const FileError& e) {
                throw retold(e, store_, journal_);
            }
            stagedCopy_ = copy;
        }
    } catch (...) {
        const NestedError cause = NestedError::current();
        setLive(file_, false);
        // What the run wrote of its journal names nothing done yet.
        removeTemporary(stagedCopyOf(file_));
        try {
            if (FileSystem::exists(file_))
                FileSystem::removeItem(file_);
        } catch (const FileError&) {
            // A journal marked from the start that stays is replayed: the change stands.
            const std::optional<QByteArray> left = readIfThere(file_);
            const std::optional<StoreJournal> kept = left ? StoreJournal::decode(*left) : std::nullopt;
            if (kept && kept->committed)
                throw ChangeWillFinishError(cause);
        }
        throw;
    }
    open_ = true;
}

JournalRun::~JournalRun()
{
    // A journal left pending now belongs to whoever recovers it.
    setLive(file_, false);
}

void JournalRun::setAside(const FlowStore& store, const QString& path)
{
    const QString folder = store.root() + QLatin1Char('/') + setAsideName + QLatin1Char('/') + newUuidText();
    FileSystem::createDirectory(folder, true);
    FileSystem::moveItem(path, folder + QLatin1Char('/') + QFileInfo(path).fileName());
}

QStringList JournalRun::pending(const FlowStore& store)
{
    QStringList files;
    QStringList names;
    try {
        names = FileSystem::entryNames(store.root());
    } catch (const FileError&) {
        return files;
    }
    for (const QString& name : names) {
        if (isJournalName(name))
            files << store.root() + QLatin1Char('/') + name;
    }
    return files;
}

void JournalRun::write(const StoreJournal& journal)
{
    try {
        FileSystem::createDirectory(store_.root(), true);
        FileSystem::writeFileAtomically(file_, journal.encode());
    } catch (const FileError& e) {
        throw retold(e, store_, journal);
    }
}

namespace {

// After a failed write of a run's mark: what the disk holds decides. A mark that can't be read
// back counts as written, so that the run is finished forwards rather than half undone.
bool markedCommitted(const QString& file)
{
    const std::optional<QByteArray> data = readIfThere(file);
    const std::optional<StoreJournal> journal = data ? StoreJournal::decode(*data) : std::nullopt;
    return !journal || journal->committed;
}

}  // namespace

void JournalRun::commit()
{
    StoreJournal marked = journal_;
    marked.committed = true;
    try {
        write(marked);
    } catch (...) {
        journal_.committed = markedCommitted(file_);
        throw;
    }
    journal_.committed = true;
}

void JournalRun::uncommit()
{
    StoreJournal marked = journal_;
    marked.committed = false;
    try {
        if (stagedCopy_) {
            const QString copy = *stagedCopy_;
            stagedCopy_.reset();
            FileSystem::replaceItem(copy, file_);
            FileSystem::syncFolder(store_.root());
        } else {
            write(marked);
        }
    } catch (...) {
        journal_.committed = markedCommitted(file_);
        throw;
    }
    journal_.committed = false;
}

void JournalRun::removeJournal()
{
    // The copy first: one that stays without its journal goes at the next open.
    if (stagedCopy_)
        removeTemporary(*stagedCopy_);
    FileSystem::removeItem(file_);
    open_ = false;
}

void JournalRun::finish() noexcept
{
    if (!open_)
        return;
    try {
        removeJournal();
    } catch (const std::exception&) {
        // The journal stays: replaying what is done changes nothing, and the change stands.
        open_ = false;
    }
}

bool JournalRun::undo() noexcept
{
    if (!open_)
        return true;
    try {
        if (journal_.committed) {
            undoCommitted(store_, journal_);
            // Only a staged half still to undo needs the mark back first: without one, a run
            // cut short from here on is finished forwards again.
            if (!journal_.stage.empty() || !journal_.copies.empty())
                uncommit();
        }
        undoStaged(store_, journal_);
        // A journal that stays would be replayed: the undo counts only once it is gone.
        removeJournal();
        return true;
    } catch (...) {
        // Left for the next open, which finishes or undoes it by what the journal says.
        return false;
    }
}

bool JournalRun::rollBack()
{
    if (undo())
        return true;
    if (journal_.committed)
        throw ChangeWillFinishError(NestedError::current());
    return false;
}

void JournalRun::open(const FlowStore& store)
{
    const std::unique_ptr<FlowClaim> claim = FlowClaim::tryTake({store.root()});
    if (!claim)
        return;  // a journal there may belong to a live run
    std::exception_ptr failure;
    try {
        recoverHeld(store, {}, true);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only what no journal names, so that one left pending (also one that just failed to
    // finish) still finds every file it puts in place.
    if (!RootStaging::held()) {
        if (const std::optional<std::set<QString>> named = namedByJournals(store))
            dropTemporaries(store.root(), *named);
        dropOrphanedCopies(store);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void JournalRun::recover(const FlowStore& store, const std::vector<QString>& folderNames)
{
    const FlowClaim claim(claimedFolders(store, folderNames));
    recoverHeld(store, folderNames, false);
}

std::vector<StoreJournal> JournalRun::recoverInside(const FlowStore& store, const QString& folder)
{
    const QString path = QDir::cleanPath(resolve(store, folder));
    const FlowClaim claim({path});
    std::vector<StoreJournal> finished;
    recoverConcerned(
        store,
        [&](const std::optional<StoreJournal>& journal, const std::vector<QString>&) {
            return journal && namesInsideFolder(store, *journal, path);
        },
        &finished);
    return finished;
}

bool JournalRun::namesInside(const FlowStore& store, const QString& folder)
{
    const QString path = QDir::cleanPath(resolve(store, folder));
    for (const QString& file : pending(store)) {
        std::optional<StoreJournal> journal;
        try {
            journal = StoreJournal::decode(FileSystem::readFile(file));
        } catch (const FileError&) {
            // Gone meanwhile; one that stays unread may name it.
            if (FileSystem::exists(file))
                return true;
            continue;
        }
        if (journal && namesInsideFolder(store, *journal, path))
            return true;
    }
    return false;
}

RootStaging::RootStaging() { ++rootStagings; }

RootStaging::~RootStaging() { --rootStagings; }

bool RootStaging::held() { return rootStagings.load() > 0; }

}  // namespace zembra
