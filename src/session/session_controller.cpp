#include "session/session_controller.h"

#include "capture/capture_wording.h"
#include "capture/frame_exporter.h"
#include "models/uuid_text.h"
#include "session/leftover_sessions.h"
#include "session/session_error.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "json/json_coding.h"
#include "storage/slug.h"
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

std::optional<QString> nilIfBlank(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString extensionOf(const QString& filename)
{
    const QString suffix = QFileInfo(filename).suffix();
    return suffix.isEmpty() ? QStringLiteral("png") : suffix;
}

QString numberedName(int number, const QString& ext)
{
    return QString::asprintf("%02d.", number) + ext;
}

}  // namespace

// The steps a save took, undone in reverse when a later step fails, so that a failed save
// leaves the library as it was and every staged file back in staging.
class SessionController::Undo {
public:
    void createdFolder(const QString& path)
    {
        steps_.push_back([path] {
            if (FileSystem::exists(path) && FileSystem::entryNames(path).isEmpty())
                FileSystem::removeItem(path);
        });
    }
    void movedFile(const QString& from, const QString& to)
    {
        steps_.push_back([from, to] { FileSystem::moveItem(to, from); });
    }
    void wroteFile(const QString& path, const std::optional<QByteArray>& previous)
    {
        steps_.push_back([path, previous] {
            if (previous)
                FileSystem::writeFileAtomically(path, *previous);
            else if (FileSystem::exists(path))
                FileSystem::removeItem(path);
        });
    }
    void rollback() noexcept
    {
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
            try {
                (*step)();
            } catch (const std::exception& e) {
                qWarning("Capture session rollback step failed: %s", e.what());
            }
        }
        steps_.clear();
    }

private:
    std::vector<std::function<void()>> steps_;
};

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
    const QString id = newUuidText();
    const QString staging = store_.root() + QLatin1Char('/') + kStagingFolder + QLatin1Char('/') + id;
    if (FileSystem::exists(staging))
        store_.folderRemover(staging);
    store_.directoryCreator(staging, true);
    beginSession(id, staging, appendingTo, flowId);
    startDate_ = now_();
    startedAt_ = startDate_;
    Q_EMIT startedAtChanged();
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
    std::erase_if(all, [](const LeftoverSession& s) { return liveSessions().contains(s.sessionID); });
    return all;
}

void SessionController::discardLeftover(const FlowStore& store, const QString& sessionID)
{
    for (const LeftoverSession& s : leftoversIn(store.root())) {
        if (s.sessionID == sessionID)
            store.folderRemover(s.path);
    }
}

void SessionController::resume(const QString& sessionID, const std::optional<QString>& appendingTo,
                               const QString& flowId)
{
    if (isRecording_)
        return;
    const std::vector<LeftoverSession> found = leftoverSessions();
    const auto it = std::find_if(found.begin(), found.end(), [&](const LeftoverSession& s) { return s.sessionID == sessionID; });
    if (it == found.end())
        throw SessionError(SessionError::Kind::unknownSession);

    beginSession(sessionID, it->path, appendingTo, flowId);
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
    if (stagingDir_) {
        try {
            if (FileSystem::exists(*stagingDir_))
                store_.folderRemover(*stagingDir_);
        } catch (const std::exception& e) {
            qWarning("Staging folder could not be removed: %s", e.what());
        }
    }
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
    if (!isRecording_)
        return std::nullopt;
    if (pendingVideoFilename_)
        throw SessionError(SessionError::Kind::clipInProgress);
    waitForStills();
    if (!stagingDir_ || !sessionID_) {
        endSession();
        return std::nullopt;
    }
    if (pending_.empty()) {
        try {
            if (FileSystem::exists(*stagingDir_))
                store_.folderRemover(*stagingDir_);
        } catch (const std::exception& e) {
            qWarning("Staging folder could not be removed: %s", e.what());
        }
        endSession();
        return std::nullopt;
    }

    Undo undo;
    QString flowPath;
    // A still's save may write the record on another thread: not between the read, the write
    // and a rollback of the flow appended to.
    const std::optional<QString> appendTo = appendTarget_ ? std::optional<QString>(appendFolder()) : std::nullopt;
    const RecordLock held = store_.lockRecord(appendTo.value_or(QString()));
    try {
        flowPath = appendTo ? saveByAppending(*appendTo, undo) : saveAsNewFlow(request, undo);
    } catch (const StaleTargetError&) {
        undo.rollback();
        // The flow is gone or another one took its folder: there is nothing to add to any more,
        // and what was staged is saved as a new flow instead.
        if (appendTo) {
            appendTarget_.reset();
            appendFlowId_.clear();
            Q_EMIT appendTargetGone();
        }
        throw;
    } catch (...) {
        undo.rollback();
        throw;
    }
    // The flow is complete; what is left in staging is an empty folder.
    try {
        store_.folderRemover(*stagingDir_);
    } catch (const std::exception& e) {
        qWarning("Staging folder could not be removed after saving: %s", e.what());
    }
    endSession();
    return flowPath;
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
        const std::optional<QString> folder = stop(request);
        Q_EMIT stopFinished(folder.value_or(QString()));
    } catch (const std::exception& e) {
        Q_EMIT stopFailed(QString::fromUtf8(e.what()));
    }
}

void SessionController::endSession()
{
    isRecording_ = false;
    Q_EMIT isRecordingChanged(false);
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

std::vector<ScreenRef> SessionController::moveStaged(const QString& flowPath,
                                                     const std::function<QString(const QString& ext)>& nameFor, Undo& undo)
{
    std::vector<ScreenRef> screens;
    for (const PendingScreen& entry : pending_) {
        const QString name = nameFor(extensionOf(entry.filename));
        const QString from = stagingPath(entry.filename);
        const QString to = flowPath + QLatin1Char('/') + name;
        // The store's mover replaces its target; a screen of the flow is never a target.
        if (FileSystem::exists(to))
            throw FileError(FileError::Kind::moveFailed, to, QStringLiteral("File exists"));
        store_.fileMover(from, to);
        undo.movedFile(from, to);
        ScreenRef screen;
        screen.filename = name;
        screen.capturedAt = entry.capturedAt;
        screen.source = entry.source;
        screens.push_back(std::move(screen));
    }
    return screens;
}

QString SessionController::saveAsNewFlow(const StopRequest& request, Undo& undo)
{
    QString name = request.name.trimmed();
    if (name.isEmpty())
        name = defaultFlowName(startDate_);
    const std::optional<QString> application = nilIfBlank(request.application);
    const std::optional<QString> category = nilIfBlank(request.categoryL1);

    const QString parent = FlowStore::relativeParent(application, category);
    const QString applicationPath = store_.root() + QLatin1Char('/') + parent.section(QLatin1Char('/'), 0, 0);
    const QString parentPath = store_.root() + QLatin1Char('/') + parent;
    const bool applicationExisted = FileSystem::exists(applicationPath);
    const bool parentExisted = FileSystem::exists(parentPath);
    if (!applicationExisted)
        undo.createdFolder(applicationPath);
    if (!parentExisted)
        undo.createdFolder(parentPath);
    store_.directoryCreator(parentPath, true);

    QSet<QString> existing;
    try {
        const QStringList names = store_.folderLister(parentPath);
        existing = QSet<QString>(names.begin(), names.end());
    } catch (const FileError&) {
    }
    const QString leaf = Slug::uniqueFolderName(Slug::make(name), existing);
    const QString folderName = parent + QLatin1Char('/') + leaf;
    const QString flowPath = parentPath + QLatin1Char('/') + leaf;
    undo.createdFolder(flowPath);
    store_.directoryCreator(flowPath, false);

    int k = 0;
    FlowMeta meta;
    meta.screens = moveStaged(flowPath, [&](const QString& ext) { return numberedName(++k, ext); }, undo);
    meta.id = *sessionID_;
    meta.application = application;
    meta.name = name;
    meta.categoryL1 = category;
    meta.date = startDate_;
    meta.deviceName = request.deviceName;
    meta.width = lastWidth_;
    meta.height = lastHeight_;

    undo.wroteFile(flowPath + QStringLiteral("/meta.json"), std::nullopt);
    store_.writeMeta(meta, folderName);
    store_.appendToIndex(FlowStore::summary(meta, folderName));
    return flowPath;
}

QString SessionController::saveByAppending(const QString& folderName, Undo& undo)
{
    const QString flowPath = store_.folderPath(folderName);
    const QString metaPath = flowPath + QStringLiteral("/meta.json");
    // A change to the flow left pending is settled before its record is read, never after.
    store_.settlePendingChanges(folderName);
    // The flow the session was started for, or none: never another flow that took its folder.
    const auto changed = [] { return StaleTargetError(StaleTargetError::Kind::flowChanged, StaleTargetError::Action::added); };
    if (!appendFlowId_.isEmpty() && !FileSystem::exists(metaPath))
        throw changed();
    const QByteArray previous = FileSystem::readFile(metaPath);
    FlowMeta meta = decodeJson<FlowMeta>(previous);
    if (!appendFlowId_.isEmpty() && meta.id != appendFlowId_)
        throw changed();

    // After the highest numbered file of the folder or the record, whatever the flow's count.
    QSet<QString> claimed;
    try {
        const QStringList names = store_.folderLister(flowPath);
        claimed = QSet<QString>(names.begin(), names.end());
    } catch (const FileError&) {
    }
    for (const ScreenRef& screen : meta.screens)
        claimed.insert(screen.filename);
    const std::vector<ScreenRef> added = moveStaged(flowPath, [&](const QString& ext) {
        const QString name = FlowStore::nextScreenFilename(claimed, ext);
        claimed.insert(name);
        return name;
    }, undo);

    meta.screens.insert(meta.screens.end(), added.begin(), added.end());
    if (lastWidth_ > 0) {
        meta.width = lastWidth_;
        meta.height = lastHeight_;
    }
    undo.wroteFile(metaPath, previous);
    store_.writeMeta(meta, folderName);
    store_.appendToIndex(FlowStore::summary(meta, folderName));
    return flowPath;
}

}  // namespace zembra
