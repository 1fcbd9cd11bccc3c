#include "storage/store_journal.h"

#include "models/uuid_text.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/library_paths.h"
#include "storage/flow_store.h"
#include "storage/folder_name.h"
#include "json/json_encoder.h"
#include "platform/unsafe_name_error.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <atomic>
#include <exception>
#include <set>

namespace zembra {
namespace {

const QByteArray magic = QByteArrayLiteral("zembra-journal 1");
const QByteArray endLine = QByteArrayLiteral("end");
const QString journalName = QStringLiteral(".zembra-journal");
const QString setAsideName = QStringLiteral(".zembra-set-aside");

// Recursive: recovery inside a run's own thread takes it again.
std::recursive_mutex liveRun;
std::atomic<int> rootStagings{0};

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
void removeEmptyFolder(const FlowStore& store, const QString& relative)
{
    const QString path = resolve(store, relative);
    if (FileSystem::exists(path))
        QDir().rmdir(path);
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
        if (!FileSystem::exists(from))
            continue;
        if (FileSystem::exists(to))
            setAside(store, to);
        move(store, m, from, to);
    }
    for (const auto& r : j.records) {
        store.recordWriter(r.after, resolve(store, r.path));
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

// Committed steps back, by what exists: a move out of staging is done exactly when its
// source is gone and its target is there.
void undoCommitted(const FlowStore& store, const StoreJournal& j)
{
    Attempts attempts;
    for (auto it = j.records.rbegin(); it != j.records.rend(); ++it) {
        if (!it->before)
            continue;
        attempts.run([&] {
            const QString path = resolve(store, it->path);
            // Only a record that was written goes back.
            QByteArray current;
            try {
                current = FileSystem::readFile(path);
            } catch (const FileError&) {
            }
            if (current != *it->before)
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

JournalRun::JournalRun(const FlowStore& store, StoreJournal journal)
    : lock_(liveRun), store_(store), journal_(std::move(journal))
{
    recoverHeld(store_);
    write();
    open_ = true;
}

JournalRun::~JournalRun() = default;

void JournalRun::setAside(const FlowStore& store, const QString& path)
{
    const QString folder = store.root() + QLatin1Char('/') + setAsideName + QLatin1Char('/') + newUuidText();
    FileSystem::createDirectory(folder, true);
    FileSystem::moveItem(path, folder + QLatin1Char('/') + QFileInfo(path).fileName());
}

QString JournalRun::path(const FlowStore& store)
{
    return store.root() + QLatin1Char('/') + journalName;
}

void JournalRun::write()
{
    FileSystem::createDirectory(store_.root(), true);
    FileSystem::writeFileAtomically(path(store_), journal_.encode());
}

void JournalRun::commit()
{
    journal_.committed = true;
    write();
}

void JournalRun::uncommit()
{
    journal_.committed = false;
    write();
}

void JournalRun::finish()
{
    if (!open_)
        return;
    open_ = false;
    FileSystem::removeItem(path(store_));
}

bool JournalRun::undo() noexcept
{
    if (!open_)
        return true;
    try {
        if (journal_.committed) {
            undoCommitted(store_, journal_);
            uncommit();
        }
        undoStaged(store_, journal_);
        finish();
        return true;
    } catch (...) {
        // Left for the next open, which finishes or undoes it by what the journal says.
        return false;
    }
}

namespace {

// Temporaries of writes cut short in `folder`: named as only the file layer names them, and
// referenced by nothing.
void dropTemporaries(const QString& folder)
{
    QStringList names;
    try {
        names = FileSystem::entryNames(folder);
    } catch (const FileError&) {
        return;
    }
    for (const QString& name : names) {
        if (!FileSystem::isTemporaryName(name))
            continue;
        try {
            FileSystem::removeItem(folder + QLatin1Char('/') + name);
        } catch (const FileError&) {
        }
    }
}

// The folders a journal's steps write into. Not the root: staged files of work still under
// way live there, and only opening the library sweeps it.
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
            add(m.to);
            add(m.from);
        }
    }
    for (const auto& r : j.records)
        add(r.path);
    return folders;
}

}  // namespace

void JournalRun::open(const FlowStore& store)
{
    const std::unique_lock lock(liveRun, std::try_to_lock);
    if (!lock.owns_lock())
        return;  // the journal there belongs to a live run
    recoverHeld(store);
    if (!RootStaging::held())
        dropTemporaries(store.root());
}

bool JournalRun::recover(const FlowStore& store)
{
    const std::lock_guard lock(liveRun);
    return recoverHeld(store);
}

bool JournalRun::recoverHeld(const FlowStore& store)
{
    const QString file = path(store);
    if (!FileSystem::exists(file))
        return false;
    const std::optional<StoreJournal> journal = StoreJournal::decode(FileSystem::readFile(file));
    if (!journal) {
        // Not ours to interpret: kept, out of the way of the next operation.
        setAside(store, file);
        return true;
    }
    try {
        if (journal->committed)
            finishCommitted(store, *journal);
        else
            undoStaged(store, *journal);
    } catch (const UnsafeNameError&) {
        setAside(store, file);
        throw;
    }
    for (const QString& folder : touchedFolders(store, *journal))
        dropTemporaries(folder);
    FileSystem::removeItem(file);
    return true;
}

RootStaging::RootStaging() { ++rootStagings; }

RootStaging::~RootStaging() { --rootStagings; }

bool RootStaging::held() { return rootStagings.load() > 0; }

}  // namespace zembra
