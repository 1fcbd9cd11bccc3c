#pragma once

#include <QByteArray>
#include <QString>
#include <mutex>
#include <optional>
#include <vector>

namespace zembra {

class FlowStore;

// What a multi-step store operation is about to do, written durably to the library before it
// changes anything, so that a run cut short at any step can be finished or undone at the next
// open. Paths are relative to the library root.
//
// An operation has two halves. The staged half only moves files to names nothing else uses
// (or copies to fresh names), so it can be undone by looking at what exists. The commit mark
// follows; the committed half (moves out of staging, records, index, removals) is only ever
// replayed forwards, each step idempotent.
struct StoreJournal {
    struct Move {
        QString from;
        QString to;
        bool folder = false;  // a whole folder, moved without replacing anything
    };
    struct Record {
        QString path;                       // meta.json of a flow
        std::optional<QByteArray> before;   // as it was, to put back; absent when there was none
        QByteArray after;
        std::optional<QString> indexFolder = std::nullopt;  // when set, its index entry is upserted from `after`
        std::optional<QString> indexFolderBefore = std::nullopt;  // where `before` was indexed, when that differs
    };

    QString operation;
    bool committed = false;
    std::vector<Move> stage;      // staged half: reversible moves
    std::vector<Move> copies;     // staged half: copies to fresh names
    std::vector<Move> install;    // committed half: moves out of staging
    std::vector<Record> records;  // committed half, in order
    std::vector<QString> unindex;  // committed half: folder names taken out of the index
    std::vector<QString> removals;  // committed half, after the records
    std::vector<QString> folders;   // staging folders, removed at the end when empty
    std::vector<QString> prune;     // folder names whose empty parents go at the end

    QByteArray encode() const;
    // Absent for anything that is not a whole journal.
    static std::optional<StoreJournal> decode(const QByteArray& data);
};

// Runs one operation's journal against a store. One run at a time in the process: a run on
// another thread waits, so that its recovery never takes a live journal for a crashed one.
class JournalRun {
public:
    // Finishes or undoes a journal left by an earlier run, then writes this one.
    JournalRun(const FlowStore& store, StoreJournal journal);
    ~JournalRun();
    JournalRun(const JournalRun&) = delete;
    JournalRun& operator=(const JournalRun&) = delete;

    StoreJournal& journal() { return journal_; }
    // Writes the commit mark: from here on a crash finishes the operation.
    void commit();
    // Takes the commit mark back, once nothing committed is done (or all of it was undone).
    void uncommit();
    // The operation ended: the journal goes.
    void finish();
    // After a failure: undoes by what exists (committed steps first, then the staged ones) and
    // removes the journal. When a step of that fails, the journal stays for the next open and
    // the answer is false: what it names must stay too.
    bool undo() noexcept;

    // A journal left in the library: committed ones are finished, others undone. Throws when
    // a step fails; the journal then stays for the next try. False when there was none.
    static bool recover(const FlowStore& store);
    // What opening the library does: recover, and drop temporaries of writes cut short at
    // the root (the journal's own, the index's, staged files). Skipped while a run is live on
    // another thread; the root's temporaries stay while a RootStaging is held.
    static void open(const FlowStore& store);
    static QString path(const FlowStore& store);
    // Keeps something nothing proves unneeded out of the way, never deleting it: moved into a
    // folder of its own under the library's ".zembra-set-aside".
    static void setAside(const FlowStore& store, const QString& path);

private:
    static bool recoverHeld(const FlowStore& store);
    void write();
    std::unique_lock<std::recursive_mutex> lock_;
    const FlowStore& store_;
    StoreJournal journal_;
    bool open_ = false;
};

// Held while background work writes temporaries at the library root (a still's new files, a
// clip being baked) that a journaled step or a rename takes in later.
class RootStaging {
public:
    RootStaging();
    ~RootStaging();
    RootStaging(const RootStaging&) = delete;
    RootStaging& operator=(const RootStaging&) = delete;
    static bool held();
};

}  // namespace zembra
