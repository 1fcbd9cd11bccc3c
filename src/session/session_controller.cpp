#include "session/session_controller.h"

#include "capture/capture_wording.h"
#include "capture/frame_exporter.h"
#include "models/uuid_text.h"
#include "session/capture_save.h"
#include "session/leftover_sessions.h"
#include "session/session_error.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "json/json_coding.h"
#include "storage/change_will_finish_error.h"
#include "storage/stale_target_error.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QLocale>
#include <QSet>
#include <QtConcurrent>

#include <cmath>

namespace zembra {
namespace {

const QString kStagingFolder = QStringLiteral(".inprogress");

// Sessions running in this program, by id: never offered or removed as leftovers, also not by
// another window's controller. Main thread.
QSet<QString>& liveSessions()
{
    static QSet<QString> live;
    return live;
}

// Whether a session's staging folder is still someone's: a session running in this program,
// or a save of it pending, whose files may be on their way into a flow (offered, its screens
// could end in two places).
bool inUse(const FlowStore& store, const QString& sessionID)
{
    return liveSessions().contains(sessionID) || CaptureSave::pending(store, sessionID);
}

// The staging folder of a session of the library at `root`; absent for an id that names none.
std::optional<QString> stagingOf(const QString& root, const QString& sessionID)
{
    if (sessionID.isEmpty() || sessionID.contains(QLatin1Char('/')) || sessionID == QLatin1String(".") ||
        sessionID == QLatin1String(".."))
        return std::nullopt;
    const QString path = root + QLatin1Char('/') + kStagingFolder + QLatin1Char('/') + sessionID;
    if (!FileSystem::isDirectory(path))
        return std::nullopt;
    return path;
}

std::optional<QString> nilIfBlank(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString numberedName(int number, const QString& ext)
{
    return QString::asprintf("%02d.", number) + ext;
}

}  // namespace

SessionController::SessionController(FlowStore store, FrameGrab grab, Clock now, Encoder encode, QObject* parent)
    : QObject(parent), store_(std::move(store)), grab_(std::move(grab)), now_(std::move(now)), encode_(std::move(encode))
{
    // One writer: stills reach the disk in the order they were taken.
    stillPool_.setMaxThreadCount(1);
}

SessionController::~SessionController()
{
    stillPool_.waitForDone();
    if (sessionID_)
        liveSessions().remove(*sessionID_);
}

std::optional<SessionController::CapturedFrame> SessionController::exportFrame(const QImage& frame)
{
    QByteArray png = FrameExporter::pngData(frame);
    if (png.isEmpty())
        return std::nullopt;
    return CapturedFrame{std::move(png), frame.width(), frame.height()};
}

QString SessionController::defaultFlowName(Date date)
{
    const auto ms = static_cast<qint64>(std::floor(date.unixSeconds() * 1000.0));
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    return QStringLiteral("Flow ") + QLocale::c().toString(local, QStringLiteral("yyyy-MM-dd HH.mm.ss"));
}

QString SessionController::stagingPath(const QString& filename) const
{
    return *stagingDir_ + QLatin1Char('/') + filename;
}

void SessionController::start(const std::optional<QString>& appendingTo, const QString& flowId)
{
    if (isRecording_)
        return;
    std::shared_ptr<LibraryHold> hold = holdLibrary();
    const QString id = newUuidText();
    const QString staging = store_.root() + QLatin1Char('/') + kStagingFolder + QLatin1Char('/') + id;
    if (FileSystem::exists(staging))
        store_.folderRemover(staging);
    FolderLock lock = makeStaging(staging);
    beginSession(id, staging, appendingTo, flowId);
    libraryHold_ = std::move(hold);
    stagingLock_ = std::move(lock);
    startDate_ = now_();
    startedAt_ = startDate_;
    Q_EMIT startedAtChanged();
}

std::shared_ptr<LibraryHold> SessionController::holdLibrary() const
{
    LibraryHold::Outcome outcome = LibraryHold::take(store_.root());
    if (outcome.refused)
        throw SessionError(SessionError::Kind::libraryInUse);
    return std::move(outcome.hold);
}

FolderLock SessionController::makeStaging(const QString& staging)
{
    // Another program's open may take the folder, with nothing in it yet, for one left empty
    // and remove it before its lock is taken: it is made again then.
    for (int attempt = 0;; ++attempt) {
        try {
            store_.directoryCreator(staging, true);
            if (std::optional<FolderLock> lock = FolderLock::take(staging))
                return std::move(*lock);
        } catch (const FileError& e) {
            // Removed even before the file layer could look at it: made again, as below.
            if (e.kind() != FileError::Kind::notFound || e.path() != staging) {
                FolderLock::removeIfAbandoned(staging);
                throw;
            }
        }
        if (attempt == 20) {
            FolderLock::removeIfAbandoned(staging);
            throw FileError(FileError::Kind::createFailed, staging, QStringLiteral("It went away as soon as it was made"));
        }
    }
}

void SessionController::beginSession(const QString& id, const QString& staging, const std::optional<QString>& appendingTo,
                                     const QString& flowId)
{
    sessionID_ = id;
    liveSessions().insert(id);
    stagingDir_ = staging;
    pending_.clear();
    nextIndex_ = 1;
    unusedNumbers_.clear();
    stopRequest_.reset();
    lastWidth_ = lastHeight_ = 0;
    publishScreens();
    isRecording_ = true;
    Q_EMIT isRecordingChanged(true);
    appendTarget_ = appendingTo;
    appendFlowId_ = appendingTo ? flowId : QString();
}

void SessionController::followFolder(const QString& from, const QString& to)
{
    if (appendTarget_ == from)
        appendTarget_ = to;
}

QString SessionController::appendFolder() const
{
    const QString folder = *appendTarget_;
    if (appendFlowId_.isEmpty())
        return folder;
    try {
        if (const std::optional<FlowMeta> meta = store_.readMetaIfReadable(folder); meta && meta->id == appendFlowId_)
            return folder;
        // Moved by another program: the index names its folder now.
        for (const FlowSummary& flow : store_.loadIndexSnapshotForMutation().index.flows) {
            if (flow.id == appendFlowId_)
                return flow.folderName;
        }
    } catch (const std::exception&) {
    }
    return folder;  // checked again, and refused, under the flow's lock
}

std::vector<LeftoverSession> SessionController::leftoverSessions() const
{
    return leftoversIn(store_.root());
}

std::vector<LeftoverSession> SessionController::leftoversIn(const QString& root)
{
    std::vector<LeftoverSession> all = LeftoverSessions::find(root);
    const FlowStore store(root);
    std::erase_if(all, [&](const LeftoverSession& s) { return inUse(store, s.sessionID) || FolderLock::isHeld(s.path); });
    return all;
}

void SessionController::removeEmptyLeftovers(const QString& root)
{
    const FlowStore store(root);
    LeftoverSessions::removeEmpty(root, [&](const QString& sessionID) { return inUse(store, sessionID); });
}

void SessionController::discardLeftover(const FlowStore& store, const QString& sessionID)
{
    if (inUse(store, sessionID))
        return;
    const std::optional<QString> staging = stagingOf(store.root(), sessionID);
    if (!staging)
        return;
    // Offered a while ago: another program may have taken it up since. Held, it is ours to
    // remove: nothing else resumes it or writes into it meanwhile.
    std::optional<FolderLock> lock = FolderLock::take(*staging);
    if (!lock) {
        if (FileSystem::isDirectory(*staging))
            throw SessionError(SessionError::Kind::runningElsewhere);
        return;
    }
    lock->removeFolder(store.folderRemover);
}

void SessionController::resume(const QString& sessionID, const std::optional<QString>& appendingTo,
                               const QString& flowId)
{
    if (isRecording_)
        return;
    std::shared_ptr<LibraryHold> hold = holdLibrary();
    // Another window runs it (its lock is this program's), or its folder is gone.
    const std::optional<QString> staging = stagingOf(store_.root(), sessionID);
    if (liveSessions().contains(sessionID) || !staging)
        throw SessionError(SessionError::Kind::unknownSession);
    std::optional<FolderLock> lock = FolderLock::take(*staging);
    if (!lock) {
        throw SessionError(FileSystem::isDirectory(*staging) ? SessionError::Kind::runningElsewhere
                                                             : SessionError::Kind::unknownSession);
    }
    // What an earlier Stop of it left pending is settled first: undone, its screens are back
    // in staging; finished, they are in a flow and the session is no more.
    CaptureSave::settle(store_, sessionID);
    const std::vector<LeftoverSession> found = LeftoverSessions::find(store_.root());
    const auto it = std::find_if(found.begin(), found.end(), [&](const LeftoverSession& s) { return s.sessionID == sessionID; });
    if (it == found.end())
        throw SessionError(SessionError::Kind::unknownSession);

    beginSession(sessionID, it->path, appendingTo, flowId);
    libraryHold_ = std::move(hold);
    stagingLock_ = std::move(*lock);
    int highest = 0;
    std::optional<Date> earliest;
    for (const QString& filename : it->filenames) {
        const QString path = stagingPath(filename);
        highest = std::max(highest, QFileInfo(filename).completeBaseName().toInt());
        const Date written = Date::fromUnixSeconds(QFileInfo(path).lastModified().toMSecsSinceEpoch() / 1000.0);
        earliest = earliest ? std::min(*earliest, written) : written;
        pending_.push_back(PendingScreen{filename, written, CaptureSource::manual, nextTicket_++});
        if (!filename.endsWith(QLatin1String(".mov"))) {
            const QSize size = QImageReader(path).size();
            if (size.isValid()) {
                lastWidth_ = size.width();
                lastHeight_ = size.height();
            }
        }
    }
    nextIndex_ = highest + 1;
    startDate_ = earliest.value_or(now_());
    startedAt_ = startDate_;
    publishScreens();
    Q_EMIT startedAtChanged();
}

void SessionController::discardLeftover(const QString& sessionID)
{
    discardLeftover(store_, sessionID);
}

bool SessionController::addCapture(CaptureSource source)
{
    if (!isRecording_ || !stagingDir_ || stopRequest_)
        return false;
    const QImage frame = grab_ ? grab_() : QImage();
    if (frame.isNull())
        return false;
    const int number = nextIndex_++;
    const QString filename = numberedName(number, QStringLiteral("png"));
    const QString path = stagingPath(filename);
    const Encoder encode = encode_;
    QFuture<StillResult> result = QtConcurrent::run(&stillPool_, [encode, frame, path]() -> StillResult {
        const std::optional<CapturedFrame> captured = encode(frame);
        if (!captured)
            return {};
        try {
            FileSystem::writeFileAtomically(path, captured->pngData);
        } catch (const FileError& e) {
            qWarning("Still could not be staged: %s", e.what());
            return StillResult{false, CaptureWording::stillNotSaved(e.kind() == FileError::Kind::noSpace)};
        }
        return StillResult{true, QString(), captured->width, captured->height};
    });
    inFlight_.push_back(StillInFlight{filename, number, source, nextTicket_++, result});

    auto* watcher = new QFutureWatcher<StillResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        drainStills();
    });
    watcher->setFuture(result);
    return true;
}

void SessionController::drainStills()
{
    bool joined = false;
    while (!inFlight_.empty() && inFlight_.front().result.isFinished()) {
        const StillInFlight still = inFlight_.front();
        inFlight_.erase(inFlight_.begin());
        const StillResult result = still.result.result();
        if (!result.written) {
            // The next still takes the number, unless something later has taken one since.
            unusedNumbers_.insert(still.number);
            while (unusedNumbers_.remove(nextIndex_ - 1))
                --nextIndex_;
            Q_EMIT stillFailed(still.filename, result.message);
            continue;
        }
        pending_.push_back(PendingScreen{still.filename, now_(), still.source, still.ticket});
        // A clip committed while this still was being written joined later but was taken later.
        std::stable_sort(pending_.begin(), pending_.end(),
                         [](const PendingScreen& a, const PendingScreen& b) { return a.ticket < b.ticket; });
        lastWidth_ = result.width;
        lastHeight_ = result.height;
        joined = true;
        Q_EMIT stillStaged(still.filename);
    }
    if (joined)
        publishScreens();
    continuePendingStop();
}

void SessionController::waitForStills()
{
    stillPool_.waitForDone();
    drainStills();
}

std::optional<QString> SessionController::beginVideo(int width, int height)
{
    if (!isRecording_ || !stagingDir_ || pendingVideoFilename_ || stopRequest_)
        return std::nullopt;
    if (width > 0) {
        lastWidth_ = width;
        lastHeight_ = height;
    }
    const QString filename = numberedName(nextIndex_++, QStringLiteral("mov"));
    pendingVideoFilename_ = filename;
    Q_EMIT isRecordingVideoChanged(true);
    return stagingPath(filename);
}

bool SessionController::commitVideo()
{
    if (!isRecording_ || !stagingDir_ || !pendingVideoFilename_)
        return false;
    const QString filename = *pendingVideoFilename_;
    pendingVideoFilename_.reset();
    Q_EMIT isRecordingVideoChanged(false);
    bool staged = false;
    if (FileSystem::exists(stagingPath(filename))) {
        pending_.push_back(PendingScreen{filename, now_(), CaptureSource::manual, nextTicket_++});
        publishScreens();
        staged = true;
    }
    continuePendingStop();
    return staged;
}

void SessionController::deleteStaged(const QString& filename)
{
    if (!stagingDir_)
        return;
    const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const PendingScreen& s) { return s.filename == filename; });
    if (it == pending_.end())
        return;
    try {
        FileSystem::removeItem(stagingPath(filename));
    } catch (const FileError&) {
    }
    pending_.erase(it);
    publishScreens();
}

void SessionController::cancel()
{
    if (!isRecording_)
        return;
    waitForStills();
    isRecording_ = false;
    Q_EMIT isRecordingChanged(false);
    if (pendingVideoFilename_) {
        pendingVideoFilename_.reset();
        Q_EMIT isRecordingVideoChanged(false);
    }
    if (stagingDir_)
        removeStaging();
    stagingLock_.release();
    libraryHold_.reset();
    stagingDir_.reset();
    if (sessionID_)
        liveSessions().remove(*sessionID_);
    sessionID_.reset();
    pending_.clear();
    stopRequest_.reset();
    publishScreens();
    startedAt_.reset();
    Q_EMIT startedAtChanged();
    lastWidth_ = lastHeight_ = 0;
    appendTarget_.reset();
}

std::optional<QString> SessionController::stop(const StopRequest& request)
{
    std::exception_ptr willFinish;
    const std::optional<QString> folder = saveStaged(request, willFinish);
    if (willFinish)
        std::rethrow_exception(willFinish);
    return folder;
}

std::optional<QString> SessionController::saveStaged(const StopRequest& request, std::exception_ptr& willFinish)
{
    if (!isRecording_)
        return std::nullopt;
    if (pendingVideoFilename_)
        throw SessionError(SessionError::Kind::clipInProgress);
    waitForStills();
    if (!stagingDir_ || !sessionID_) {
        endSession();
        return std::nullopt;
    }
    // An earlier Stop that failed may have left its change pending, its files on their way
    // into a flow: settled first, so that each staged file is in staging or in that flow for
    // good. Finished forwards, those screens are saved in its flow.
    std::optional<QString> savedIn;
    for (const CaptureSave::Settled& settled : CaptureSave::settle(store_, *sessionID_)) {
        std::erase_if(pending_, [&](const PendingScreen& s) { return settled.filenames.contains(s.filename); });
        savedIn = settled.folderName;
    }
    if (savedIn)
        publishScreens();
    if (pending_.empty()) {
        removeStaging();
        endSession();
        return savedIn ? std::optional<QString>(store_.folderPath(*savedIn)) : std::nullopt;
    }

    std::vector<CaptureSave::StagedFile> files;
    for (const PendingScreen& screen : pending_)
        files.push_back({screen.filename, screen.capturedAt, screen.source});
    // Screens taken since join the flow the earlier Stop made: a second flow would have its id.
    std::optional<QString> appendTo = savedIn;
    if (appendTarget_ && !appendTo)
        appendTo = appendFolder();
    const QString flowId = savedIn ? QString() : appendFlowId_;
    // A still's save may write the record on another thread: not between the read and the
    // write of the flow appended to.
    const RecordLock held = store_.lockRecord(appendTo.value_or(QString()));
    // The folder is chosen before anything is written: a change that will be finished is
    // told by it too.
    const QString folderName = appendTo ? *appendTo : CaptureSave::newFlowFolder(store_, newFlow(request));
    try {
        if (appendTo)
            CaptureSave::appendTo(store_, *sessionID_, files, folderName, flowId, lastWidth_, lastHeight_);
        else
            CaptureSave::asNewFlow(store_, *sessionID_, files, newFlow(request), folderName);
    } catch (const StaleTargetError&) {
        // The flow is gone or another one took its folder: there is nothing to add to any more,
        // and what was staged is saved as a new flow instead.
        if (appendTarget_) {
            appendTarget_.reset();
            appendFlowId_.clear();
            Q_EMIT appendTargetGone();
        }
        throw;
    } catch (const ChangeWillFinishError&) {
        // The screens are in the flow for good; the next open finishes the rest.
        willFinish = std::current_exception();
    }
    // What is left in staging is an empty folder.
    removeStaging();
    endSession();
    return store_.folderPath(folderName);
}

CaptureSave::NewFlow SessionController::newFlow(const StopRequest& request) const
{
    CaptureSave::NewFlow flow;
    flow.id = *sessionID_;
    flow.name = request.name.trimmed();
    if (flow.name.isEmpty())
        flow.name = defaultFlowName(startDate_);
    flow.application = nilIfBlank(request.application);
    flow.categoryL1 = nilIfBlank(request.categoryL1);
    flow.deviceName = request.deviceName;
    flow.date = startDate_;
    flow.width = lastWidth_;
    flow.height = lastHeight_;
    return flow;
}

void SessionController::removeStaging()
{
    try {
        // Its lock file goes last: until then no other program takes the folder for a leftover.
        stagingLock_.removeFolder(store_.folderRemover);
    } catch (const std::exception& e) {
        qWarning("Staging folder could not be removed: %s", e.what());
    }
}

void SessionController::requestStop(const StopRequest& request)
{
    if (!isRecording_ || stopRequest_)
        return;
    stopRequest_ = request;
    if (pendingVideoFilename_ && clipStopper_)
        clipStopper_();
    continuePendingStop();
}

void SessionController::continuePendingStop()
{
    if (!stopRequest_ || pendingVideoFilename_ || !inFlight_.empty())
        return;
    const StopRequest request = *stopRequest_;
    stopRequest_.reset();
    try {
        std::exception_ptr willFinish;
        const std::optional<QString> folder = saveStaged(request, willFinish);
        if (willFinish)
            Q_EMIT stopWillFinish(folder.value_or(QString()), ChangeWillFinishError::fixedText());
        else
            Q_EMIT stopFinished(folder.value_or(QString()));
    } catch (const std::exception& e) {
        Q_EMIT stopFailed(QString::fromUtf8(e.what()));
    }
}

void SessionController::endSession()
{
    isRecording_ = false;
    Q_EMIT isRecordingChanged(false);
    stagingLock_.release();
    libraryHold_.reset();
    stagingDir_.reset();
    if (sessionID_)
        liveSessions().remove(*sessionID_);
    sessionID_.reset();
    startedAt_.reset();
    Q_EMIT startedAtChanged();
    stagedThumbnails_.clear();
    Q_EMIT stagedThumbnailsChanged(stagedThumbnails_);
    appendTarget_.reset();
    if (pendingVideoFilename_) {
        pendingVideoFilename_.reset();
        Q_EMIT isRecordingVideoChanged(false);
    }
}

void SessionController::publishScreens()
{
    stagedThumbnails_.clear();
    for (const PendingScreen& screen : pending_)
        stagedThumbnails_ << stagingPath(screen.filename);
    Q_EMIT screenCountChanged(screenCount());
    Q_EMIT stagedThumbnailsChanged(stagedThumbnails_);
}

}  // namespace zembra
