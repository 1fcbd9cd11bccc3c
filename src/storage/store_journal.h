#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace zembra {

class FlowClaim;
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

    // The flows (folder names) it changes. A journal that names none is taken to touch every
    // flow: each operation settles it first.
    std::vector<QString> flows() const;

    QByteArray encode() const;
    // Absent for anything that is not a whole journal.
    static std::optional<StoreJournal> decode(const QByteArray& data);
};

// Runs one operation's journal against a store. Each run has a journal file of its own at the
// root, so that one left pending holds up only operations on its own flows. A run holds the
// flows its journal names (the whole library when it names none) while it lives: a run on one
// of them on another thread waits, runs on other flows go on beside it, and recovery never
// takes a live run's journal for a crashed one.
class JournalRun {
public:
    // Finishes or undoes journals left on the same flows, then writes this one.
    JournalRun(const FlowStore& store, StoreJournal journal);
    ~JournalRun();
    JournalRun(const JournalRun&) = delete;
    JournalRun& operator=(const JournalRun&) = delete;

    StoreJournal& journal() { return journal_; }
    // Writes the commit mark: from here on a crash finishes the operation. The run counts as
    // committed only once the mark is durably written; when writing it fails, the run stays
    // staged (or committed, when the mark reached the disk and only syncing it failed).
    void commit();
    // Takes the commit mark back, once nothing committed is done (or all of it was undone).
    void uncommit();
    // The operation ended: the journal goes. One that can't be removed stays for the next
    // open, which finds its steps done.
    void finish() noexcept;
    // After a failure: undoes by what exists (committed steps first, then the staged ones) and
    // removes the journal. When a step of that fails, the journal stays for the next open and
    // the answer is false: whatever it names must stay where it is (never set aside), and the
    // caller reports the failure.
    bool undo() noexcept;
    // undo() after a failure, inside the catch block, for the caller to rethrow its error: the
    // answer is undo()'s (false: the next open undoes the rest). When the commit mark stays
    // instead, the change stands and will be finished: throws ChangeWillFinishError.
    bool rollBack();

    // Journals left on these flows (every journal when none is named): committed ones are
    // finished, others undone. Throws PendingChangeError when one can't be, or names flows
    // another thread's run holds; it then stays for the next try. A live run's journal is
    // never touched. Waits for other threads' runs on these flows.
    static void recover(const FlowStore& store, const std::vector<QString>& folderNames);
    // Journals left that name `folder` (relative to the root) or anything inside it, whatever
    // flows they change: recovered as recover does. Answers the ones it finished forwards.
    static std::vector<StoreJournal> recoverInside(const FlowStore& store, const QString& folder);
    // Whether a journal on disk (left behind, or a live run's) names `folder` or anything
    // inside it. One that can't be read names nothing: recovery never replays it.
    static bool namesInside(const FlowStore& store, const QString& folder);
    // What opening the library does: recover every journal (one that fails stays and the
    // others go on; the first failure is thrown at the end), and drop temporaries of writes
    // cut short at the root (the journals' own, the index's, staged files). Skipped while a
    // run on any flow is live on another thread; the root's temporaries stay while a
    // RootStaging is held.
    static void open(const FlowStore& store);
    // Paths of the journal files in the library.
    static QStringList pending(const FlowStore& store);
    // Keeps something nothing proves unneeded out of the way, never deleting it: moved into a
    // folder of its own under the library's ".zembra-set-aside".
    static void setAside(const FlowStore& store, const QString& path);

private:
    void write(const StoreJournal& journal);
    void removeJournal();
    std::unique_ptr<FlowClaim> claim_;
    const FlowStore& store_;
    StoreJournal journal_;
    QString file_;
    std::optional<QString> stagedCopy_;  // the staged journal, to take the commit mark back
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
