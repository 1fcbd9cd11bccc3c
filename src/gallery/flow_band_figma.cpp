/*
 * Holds the Figma state of one flow's band and runs its background jobs. The archive lookup, the
 * comment sync and the export run off the main thread, and their continuations return on the
 * application object, checking a QPointer for the band. Process-wide key sets allow one sync and
 * one export per flow across all bands. Sync results are written through library callbacks that
 * outlive the band; the sync's end reloads the library, shows a note and may start one queued
 * quiet sync.
 */
#include "gallery/flow_band_figma.h"

#include "export/figma_export.h"
#include "figma/figma_auto_link.h"
#include "figma/figma_comment_sync.h"
#include "figma/figma_file_link.h"
#include "figma/figma_publishable_work.h"
#include "library/flow_library.h"
#include "shell/app_notifier.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace zembra {
namespace {

// Flows with a sync or an export under way, by library root and folder, for every window.
QSet<QString>& runningSyncs()
{
    // Function-local statics: one set per process, shared by every band. Entries are root|folder
    // keys from runKey(), inserted when a job starts and removed in its continuation.
    static QSet<QString> keys;
    return keys;
}

QSet<QString>& runningExports()
{
    static QSet<QString> keys;
    return keys;
}

// One thread for the archive lookups of bands coming into view, beside the thumbnails' pool.
QThreadPool& lookupPool()
{
    // Capped at one thread, so the archive lookups of many bands run one after another.
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

// The library's writes report failure by returning false; the sync counts a throw as a failed operation.
void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

}  // namespace

FlowBandFigma::FlowBandFigma(FlowLibrary& library, FlowSummary flow, FlowFigmaServices services, QObject* parent)
    : QObject(parent), library_(library), flow_(std::move(flow)), services_(std::move(services))
{
}

FlowBandFigma::~FlowBandFigma() = default;

QDateTime FlowBandFigma::now() const
{
    return services_.now ? services_.now() : QDateTime::currentDateTime();
}

QString FlowBandFigma::runKey() const
{
    // The root is part of the key, so equal folder names in two libraries do not block each other.
    return library_.store().root() + QLatin1Char('|') + flow_.folderName;
}

void FlowBandFigma::setDelays(int noteMs, int promptMs)
{
    noteMs_ = noteMs;
    promptMs_ = promptMs;
}

void FlowBandFigma::setMeta(const FlowMeta& meta)
{
    // Only a first record or a changed file URL emits changed(); other fields are taken in
    // silently.
    const bool linkChanged = !meta_ || meta_->figmaFileURL != meta.figmaFileURL;
    meta_ = meta;
    if (linkChanged)
        Q_EMIT changed();
}

void FlowBandFigma::refreshMeta()
{
    meta_ = library_.meta(flow_.folderName);
    Q_EMIT changed();
}

void FlowBandFigma::load()
{
    // The worker gets copies of the store, the folder and a record holding only the name, from
    // which the archive's file name is derived; an exception there reads as no archive.
    const FlowStore store = library_.store();
    FlowMeta named;
    named.name = flow_.name;
    const QString folder = flow_.folderName;
    const QPointer<FlowBandFigma> self(this);
    QtConcurrent::run(&lookupPool(), [store, folder, named]() -> std::optional<std::pair<QString, QDateTime>> {
        try {
            const QString path = store.filePath(folder, FigmaExport::archiveFileName(named));
            const QFileInfo info(path);
            if (!info.exists())
                return std::nullopt;
            return std::pair{path, info.lastModified()};
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }).then(QCoreApplication::instance(), [self](const std::optional<std::pair<QString, QDateTime>>& found) {
        // Dropped when the band is gone, nothing was found, an archive is already known, or an
        // export is running whose result takes precedence.
        if (!self || !found || self->zipPath_ || self->exporting_)
            return;
        self->zipPath_ = found->first;
        self->exportedAt_ = found->second.isValid() ? std::optional(found->second) : std::nullopt;
        Q_EMIT self->chipChanged();
        Q_EMIT self->changed();
    });
}

bool FlowBandFigma::idle() const
{
    return !publishing_ && !followUpDue_ && !exporting_ && !note_ && !zipPath_ && !linkPopover_ &&
           !pendingLinkPrompt_ && editorsOpen_ == 0;
}

// ---- comment sync and its note ----

void FlowBandFigma::publishComments(bool quiet)
{
    // Read from the library rather than meta_, so the sync sees the flow as stored now; no record
    // means there is nothing to sync.
    const std::optional<FlowMeta> m = library_.meta(flow_.folderName);
    meta_ = m;
    Q_EMIT changed();
    if (!m)
        return;
    const std::optional<QString> token = services_.token ? nonEmpty(services_.token()) : std::nullopt;
    if (!token || !services_.makeApi) {
        if (!quiet)
            showPublishNote(PublishNote::missingTokenText(), true, PublishNoteAction::openFigmaSettings);
        return;
    }
    const QString key = runKey();
    // A sync already running for this flow, from this band or another window's, makes the call a
    // no-op; the key goes in before the sync starts.
    if (publishing_ || runningSyncs().contains(key))
        return;
    runningSyncs().insert(key);
    publishing_ = true;
    clearPublishNote();

    const QPointer<FlowLibrary> lib(&library_);
    const QString folder = flow_.folderName;
    FigmaPublishPersistence persistence;
    // The callbacks capture the library through a QPointer and the folder by value, never the
    // band, so they still work after the band is dropped; each throws when the library is gone or
    // its write fails.
    persistence.markPosted = [lib, folder](const QString& file, const QString& pin, const QString& figmaId,
                                           const QString& signature) {
        require(bool(lib), "the library is gone");
        lib->store().markCommentPosted(folder, file, pin, figmaId, signature);
    };
    persistence.markUnposted = [lib, folder](const QString& file, const QString& pin) {
        require(bool(lib), "the library is gone");
        lib->store().markCommentUnposted(folder, file, pin);
    };
    persistence.clearPendingDelete = [lib, folder](const QString& figmaId) {
        require(lib && lib->removePendingDelete(folder, figmaId), "the pending delete was not cleared");
    };
    persistence.removeLocalPin = [lib, folder](const QString& file, const QString& pin) {
        require(lib && lib->removeCommentLocally(folder, file, pin), "the pin was not removed");
    };
    persistence.saveThreads = [lib, folder](const FigmaPublishPersistence::ThreadsByScreen& threads, Date at) {
        require(lib && lib->saveFigmaThreads(folder, threads, at), "the threads were not saved");
    };

    const QPointer<FlowBandFigma> self(this);
    FigmaCommentSync::run(*m, services_.makeApi(*token), std::move(persistence))
        .then(QCoreApplication::instance(), [self, lib, folder, key, quiet](const FigmaSyncResult& result) {
            // The key is released first and whether or not the band survives, so a later call from
            // any band can start again.
            runningSyncs().remove(key);
            // The library reloads and open editors pull their threads, even when the band is gone.
            if (lib)
                lib->reload();
            if (self)
                self->finishSync(result, quiet, folder);
            AppNotifier::shared().postFigmaThreadsRefreshed(folder);
        });
    Q_EMIT changed();
}

void FlowBandFigma::finishSync(const FigmaSyncResult& result, bool quiet, const QString& folder)
{
    publishing_ = false;
    if (!quiet)
        showPublishNote(PublishNote::summaryText(result), PublishNote::isWarning(result),
                        PublishNote::actionFor(result));
    meta_ = library_.meta(folder);
    Q_EMIT metaChanged();
    Q_EMIT changed();
    if (followUpDue_) {
        // However many follow-ups were asked for during the run, only one sync runs after it.
        followUpDue_ = false;
        // After the notification of this run, so editors see both in order.
        QTimer::singleShot(0, this, [this] { publishComments(true); });
    }
}

void FlowBandFigma::showPublishNote(const QString& text, bool isError, PublishNoteAction action)
{
    // Each show or clear bumps the generation, so a timer hides only its own note. Note A at 0 s
    // is generation 1 and note B at 2 s is generation 2; A's timer at 5 s finds 2 and leaves B,
    // whose own timer hides it at 7 s.
    const int generation = ++noteGeneration_;
    note_ = text;
    noteIsError_ = isError;
    noteAction_ = action;
    Q_EMIT changed();
    QTimer::singleShot(noteMs_, this, [this, generation] {
        if (noteGeneration_ != generation)
            return;
        note_.reset();
        Q_EMIT changed();
    });
}

void FlowBandFigma::clearPublishNote()
{
    ++noteGeneration_;
    note_.reset();
    noteAction_ = PublishNoteAction::none;
    Q_EMIT changed();
}

void FlowBandFigma::tapNote()
{
    switch (noteAction_) {
    case PublishNoteAction::none: break;
    case PublishNoteAction::openFigmaSettings: openFigmaSettings(); break;
    case PublishNoteAction::openLinkPopover: showLinkPrompt(); break;
    }
    clearPublishNote();
}

// ---- the editor ----

FlowBandFigma::EditorCloseSync FlowBandFigma::editorCloseSync(const std::optional<FlowMeta>& meta, bool publishing)
{
    // No record, no link or a sync under way gives nothing. Otherwise, one or more publishable
    // items get a full publish with its note, and none get a quiet resync.
    if (!meta || !meta->figmaFileURL || publishing)
        return EditorCloseSync::none;
    return FigmaPublishableWork::count(*meta) >= 1 ? EditorCloseSync::publish : EditorCloseSync::resync;
}

void FlowBandFigma::editorOpened()
{
    // The count keeps idle() false while any editor is open; a linked flow with no sync under way
    // is quietly synced so the editor sees current threads.
    ++editorsOpen_;
    if (!meta_)
        meta_ = library_.meta(flow_.folderName);
    if (meta_ && meta_->figmaFileURL && !publishing_)
        publishComments(true);
}

void FlowBandFigma::editorClosed()
{
    editorsOpen_ = std::max(0, editorsOpen_ - 1);
    meta_ = library_.meta(flow_.folderName);
    // The nonce rises on each close, and the record is read again before the sync is chosen from
    // it.
    ++editNonce_;
    Q_EMIT metaChanged();
    Q_EMIT picturesStale();
    Q_EMIT changed();
    switch (editorCloseSync(meta_, publishing_)) {
    case EditorCloseSync::publish: publishComments(false); break;
    case EditorCloseSync::resync: publishComments(true); break;
    case EditorCloseSync::none: break;
    }
}

void FlowBandFigma::followUpSync()
{
    // Never alongside a running sync: once it has finished.
    if (publishing_)
        followUpDue_ = true;
    else
        publishComments(true);
}

void FlowBandFigma::replySettled(FigmaThreadActions::Outcome outcome)
{
    if (outcome == FigmaThreadActions::Outcome::failed)
        return;
    followUpSync();
    // After the sync's start, which clears the note.
    if (outcome == FigmaThreadActions::Outcome::threadGone)
        showPublishNote(PublishNote::threadDeletedText(), true, PublishNoteAction::none);
}

void FlowBandFigma::threadDeleted(FigmaThreadActions::Outcome outcome)
{
    // Only a confirmed deletion starts a follow-up sync; other outcomes leave the band as it is.
    if (outcome == FigmaThreadActions::Outcome::done)
        followUpSync();
}

FigmaThreadActions FlowBandFigma::threadActions() const
{
    return FigmaThreadActions(services_.token, services_.makeApi);
}

// ---- the link ----

void FlowBandFigma::openInFigma()
{
    if (const std::optional<QUrl> url = FigmaThreadActions::openURL(link()); url && services_.openUrl)
        services_.openUrl(*url);
}

void FlowBandFigma::relink()
{
    // Reopens the popover with the current link as its text and drops any deferred prompt, so an
    // empty prompt does not show later.
    linkText_ = link().value_or(QString());
    linkPopover_ = true;
    pendingLinkPrompt_ = false;
    pendingLinkPromptAt_.reset();
    Q_EMIT changed();
}

void FlowBandFigma::unlink()
{
    library_.setFigmaFileURL(flow_.folderName, std::nullopt);
    pendingLinkPrompt_ = false;
    pendingLinkPromptAt_.reset();
    refreshMeta();
    clearPublishNote();
}

void FlowBandFigma::setLinkText(const QString& text)
{
    if (text == linkText_)
        return;
    linkText_ = text;
    Q_EMIT changed();
}

bool FlowBandFigma::linkTextIsLink() const { return FigmaFileLink::key(linkText_).has_value(); }

void FlowBandFigma::showLinkPrompt()
{
    linkText_.clear();
    linkPopover_ = true;
    Q_EMIT changed();
}

void FlowBandFigma::dismissLinkPopover()
{
    if (!linkPopover_)
        return;
    linkPopover_ = false;
    Q_EMIT changed();
}

void FlowBandFigma::prefillLinkFromClipboard()
{
    // Fills only an empty field, and only with clipboard text that, once trimmed, parses as a
    // Figma file link.
    if (!linkText_.isEmpty() || !services_.clipboardText)
        return;
    const std::optional<QString> clip = services_.clipboardText();
    if (!clip)
        return;
    const QString trimmed = clip->trimmed();
    if (FigmaFileLink::key(trimmed))
        setLinkText(trimmed);
}

void FlowBandFigma::saveFigmaLink()
{
    // Stored in its one https form, so what is opened later is never the typed text.
    const std::optional<QString> canonical = FigmaFileLink::canonicalURL(linkText_);
    // Text that does not parse changes nothing, and the popover stays open.
    if (!canonical)
        return;
    library_.setFigmaFileURL(flow_.folderName, *canonical);
    linkPopover_ = false;
    pendingLinkPrompt_ = false;
    pendingLinkPromptAt_.reset();
    clearPublishNote();
    refreshMeta();
}

bool FlowBandFigma::autoLinkAndPublishIfStamped()
{
    // Proceeds only for a flow that is neither syncing nor linked, and only when
    // FigmaAutoLink::decide says to adopt the clipboard's link.
    if (publishing_ || link())
        return false;
    const std::optional<QString> clip = services_.clipboardText ? services_.clipboardText() : std::nullopt;
    const FigmaAutoLink::Action action = FigmaAutoLink::decide(clip, flow_.id, link());
    if (action.kind != FigmaAutoLink::Action::Kind::adopt)
        return false;
    // Checked against the stored record too, since meta_ may be older than a link saved meanwhile.
    const std::optional<FlowMeta> stored = library_.meta(flow_.folderName);
    if (!stored || stored->figmaFileURL)
        return false;
    const std::optional<QString> canonical = FigmaFileLink::canonicalURL(action.link);
    if (!canonical)
        return false;
    library_.setFigmaFileURL(flow_.folderName, *canonical);
    refreshMeta();
    const std::optional<QString> typed = FigmaFileLink::key(linkText_);
    // The popover closes only when it is empty or its typed link names the same file; a different
    // typed link stays for the user.
    if (linkText_.isEmpty() || (typed && typed == FigmaFileLink::key(*canonical)))
        dismissLinkPopover();
    publishComments(false);
    return true;
}

void FlowBandFigma::applicationActivated()
{
    if (autoLinkAndPublishIfStamped()) {
        pendingLinkPrompt_ = false;
        pendingLinkPromptAt_.reset();
        Q_EMIT changed();
        return;
    }
    if (pendingLinkPrompt_) {
        // A prompt deferred at 10:00:00 shows on activation at 10:02:59 (179000 ms < 180000), but
        // not at 10:03:00; without a stamp it never counts as recent.
        const bool recent =
            pendingLinkPromptAt_ && pendingLinkPromptAt_->msecsTo(now()) < qint64(promptWindowSeconds * 1000);
        pendingLinkPrompt_ = false;
        pendingLinkPromptAt_.reset();
        Q_EMIT changed();
        if (recent) {
            const std::optional<FlowMeta> m = library_.meta(flow_.folderName);
            // A link added meanwhile cancels the prompt and also skips the clipboard prefill
            // below.
            if (m && m->figmaFileURL)
                return;
            clearPublishNote();
            showLinkPrompt();
        }
    }
    if (linkPopover_)
        prefillLinkFromClipboard();
}

void FlowBandFigma::openFigmaSettings()
{
    if (services_.openFigmaSettings)
        services_.openFigmaSettings();
}

// ---- the export archive ----

void FlowBandFigma::exportFlow()
{
    const QString key = runKey();
    // Same guard as the sync: one export per flow across all bands, keyed before the work starts.
    if (exporting_ || runningExports().contains(key))
        return;
    runningExports().insert(key);
    exporting_ = true;
    Q_EMIT changed();
    const QPointer<FlowBandFigma> self(this);
    // QtConcurrent copies the store and folder into a task on Qt's global pool; the continuation
    // runs on the main thread.
    QtConcurrent::run(&FlowLibrary::exportToFigma, library_.store(), flow_.folderName)
        .then(QCoreApplication::instance(), [self, key](const std::optional<QString>& path) {
            runningExports().remove(key);
            if (!self)
                return;
            self->exporting_ = false;
            // A failed export gives no path and only clears the running flag, so an archive
            // already shown stays.
            if (path) {
                self->zipPath_ = path;
                self->exportedAt_ = self->now();
                Q_EMIT self->chipChanged();
            }
            Q_EMIT self->changed();
        });
}

void FlowBandFigma::dismissFigmaChip()
{
    const std::optional<QString> path = zipPath_;
    zipPath_.reset();
    exportedAt_.reset();
    Q_EMIT chipChanged();
    Q_EMIT changed();
    if (path)
        QFile::remove(*path);
    // After promptMs_ (450 ms by default), a flow still unlinked asks for its link. The prompt
    // shows at once if the app is active or no activity check was supplied; otherwise it is
    // stamped and left for applicationActivated().
    QTimer::singleShot(promptMs_, this, [this] {
        const std::optional<FlowMeta> m = library_.meta(flow_.folderName);
        if (!m || m->figmaFileURL)
            return;
        if (!services_.applicationActive || services_.applicationActive()) {
            clearPublishNote();
            showLinkPrompt();
        } else {
            pendingLinkPrompt_ = true;
            pendingLinkPromptAt_ = now();
            Q_EMIT changed();
        }
    });
}

}  // namespace zembra
