#pragma once

#include "export/app_archive.h"
#include "library/category_group.h"
#include "library/flow_indexing.h"
#include "library/flow_write_queue.h"
#include "library/library_change.h"
#include "storage/library_hold.h"
#include "library/screen_files_work.h"
#include "library/flows_outcome.h"
#include "library/store_outcome.h"
#include "models/flow_meta.h"
#include "models/flow_summary.h"
#include "models/media_counts.h"
#include "ocr/recognised_text.h"
#include "ocr/text_line.h"
#include "platform/text_recognizer.h"
#include "redaction/clip_save_error.h"
#include "redaction/patch_draft.h"
#include "storage/flow_store.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QThreadPool;

namespace zembra {

class AppSettings;
class RootStaging;

// Flow folder name -> (screen file name -> lower-cased recognised text).
using LibraryOcrIndex = std::map<QString, std::map<QString, QString>>;
// Flow folder name -> counts of stills and clips.
using LibraryMediaIndex = std::map<QString, MediaCounts>;

// The observable library one window shows. Its lists change only on reload(); the two
// indexes change as the indexing pass publishes, flow by flow. Every operation works on a
// fresh store over the library folder preference; when that preference changes the model
// reloads at once, so what it shows and where its operations write are the same library.
// Main thread only.
class FlowLibrary final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList applications READ applications NOTIFY applicationsChanged)
    Q_PROPERTY(std::vector<zembra::FlowSummary> summaries READ summaries NOTIFY summariesChanged)
    Q_PROPERTY(QStringList categoryOrder READ categoryOrder NOTIFY categoryOrderChanged)
    Q_PROPERTY(zembra::LibraryOcrIndex ocrIndex READ ocrIndex NOTIFY ocrIndexChanged)
    Q_PROPERTY(zembra::LibraryMediaIndex mediaIndex READ mediaIndex NOTIFY mediaIndexChanged)

public:
    enum class ImportConflictResolution { replace, duplicate };

    struct Inspection {
        AppArchive::Extracted extracted;
        int conflicts = 0;  // payload flows whose id the library already holds
    };

    struct ImportResult {
        QString application;  // the imported application's name, to select it
        int imported = 0;
        // manifest entries skipped (unreadable or unsafe record, or the flow they replace is
        // saving a clip) or not adopted; nothing of them is in the library
        int failed = 0;
        // adopted, but a file step failed after the adoption was marked made: the library's
        // next open finishes them (also counted in `imported`)
        int finishing = 0;
    };

    // Reads index.json and starts the indexing pass. `settings` must outlive the model.
    explicit FlowLibrary(AppSettings& settings, QObject* parent = nullptr);
    // The same with another recogniser for the indexing pass (tests).
    FlowLibrary(AppSettings& settings, std::shared_ptr<const TextRecognizer> recognizer, QObject* parent = nullptr);
    ~FlowLibrary() override;

    const QStringList& applications() const { return applications_; }
    const std::vector<FlowSummary>& summaries() const { return summaries_; }
    const QStringList& categoryOrder() const { return categoryOrder_; }
    const LibraryOcrIndex& ocrIndex() const { return ocrIndex_; }
    const LibraryMediaIndex& mediaIndex() const { return mediaIndex_; }
    // An indexing pass is running; one more is wanted when it ends.
    bool ocrIndexing() const { return ocrIndexing_; }
    bool ocrRerunRequested() const { return ocrRerunRequested_; }

    // A store over the library folder preference as it is now.
    FlowStore store() const;

    // ---- one program at a time ----
    // Another program has the library open: this model shows nothing of it and changes
    // nothing in it (no recovery, no index, no text) until it can take it. Absent while this
    // program has it, or where the folder takes no lock.
    const std::optional<LibraryLock::Refused>& inUse() const { return inUse_; }
    // Takes the library from a holder the file system can't check (another machine, no locks)
    // that the user says no longer runs, and opens it.
    void openOverruling();

    // ---- reading ----
    // Rebuilds the lists from index.json (empty when it can't be read) and asks for a pass.
    void reload();
    // Reads the flow's record from disk and caches it; absent on any failure. Waits for the
    // flow's record writes under way in the background first, so that what it reads can be
    // changed and saved back without undoing one.
    std::optional<FlowMeta> meta(const QString& folderName);
    std::optional<FlowMeta> cachedMeta(const QString& folderName) const;
    // The path of a screen file, existing or not; empty for names that leave the library.
    QString imageURL(const QString& folderName, const QString& filename) const;
    std::vector<CategoryGroup> categories(const QString& application) const;

    // ---- indexing ----
    // Starts a pass over the flows as listed now, or asks the running one for one rerun.
    void refreshOCRIndex();
    // The same over these flows alone; a running pass is asked for a rerun over all.
    void refreshOCRIndex(const QStringList& folders);

    // ---- flow and category operations ----
    // These return false when the store failed, or when they would move or remove the folder
    // of a flow that is saving a clip (see isSavingClip); the library reloads in whatever
    // state the disk is in.
    // With a `seen` target, a flow or screen that is no longer what the user saw is left alone
    // (StaleTargetError, after the reload).
    bool saveComments(const QString& folderName, const QString& filename, const std::vector<ScreenComment>& comments,
                      const SeenTarget& seen = {});
    // Refused (false) when the screen file is no longer the one the lines were read from.
    bool saveTextLines(const RecognisedText& text, const QString& folderName, const QString& filename);
    // These two say what the store found: done, failed (with why), or made and finished at the
    // library's next open, which counts as done (true): the change stands.
    // Logs "Flow deletion failed for <folder>: <reason>" on failure.
    // With a seen flow id, a folder that holds another flow by now is left alone
    // (StaleTargetError, after the reload).
    StoreOutcome deleteFlow(const QString& folderName, const SeenTarget& seen = {});
    StoreOutcome save(const FlowMeta& meta, const QString& folderName);
    // Stores a new name in the flow's record and index entry off the main thread, after the
    // flow's earlier background writes, then updates that flow's summary alone (no reload):
    // flowSummaryChanged. The future holds false when it could not be stored (nothing
    // changed then); it finishes on the main thread. A model destroyed meanwhile still
    // writes it.
    // Stores a typed name for the flow the user saw (`seenId`; empty: any). The future holds
    // what the store found: done, failed (with why), or made and finished at the next open.
    QFuture<StoreOutcome> saveFlowName(const QString& folderName, const QString& name, const QString& seenId = {});
    // Moves the flow's folder after its name; says what the store found, as save does.
    StoreOutcome renameFolder(const QString& folderName, const QString& newName);
    bool setFigmaFileURL(const QString& folderName, const std::optional<QString>& url);
    bool removePendingDelete(const QString& folderName, const QString& id);
    bool removeCommentLocally(const QString& folderName, const QString& filename, const QString& commentId);
    bool saveFigmaThreads(const QString& folderName, const std::map<QString, std::vector<FigmaThread>>& threadsByScreen,
                          Date pulledAt);
    bool moveCategory(const QString& name, const std::optional<QString>& before);
    // Does not reload: its callers reload after updating their thumbnails.
    bool deleteFlowIfEmpty(const QString& folderName);

    // Trims the new name; blank or unchanged does nothing. Merges into an existing category.
    // Says of each flow of the category whether it moved to the new one.
    FlowsOutcome renameCategory(const QString& application, const QString& from, const QString& to);
    // `before`: folder of the flow to precede, or none for the end; `category`: section the flow
    // was dropped into ("Uncategorized" clears it), or none to keep it.
    // Says what the store found of the flow's move into the category, as save does; the flow's
    // place in the order loses nothing when it can't be stored, and goes untold.
    StoreOutcome moveFlow(const QString& folderName, const std::optional<QString>& before,
                          const std::optional<QString>& category);
    // Says of each flow of the application whether its deletion stands.
    FlowsOutcome deleteApplication(const QString& application);
    // Throws the store's error, without reloading.
    QString createEmptyFlow(const std::optional<QString>& application, const QString& name,
                            const std::optional<QString>& categoryL1);

    // ---- screen files ----
    // The store's screen-file operations. They do not reload: the caller updates thumbnails
    // from the result, then reloads. They throw the store's errors, and FlowBusyError, changing
    // nothing, while a clip of a flow they touch is being saved: the bake ends by replacing the
    // file of its screen's name, which must then still be that screen's.
    // `seen` is what the user chose, checked by the store (StaleTargetError when it no longer holds).
    ThumbEdits deleteScreens(const QString& folderName, const std::vector<QString>& filenames,
                             const SeenTarget& seen = {});
    ThumbEdits reorderScreens(const QString& folderName, const std::vector<QString>& orderedFilenames,
                              const SeenTarget& seen = {});
    ThumbEdits moveScreens(const QString& fromFolder, const std::vector<QString>& filenames, const QString& toFolder,
                           qint64 atIndex, const SeenTarget& seen = {});
    FlowStore::DuplicatedScreens duplicateScreens(const QString& folderName, const std::vector<QString>& filenames,
                                                  const SeenTarget& seen = {});
    ThumbEdits renumberScreens(const QString& folderName);
    // The same two off the main thread, after the earlier background writes of the flows they
    // touch; the store still checks `seen` inside the operation. Progress goes by bytes copied
    // (duplicate) or files moved (move). When done, the model updates the flows touched alone
    // (flowSummaryChanged; a reload only when a flow was removed) and the feed hears of it, even
    // when a cancel came too late. A move that empties its source flow removes that flow. Both
    // throw FlowBusyError at once, like the others.
    ScreenFilesWork<FlowStore::DuplicatedScreens> duplicateScreensInBackground(const QString& folderName,
                                                                               const std::vector<QString>& filenames,
                                                                               const SeenTarget& seen = {});
    ScreenFilesWork<ThumbEdits> moveScreensInBackground(const QString& fromFolder, const std::vector<QString>& filenames,
                                                        const QString& toFolder, qint64 atIndex,
                                                        const SeenTarget& seen = {});
    // A clip of the flow is being saved. Until it is done the screen-file operations above and
    // the flow operations that move or remove the flow's folder (deleting, renaming, re-filing,
    // replacing on import) are refused; the UI can say so up front.
    bool isSavingClip(const QString& folderName) const;
    // A background write of the flow (a copy, a move, a saved name) is still under way: an
    // operation on it now would wait for that on the calling thread.
    bool hasWritesUnderWay(const QString& folderName) const;
    // Finishes once the flow's background writes started so far are done; its watchers hear of
    // it after the model has followed them.
    QFuture<void> afterWrites(const QString& folderName) const;

    // ---- one screen's records, for the screen editor ----
    std::vector<ScreenComment> comments(const QString& folderName, const QString& filename) const;
    std::vector<FigmaThread> figmaThreads(const QString& folderName, const QString& filename) const;
    // Only lines recognised from the screen file as it is now (same modification time), with
    // the identity of the file they stand for.
    std::optional<RecognisedText> textLines(const QString& folderName, const QString& filename) const;

    // ---- editing one screen ----
    // The screen file is always rendered from its saved original (a copy of the capture
    // taken at the first save), so saving again never stacks edits and revert brings the
    // capture back.
    struct ScreenEdits {
        std::vector<RedactShape> shapes;
        std::optional<RedactStyle> style;
        std::vector<PatchDraft> patches;  // those whose image could be loaded, with `file` set
    };
    // The saved original when there is one, else the screen file; empty for unsafe names.
    QString editingSourceURL(const QString& folderName, const QString& filename) const;
    // The screen's stored zones, style and clone patches; nothing when the record or entry is missing.
    ScreenEdits edits(const QString& folderName, const QString& filename) const;
    // Bakes a still (original, then patches, then zones) into a temporary file renamed over
    // the screen and records the edits. False when any step failed; the screen file is never
    // touched unless its original was kept first.
    // `seen`: the screen file's identity when the editor loaded it; a file that holds other bytes
    // by then is left alone (StaleTargetError).
    bool saveEdits(const QString& folderName, const QString& filename, const std::vector<RedactShape>& shapes,
                   const RedactStyle& style, const std::vector<PatchDraft>& patches,
                   const std::optional<FileIdentity>& seen = std::nullopt);
    // The same in the background: the drawing and writing, then the files put in place with the
    // record after the flow's earlier background writes. The future holds true, or a
    // StillEditError saying what failed; it finishes on the main thread.
    QFuture<bool> saveEditsInBackground(const QString& folderName, const QString& filename,
                                        const std::vector<RedactShape>& shapes, const RedactStyle& style,
                                        const std::vector<PatchDraft>& patches,
                                        const std::optional<FileIdentity>& seen = std::nullopt);
    // Re-encodes a clip from its original with the zones in the background; the record and the
    // reload follow on the main thread. No zones reverts the clip. A failed save holds a
    // ClipSaveError; false means it was refused (a bake of the clip under way) or cancelled.
    // The future reports progress in thousandths; cancelling it stops the bake and leaves the
    // clip as it was. A model destroyed meanwhile stops the bake, and records the edits when
    // the clip was baked already.
    QFuture<bool> saveVideoEdits(const QString& folderName, const QString& filename,
                                 const std::vector<RedactShape>& shapes, const RedactStyle& style,
                                 const std::optional<FileIdentity>& seen = std::nullopt);
    // Puts the screen's own original back over it and clears its edits, as one journaled store
    // step (FlowStore::revertScreen). False, with nothing changed, when that failed or a bake of
    // the clip is under way (its end would replace the restored capture); true also when the
    // library's next open finishes it.
    // Throws StaleTargetError, changing nothing, when the file no longer has the `seen` identity.
    bool revertScreen(const QString& folderName, const QString& filename,
                      const std::optional<FileIdentity>& seen = std::nullopt);
    bool hasOriginal(const QString& folderName, const QString& filename) const;
    // Stores the display name (none or empty removes it). False when it could not be stored.
    // With a `seen` target, a flow or screen file that is no longer what the user saw is left
    // alone (StaleTargetError, after the reload).
    bool renameScreen(const QString& folderName, const QString& filename, const std::optional<QString>& name,
                      const SeenTarget& seen = {});
    // Tests replace file operations of the store the editing operations work through.
    std::function<void(FlowStore&)> adjustEditingStore;

    // ---- the Figma export archive in a flow folder ----
    std::optional<QString> existingFigmaZip(const QString& folderName, const QString& flowName) const;
    void removeFigmaZip(const QString& folderName, const QString& flowName) const;
    std::optional<QString> exportToFigmaInFlowFolder(const QString& folderName) const;
    // The same through a copy of the store, so the archive can be written off the main thread.
    static std::optional<QString> exportToFigma(const FlowStore& store, const QString& folderName);

    // ---- application archive ----
    // Throws the archive's and the file system's errors; an unreadable index.json fails.
    void exportApplication(const QString& application, const QString& destination) const;
    // Unpacks the archive and counts payload flows whose id is in the library. The caller
    // passes the result to importArchive or cleans it up.
    Inspection inspectArchive(const QString& archive) const;
    // Imports the unpacked flows, cleans up and reloads. With `replace` a payload flow is
    // adopted and checked before the library's flow of that id is removed, so a failed adoption
    // loses nothing. Throws FileError (noSpace), importing nothing, when the payload can't fit.
    ImportResult importArchive(const AppArchive::Extracted& extracted, ImportConflictResolution resolution);
    static QString uniqueApplicationName(const QString& base, const QStringList& existing);

    // ---- the same work off the main thread ----
    // `progress` is called on a worker thread with the flows done and the flows to do. The
    // futures of operations that change the library finish after the model has reloaded, on
    // the main thread.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    // Asked on the worker thread as the work goes; true stops it, leaving nothing half-written:
    // no partial archive, no unpacked folder, only whole flows imported.
    using Cancelled = std::function<bool()>;
    QFuture<void> exportApplicationInBackground(const QString& application, const QString& destination,
                                                Cancelled cancelled = {}) const;
    QFuture<Inspection> inspectArchiveInBackground(const QString& archive, Cancelled cancelled = {}) const;
    // A stop leaves the flows imported so far and cleans up the unpacked archive.
    QFuture<ImportResult> importArchiveInBackground(const AppArchive::Extracted& extracted,
                                                    ImportConflictResolution resolution, Progress progress = {},
                                                    Cancelled cancelled = {});
    QFuture<FlowsOutcome> deleteApplicationInBackground(const QString& application, Progress progress = {});

Q_SIGNALS:
    void applicationsChanged(const QStringList& value);
    void summariesChanged(const std::vector<zembra::FlowSummary>& value);
    void categoryOrderChanged(const QStringList& value);
    void ocrIndexChanged(const zembra::LibraryOcrIndex& value);
    void mediaIndexChanged(const zembra::LibraryMediaIndex& value);
    // One flow's entries of the two indexes were published (after the whole-index signals), so
    // observers can update that flow alone.
    void flowIndexed(const QString& folderName);
    // Another model of the same library folder (another window) changed it; this model has
    // followed it already (read again the flows it names, or the whole library when it names
    // them not all). What it shows of those flows, its selection and editors follow.
    void changedElsewhere(const zembra::LibraryChange& change);
    // This model changed the library folder (announced to the others as well).
    void changedHere(const zembra::LibraryChange& change);
    // Media counts of flows the index had none for were read from their records, in a batch
    // (after the whole-index signal), ahead of the indexing pass.
    void mediaCounted();
    // One flow's summary changed in place (its name, its screen count); the lists keep their order.
    void flowSummaryChanged(const QString& folderName);
    // The library became another program's, or this one's (inUse).
    void inUseChanged();

private:
    // Takes the library, or shares this program's hold on it; false while another program has it.
    bool holdLibrary(bool overrule = false);
    void showNothing();
    // What importing needs of the model, taken on the main thread.
    struct ImportSnapshot {
        FlowStore store;
        std::map<QString, QString> folderOfId;  // the first index entry of an id wins
        QStringList applications;
        std::set<QString> savingClip;  // indexed folders with a clip bake under way
    };
    ImportSnapshot importSnapshot() const;
    static ImportResult adopt(const ImportSnapshot& snapshot, const AppArchive::Extracted& extracted,
                              ImportConflictResolution resolution, const Progress& progress,
                              const Cancelled& cancelled = {});
    std::vector<FlowSummary> flowsOf(const QString& application) const;
    // Folders of `savingClip` are not deleted: each counts as failed, with the busy error
    // logged; each failure is logged.
    static FlowsOutcome deleteFolders(const FlowStore& store, const std::vector<FlowSummary>& flows,
                                      const std::set<QString>& savingClip, const Progress& progress);
    std::set<QString> savingClipOf(const std::vector<QString>& folders) const;
    static int countConflicts(const AppArchive::Extracted& extracted, const QSet<QString>& ids);
    QSet<QString> flowIds() const;

    // Flows are scanned ahead in parallel (reading records, sidecars and file times); their
    // stills are recognised side by side, one engine per core, and each flow is finished and
    // published once its own stills are read.
    struct ScannedFlow {
        FlowIndexing::Outcome outcome;
        FlowIndexing::Recognitions recognised;
        int waiting = 0;  // recognitions of its stills not back yet
    };
    struct Pass {
        quint64 id = 0;
        QString root;
        QStringList folders;
        qsizetype nextScan = 0;  // the next folder to scan
        qsizetype finished = 0;  // how many folders are finished
        std::map<qsizetype, ScannedFlow> scanned;  // their recognitions under way
        // Set when the pass is dropped, so that its queued recognitions skip their work.
        std::shared_ptr<std::atomic<bool>> dropped = std::make_shared<std::atomic<bool>>(false);
    };
    // A clip bake under way, keyed by the clip's path.
    struct Bake {
        FlowStore store;  // of the library the clip is baked in
        QString flowPath;
        QString folderName;
        QString filename;
        std::vector<RedactShape> shapes;
        RedactStyle style;
        QFuture<bool> work;
        std::shared_ptr<QPromise<bool>> promise;
        std::shared_ptr<std::optional<ClipSaveError::Kind>> failure;  // why `work` answered false
        std::shared_ptr<RootStaging> staging;
        std::optional<FileIdentity> clipWas;  // the clip when the bake started
        std::shared_ptr<std::optional<QString>> baked;  // the baked clip, staged at the root
        // The copy of the capture staged at the root when the clip had no original of its own.
        std::shared_ptr<std::optional<QString>> original;
    };

    void libraryFolderChanged();
    // Tells the other models of this library folder what an operation did.
    void announce(LibraryChange change);
    void listen();
    void followElsewhere(const LibraryChange& change);
    void announceRewrite(const QString& folderName, const QString& filename);
    // Sets aside the hidden files clip bakes of earlier builds left in the flows' folders.
    void setAsideOldBakes();
    // Reads the media counts of the flows the index has none for from their records, in the
    // background, so the counts do not wait for the indexing pass to reach each flow.
    void countMedia();
    void dropPass();
    void scanAhead();
    void flowScanned(quint64 passId, qsizetype position, FlowIndexing::Outcome outcome);
    void stillRecognised(quint64 passId, qsizetype position, std::optional<FlowIndexing::Recognition> recognition);
    // Finishes the flow once its scan and all its recognitions are back.
    void finishIfRead(qsizetype position);
    void finishFlow(const QString& folderName, ScannedFlow flow);
    void publish(const QString& folderName, const FlowIndexing::Derived& derived);
    // A still's pixels were rewritten: its recognised text is searched no more until the
    // next pass has read the new pixels.
    void forgetScreenText(const QString& folderName, const QString& filename);
    void finishPass();
    template <class Work, class Done>
    void runInBackground(QThreadPool& pool, Work work, Done done);
    static QThreadPool& scanningPool();

    // Runs `operation(store, total, emptied)` on the write queues of `folders`, as the
    // screen-file operations in the background do (see duplicateScreensInBackground).
    template <class Result, class Operation>
    ScreenFilesWork<Result> screenFilesInBackground(const std::vector<QString>& folders, Operation operation);
    // After an operation on these flows, of this model or another window's: each one's summary,
    // media counts and cached record follow its record as read after it; the indexing pass
    // looks at them alone. A flow removed, unreadable or unlisted reloads the lists instead.
    void followFlows(const std::vector<std::pair<QString, std::optional<FlowMeta>>>& records, bool removed);
    // The same after reading these flows' records here.
    void followFlows(const std::vector<QString>& folders);

    void requireNoClipBeingSaved(const QString& folderName) const;
    // Files the flow under `category` (none: no category) through `store`; the folder it is in
    // afterwards. Throws the store's error, StaleTargetError when its record can't be read.
    QString refile(const FlowStore& store, const QString& folderName, const std::optional<QString>& category) const;
    // Waits for the flow's background record writes posted so far. Main-thread operations
    // that read the record apart from writing it, or move its screen files, call it first.
    void settle(const QString& folderName) const;
    // Puts a finished bake in place with the record, or removes what it staged; the error
    // the save failed with, or none.
    static std::exception_ptr recordBake(const Bake& bake);
    // The folder the flow listed at `folderName` is in once a pending change that puts it in
    // place is finished (finishing it first); `folderName` itself when none is pending. Throws
    // the store's PendingChangeError when that change can't be finished yet.
    QString followPendingInstall(const QString& folderName) const;

    AppSettings& settings_;
    // Let go last, once every write of the model has ended.
    std::shared_ptr<LibraryHold> hold_;
    std::optional<LibraryLock::Refused> inUse_;
    std::shared_ptr<const TextRecognizer> recognizer_;

    QStringList applications_;
    std::vector<FlowSummary> summaries_;
    QStringList categoryOrder_;
    LibraryOcrIndex ocrIndex_;
    LibraryMediaIndex mediaIndex_;
    bool ocrIndexing_ = false;
    bool ocrRerunRequested_ = false;
    std::map<QString, FlowMeta> metaCache_;
    // Clips with a bake under way: nothing else may replace or move them until it ends.
    std::map<QString, Bake> bakes_;

    Pass pass_;
    quint64 passCount_ = 0;
    quint64 countings_ = 0;  // media count reads started; older ones' answers are dropped
    QString bakesSweptIn_;  // the library root whose flows were swept
    QMetaObject::Connection feed_;
    // Last, so that it is gone (its writes done) before anything else of the model.
    mutable FlowWriteQueue writes_;
};

}  // namespace zembra
