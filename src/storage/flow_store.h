#pragma once

#include "models/flow_meta.h"
#include "models/library_index.h"
#include "storage/file_identity.h"
#include "storage/record_lock.h"
#include "storage/seen_target.h"
#include "json/json_encoder.h"
#include "ocr/recognised_text.h"
#include "ocr/text_line.h"
#include "storage/thumb_edits.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zembra {

// The library on disk under one root folder. A stateless value built for each operation;
// the four file operations can be replaced so that tests can make them fail.
class FlowStore {
public:
    using IndexWriter = std::function<void(const QByteArray& data, const QString& path)>;
    using FolderMover = std::function<void(const QString& from, const QString& to)>;
    using FolderRemover = std::function<void(const QString& path)>;
    using DirectoryCreator = std::function<void(const QString& path, bool intermediates)>;

    explicit FlowStore(QString root, IndexWriter indexWriter = defaultIndexWriter(),
                       FolderMover folderMover = defaultFolderMover(),
                       FolderRemover folderRemover = defaultFolderRemover(),
                       DirectoryCreator directoryCreator = defaultDirectoryCreator());

    static IndexWriter defaultIndexWriter();
    static FolderMover defaultFolderMover();
    static FolderRemover defaultFolderRemover();
    static DirectoryCreator defaultDirectoryCreator();

    // The one JSON writer of the process.
    static const JsonEncoder& encoder();

    // "app-slug/category-slug" of the category folder for a flow of this application and category.
    static QString relativeParent(const std::optional<QString>& application, const std::optional<QString>& categoryL1);

    const QString& root() const { return root_; }
    QString indexPath() const;
    // The flow folder of a folder name from the index; throws UnsafeNameError for one that escapes.
    QString folderPath(const QString& folderName) const;
    // A file of a flow folder; throws UnsafeNameError for a name that escapes the folder.
    QString filePath(const QString& folderName, const QString& filename) const;

    // ---- writers on several threads ----
    // Held across a read-change-write of the flow's meta.json (two flows: both at once), or of
    // index.json. Store operations take them themselves; a caller that reads a record to write
    // it back takes the flow's around both.
    RecordLock lockRecord(const QString& folderName) const;
    // The path these locks know a flow's record by; one also for a name that escapes, which
    // the operation then refuses as before.
    QString recordKey(const QString& folderName) const;
    RecordLock lockRecords(const QString& first, const QString& second) const;
    RecordLock lockIndex() const;

    // ---- index.json ----
    struct IndexSnapshot {
        LibraryIndex index;
        std::optional<QByteArray> originalData;  // absent when there was no file
    };
    // Reads index.json strictly; a missing file is an empty index.
    IndexSnapshot loadIndexSnapshotForMutation() const;
    // Inserts or replaces the flow's entry (matched by id) and writes index.json, once a
    // pending change to that flow is settled.
    void appendToIndex(const FlowSummary& summary) const;
    static void mergeCategory(LibraryIndex& index, const QString& name);
    // appendToIndex once a journaled change wrote its records: the change stands, and its
    // journal finishes the index should this fail (ChangeWillFinishError).
    void indexStandingChange(const FlowSummary& summary) const;

    // ---- meta.json ----
    FlowMeta readMeta(const QString& folderName) const;
    // Settles a pending change to the flow first (see settlePendingChanges).
    void writeMeta(const FlowMeta& meta, const QString& folderName) const;
    // Finishes or undoes a change to the flow that a run cut short left pending, so that
    // nothing is written over what it still names; throws PendingChangeError when it can't
    // be. A writer that reads the record to change it calls this before reading.
    void settlePendingChanges(const QString& folderName) const;
    static FlowSummary summary(const FlowMeta& meta, const QString& folderName);

    // ---- flow lifecycle, deletion and index reorganisation ----
    // A new empty flow that survives being empty; a failure removes every folder this call made.
    FlowSummary createEmptyFlow(const std::optional<QString>& application, const QString& name,
                                const std::optional<QString>& categoryL1, Date date) const;
    // Writes the record, moving the folder when its application or category changed; returns
    // the folder name to use from now on.
    QString updateFlow(const FlowMeta& meta, const QString& folderName) const;
    // Moves the flow folder to the slug of `newName`; does not write the record.
    QString renameFlow(const QString& folderName, const QString& newName) const;
    // Copies a flow folder from outside into the library under a hidden name, writes `meta`
    // into it, checks that every file arrived and the record reads back, then moves it into
    // place and indexes it; returns its folder name. With `replacing`, that flow's folder goes
    // once the copy is indexed. Throws FileError (noSpace) up front when the copy can't fit.
    QString adoptFlow(const FlowMeta& meta, const QString& sourceFolder,
                      const std::optional<QString>& replacing = std::nullopt) const;
    // Removes whatever is at `path`; nothing there is no error.
    static void removeDirectory(const QString& path);
    // Moves `from` onto `to`, replacing it in one rename.
    static void moveFile(const QString& from, const QString& to);
    // Removes the category and application folders of a flow when they are empty. Never throws.
    void pruneEmptyParents(const QString& folderName) const;

    // "." + leaf + ".deleting-" + a new UUID, the leaf shortened so that the name fits.
    static QString quarantineLeaf(const QString& leaf);
    // Takes the flow out of index.json and its folder off the disk through a hidden quarantine folder.
    // With a seen flow id, a folder whose record holds another flow (or none) is refused.
    void deleteFlow(const QString& folderName, const SeenTarget& seen = {}) const;
    // Deletes the flow only when its record has no screens and is not kept when empty.
    bool deleteFlowIfEmpty(const QString& folderName) const;

    // Reorder or rename entries of index.json; a missing or unreadable index is left alone.
    void renameCategoryInIndex(const QString& from, const QString& to) const;
    void moveCategory(const QString& name, const std::optional<QString>& before) const;
    void moveIndexedFlow(const QString& folderName, const std::optional<QString>& before) const;

    IndexWriter indexWriter;
    FolderMover folderMover;
    FolderRemover folderRemover;
    DirectoryCreator directoryCreator;

    // ---- screens: renumbering, per-screen records, recognised text ----
    using FileMover = std::function<void(const QString& from, const QString& to)>;
    using RecordWriter = std::function<void(const QByteArray& data, const QString& path)>;
    // One rename(2) that replaces an existing target.
    static FileMover defaultFileMover();
    // Through a hidden temporary file renamed over the target.
    static RecordWriter defaultRecordWriter();
    // Moves screen files, their originals and patch images.
    FileMover fileMover = defaultFileMover();
    // Writes meta.json and ocr.json.
    RecordWriter recordWriter = defaultRecordWriter();

    // The flow's record, or absent when meta.json can't be read or decoded.
    std::optional<FlowMeta> readMetaIfReadable(const QString& folderName) const;
    struct RecordFile {
        FlowMeta meta;
        QByteArray data;  // as read, to put back unchanged
    };
    // The same with the bytes it was decoded from.
    std::optional<RecordFile> readRecordFile(const QString& folderName) const;
    // The library-relative path of a flow's file, as journals name it.
    static QString relativeFile(const QString& folderName, const QString& filename);
    QString ocrPath(const QString& folderName) const;

    // "01.png", "02.mov", ...: position numbers at least two digits wide, extensions kept.
    static std::vector<QString> renumberedNames(const std::vector<ScreenRef>& screens);
    // "03.png" -> "03.orig.png", "notes" -> "notes.orig".
    static QString originalFilename(const QString& filename);
    // "03.png" -> "03.patch-<uuid>.png": a new name for one of the screen's patch images.
    static QString newPatchFilename(const QString& screenFilename);
    // Renames screen files (with originals, patch images and ocr.json entries) to match their
    // positions. Reads meta.json itself: write the record to renumber first.
    ThumbEdits renumberScreens(const QString& folderName) const;

    // Per-screen and per-flow record updates. Each rewrites meta.json and does nothing when
    // it can't be read or the screen (or pin) isn't there; empty lists and texts are stored
    // as absent. Write and index errors are thrown.
    void setEdits(const QString& folderName, const QString& filename,
                  const std::optional<std::vector<RedactShape>>& shapes, const std::optional<RedactStyle>& style,
                  const std::optional<std::vector<RedactPatch>>& patches) const;
    // Applies a still's edits to its entry as setEdits stores them.
    static void applyEdits(ScreenRef& screen, const std::optional<std::vector<RedactShape>>& shapes,
                           const std::optional<RedactStyle>& style,
                           const std::optional<std::vector<RedactPatch>>& patches);
    // With a `seen` target, a flow or screen file that is no longer what the user saw is left
    // alone (StaleTargetError), as is a record that can't be read.
    void setComments(const QString& folderName, const QString& filename,
                     const std::optional<std::vector<ScreenComment>>& comments, const SeenTarget& seen = {}) const;
    // Stores a screen's display name (none or empty removes it). False when the screen isn't
    // listed; a `seen` target is checked as for setComments.
    bool setScreenName(const QString& folderName, const QString& filename, const std::optional<QString>& name,
                       const SeenTarget& seen = {}) const;
    void setFigmaFileURL(const QString& folderName, const std::optional<QString>& url) const;
    void markCommentPosted(const QString& folderName, const QString& filename, const QString& commentId,
                           const QString& postedId, const QString& signature) const;
    // Forgets the pin's posted id and signature: its comment was deleted so it can be posted again.
    void markCommentUnposted(const QString& folderName, const QString& filename, const QString& commentId) const;
    void removePendingDelete(const QString& folderName, const QString& id) const;
    void removeCommentLocally(const QString& folderName, const QString& filename, const QString& commentId) const;
    void saveFigmaThreads(const QString& folderName,
                          const std::map<QString, std::vector<FigmaThread>>& threadsByScreen, Date pulledAt) const;
    // Stores one screen's lines in ocr.json, stamped with the time of the pixels they were read
    // from. False when they could not be written, and when the screen file is no longer the one
    // they were read from: nothing restores the text of pixels rewritten since.
    bool saveTextLines(const RecognisedText& text, const QString& folderName, const QString& filename) const;
    // The screen file's modification time in seconds since 1970 with nanoseconds; 0 when unknown.
    double imageMTime(const QString& folderName, const QString& filename) const;
    // Appends the posted ids of the leaving screens' pins, sorted, to the record's pending deletes.
    static void queuePendingDeletes(const std::vector<ScreenRef>& leaving, FlowMeta& meta);

    // ---- a still's edits: drawn in the background, put in place as one journaled step ----
    // New files of a still's save, written under temporary names at the library root (which
    // opening the library sweeps) until the journaled step moves them in.
    struct StagedStill {
        QString capture;                  // where the capture's bytes are read from
        std::optional<FileIdentity> screenWas;  // the screen file when the capture was taken
        std::optional<QString> original;  // a copy of the capture, when none was kept yet
        std::vector<std::pair<QString, QString>> patchImages;  // staged file, name in the flow folder
        QString screen;                   // the baked picture, or a copy of the capture
        void discard() const;
    };
    // Safe off the main thread, and throws with nothing staged left behind. The first takes a
    // copy of the capture unless the screen's own original was kept (through fileCopier,
    // keeping its time; see OriginalFiles);
    // the second writes the new patch images (name, PNG) and the screen: `picture`, or the
    // capture's bytes when none.
    StagedStill stageCapture(const QString& folderName, const QString& filename) const;
    void stageStillFiles(StagedStill& staged, const std::vector<std::pair<QString, QByteArray>>& patchImages,
                         const std::optional<QByteArray>& picture) const;
    // Renames the staged copy of the capture into the original's place unless the screen (as the
    // record lists it) has its own original there; a file another screen left under that name is
    // replaced. Under the flow's lock, once the screen file is known to be the one staged.
    void keepOriginal(const QString& folderName, const ScreenRef& screen, const StagedStill& staged) const;
    enum class StillSaved { saved, notRecorded, screenChanged };
    // Puts a staged still in place. The original goes first, outside the journal, and only for
    // a screen the record lists whose file is still the one staged: a faithful copy of the
    // capture harms nothing and a revert needs it. Then, as one journaled step, the
    // new patch images and the screen, the record and index, and last the screen's old bytes
    // and the patch images the record no longer lists. A run cut short is finished or undone
    // at the next open. Nothing is written when the screen file changed since it was staged
    // or the record or entry can't be read; a failed write of the record or index answers
    // notRecorded and other write errors are thrown, with everything put back either way.
    // The staged files are gone either way.
    StillSaved saveStillEdits(const QString& folderName, const QString& filename,
                              const std::optional<std::vector<RedactShape>>& shapes, const RedactStyle& style,
                              const std::vector<RedactPatch>& patches, const StagedStill& staged) const;

    // Puts a screen back as it was captured: its own kept original (see OriginalFiles) over
    // the screen file, its zones, style and patches out of the record, its patch images gone.
    // Throws StaleTargetError, changing nothing, when the screen file no longer has the `seen`
    // identity, and UnsafeNameError for a name that leaves the flow folder.
    void revertScreen(const QString& folderName, const QString& filename,
                      const std::optional<FileIdentity>& seen = std::nullopt) const;

    // ---- screen files: deleting, reordering, moving and duplicating ----
    using FileCopier = std::function<void(const QString& from, const QString& to)>;
    using FolderLister = std::function<QStringList(const QString& folder)>;
    // Copies a file over whatever is at the target.
    static FileCopier defaultFileCopier();
    static FolderLister defaultFolderLister();
    // Copies screen files, their originals and patch images when screens are duplicated.
    FileCopier fileCopier = defaultFileCopier();
    // Lists the folder that receives moved or copied screens.
    FolderLister folderLister = defaultFolderLister();
    // Copies a flow folder from outside when it is adopted, keeping modification times.
    static FileCopier defaultFolderCopier();
    FileCopier folderCopier = defaultFolderCopier();
    // Asked before each file is moved or copied into its provisional place, and once they all
    // are: true stops the operation there, before its records are written, putting back what
    // was moved or copied (StoreCancelledError). Never asked once the records are written.
    std::function<bool()> cancelled;

    struct DuplicatedScreens {
        ThumbEdits edits;
        std::vector<QString> newFilenames;  // final names of the copies, in order
    };

    // Each reads meta.json and throws StaleTargetError, changing nothing, when it can't be read
    // or no longer holds what `seen` says the user chose (of the source flow). Files of deleted screens are
    // set aside until the record and index are written; moved and copied files are put back
    // when the operation fails before its records are written. All end with renumberScreens.
    ThumbEdits deleteScreen(const QString& folderName, const QString& filename) const;
    ThumbEdits deleteScreens(const QString& folderName, const std::vector<QString>& filenames,
                             const SeenTarget& seen = {}) const;
    // Throws ScreenOrderError unless `orderedFilenames` names every screen exactly once.
    ThumbEdits reorderScreens(const QString& folderName, const std::vector<QString>& orderedFilenames,
                              const SeenTarget& seen = {}) const;
    // Moves screens (in their source order) into another flow as one block at `atIndex`,
    // clamped to the target's screens.
    ThumbEdits moveScreens(const QString& fromFolder, const std::vector<QString>& filenames, const QString& toFolder,
                           qint64 atIndex, const SeenTarget& seen = {}) const;
    // Copies screens into their own flow, right after the last of them.
    DuplicatedScreens duplicateScreens(const QString& folderName, const std::vector<QString>& filenames,
                                       const SeenTarget& seen = {}) const;
    // A name above every numbered .png/.mov name of `existing`: "03.png" after "02.mov".
    static QString nextScreenFilename(const QSet<QString>& existing, const QString& ext);

private:
    QString root_;
};

}  // namespace zembra
