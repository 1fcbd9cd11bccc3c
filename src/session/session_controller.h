#pragma once

#include "models/capture_source.h"
#include "models/date.h"
#include "storage/library_hold.h"
#include "platform/folder_lock.h"
#include "session/capture_save.h"
#include "session/leftover_session.h"
#include "storage/flow_store.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zembra {

// The model of one capture session: stages stills and clips as numbered files in a hidden
// folder of the library and turns them into a new flow, or appends them to a flow, at stop.
// From start or resume until the session ends it holds the staging folder's lock, which every
// program on the library sees: no other program removes, offers or takes up that folder.
// Main thread only. Stills are encoded and written on a worker thread; a still joins the
// session in the order it was taken, a clip when it is committed.
class SessionController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isRecordingVideo READ isRecordingVideo NOTIFY isRecordingVideoChanged)
    Q_PROPERTY(qint64 screenCount READ screenCount NOTIFY screenCountChanged)
    Q_PROPERTY(QStringList stagedThumbnails READ stagedThumbnails NOTIFY stagedThumbnailsChanged)

public:
    // One still as PNG bytes with the frame's pixel size.
    struct CapturedFrame {
        QByteArray pngData;
        int width = 0;
        int height = 0;
    };
    // Takes the latest frame without copying its pixels; null when there is none. Main thread.
    using FrameGrab = std::function<QImage()>;
    // Encodes a frame; absent when it can't be. Runs on a worker thread.
    using Encoder = std::function<std::optional<CapturedFrame>(const QImage&)>;
    using Clock = std::function<Date()>;

    struct StopRequest {
        std::optional<QString> application;
        QString name;
        std::optional<QString> categoryL1;
        std::optional<QString> deviceName;
    };

    SessionController(FlowStore store, FrameGrab grab, Clock now = &Date::now, Encoder encode = &exportFrame,
                      QObject* parent = nullptr);
    // Waits for stills still being written.
    ~SessionController() override;

    // The frame exporter's PNG with the frame's size.
    static std::optional<CapturedFrame> exportFrame(const QImage& frame);
    // "Flow yyyy-MM-dd HH.mm.ss" of `date` in local time.
    static QString defaultFlowName(Date date);

    bool isRecording() const { return isRecording_; }
    bool isRecordingVideo() const { return pendingVideoFilename_.has_value(); }
    // The staging file reserved for the clip being recorded.
    std::optional<QString> pendingVideoPath() const
    {
        return pendingVideoFilename_ && stagingDir_ ? std::optional<QString>(stagingPath(*pendingVideoFilename_))
                                                    : std::nullopt;
    }
    qint64 screenCount() const { return static_cast<qint64>(pending_.size()); }
    std::optional<Date> startedAt() const { return startedAt_; }
    QStringList stagedThumbnails() const { return stagedThumbnails_; }
    std::optional<QString> sessionID() const { return sessionID_; }
    std::optional<QString> stagingDir() const { return stagingDir_; }
    // The folder of the flow the session appends to, and that flow's record id (empty: not checked).
    std::optional<QString> appendTarget() const { return appendTarget_; }
    const QString& appendFlowId() const { return appendFlowId_; }
    int nextIndex() const { return nextIndex_; }
    int lastWidth() const { return lastWidth_; }
    int lastHeight() const { return lastHeight_; }

    // Starts a session staging into a new folder of ".inprogress"; nothing while one runs.
    // Throws the store's error of making the folder, or of locking it, and then stays idle.
    // With `flowId`, the screens are appended only to the flow of that record id: where the
    // index lists it when its folder moved, and nowhere (StaleTargetError) when it is gone.
    void start(const std::optional<QString>& appendingTo = std::nullopt, const QString& flowId = QString());
    // Staging folders of sessions that never stopped, holding screens; the running session's excluded.
    std::vector<LeftoverSession> leftoverSessions() const;
    // The same for the library at `root`, leaving out every session running, in this program
    // or another one (its folder's lock is held), and those a pending change still names.
    static std::vector<LeftoverSession> leftoversIn(const QString& root);
    // Removes the staging folders of the library at `root` that hold nothing (or nothing but
    // a lock file nobody holds) and that neither names: a session that ended with nothing
    // staged, or a Stop cut short once its journal was gone, leaves one, which nothing offers.
    static void removeEmptyLeftovers(const QString& root);
    // Removes a leftover session of `store`'s library; a session running in this program is
    // kept. Throws SessionError (runningElsewhere) when another program runs it.
    static void discardLeftover(const FlowStore& store, const QString& sessionID);
    // Continues a leftover session: its staged files join in number order. What an earlier
    // Stop of it left pending is settled first (PendingChangeError when it can't be). Throws
    // SessionError when it no longer exists or runs elsewhere.
    void resume(const QString& sessionID, const std::optional<QString>& appendingTo = std::nullopt,
                const QString& flowId = QString());
    // The flow appended to was moved from folder `from` to `to` (by this program).
    void followFolder(const QString& from, const QString& to);
    // Removes a leftover session the user chose to throw away.
    void discardLeftover(const QString& sessionID);

    // Takes the latest frame; true when one was taken. It is encoded and written in the
    // background and then joins the session (stillStaged), or stillFailed reports it.
    bool addCapture(CaptureSource source = CaptureSource::manual);
    // Reserves the staging file of a clip; absent when no clip may start.
    std::optional<QString> beginVideo(int width, int height);
    // Ends the reserved clip; true when its file was staged.
    bool commitVideo();
    void deleteStaged(const QString& filename);
    // Drops the session and its staging folder.
    void cancel();

    // Saves what was staged and ends the session; the flow folder's path, or absent when nothing
    // was staged. The save is one journaled change: on a failure the library is put back as it
    // was (or left for the next open to put back), the staged files stay in staging, the
    // session keeps running (so the user can retry) and the error is thrown. A retry first
    // settles what the failed one left pending. Once the record is written the screens are
    // saved: a later step that fails ends the session all the same and throws
    // ChangeWillFinishError. When the flow appended to is gone or changed (StaleTargetError),
    // the session drops it (appendTargetGone): the next stop saves a new flow.
    // Throws SessionError while a clip is still reserved: see requestStop.
    std::optional<QString> stop(const StopRequest& request);
    // Stop for the capture screen: when a clip is being recorded it asks for the clip to end
    // (clip stopper), waits for it to be committed, then stops. Reports through stopFinished,
    // stopWillFinish or stopFailed.
    void requestStop(const StopRequest& request);
    void setClipStopper(std::function<void()> stopper) { clipStopper_ = std::move(stopper); }
    bool isStopping() const { return stopRequest_.has_value(); }

    // Blocks until every still taken so far has joined or failed.
    void waitForStills();

Q_SIGNALS:
    void isRecordingChanged(bool isRecording);
    void isRecordingVideoChanged(bool isRecordingVideo);
    void screenCountChanged(qint64 screenCount);
    void startedAtChanged();
    void stagedThumbnailsChanged(const QStringList& stagedThumbnails);
    void stillStaged(const QString& filename);
    // `message` tells the user that the still could not be written; empty when there was no
    // picture to write (the frame could not be encoded).
    void stillFailed(const QString& filename, const QString& message);
    // The flow folder's path, empty when nothing was staged.
    void stopFinished(const QString& flowFolder);
    // The screens are saved in the flow, but a step of the save is left for the next open;
    // `message` says so. The session ended.
    void stopWillFinish(const QString& flowFolder, const QString& message);
    void stopFailed(const QString& message);
    // The flow the session appended to is gone or another: its screens now make a new flow.
    void appendTargetGone();

private:
    struct PendingScreen {
        QString filename;
        Date capturedAt;
        CaptureSource source = CaptureSource::manual;
        quint64 ticket = 0;  // join order
    };
    struct StillResult {
        bool written = false;
        QString message;  // why it was not written, for the user
        int width = 0;
        int height = 0;
    };
    struct StillInFlight {
        QString filename;
        int number = 0;
        CaptureSource source = CaptureSource::manual;
        quint64 ticket = 0;
        QFuture<StillResult> result;
    };

    QString stagingPath(const QString& filename) const;
    void beginSession(const QString& id, const QString& staging, const std::optional<QString>& appendingTo,
                      const QString& flowId);
    // The folder the flow appended to is in now.
    QString appendFolder() const;
    void join(PendingScreen screen);
    void publishScreens();
    void drainStills();
    void endSession();
    // stop, with a change that stands but will be finished at the next open told through
    // `willFinish` (its ChangeWillFinishError) rather than thrown.
    std::optional<QString> saveStaged(const StopRequest& request, std::exception_ptr& willFinish);
    CaptureSave::NewFlow newFlow(const StopRequest& request) const;
    // Makes the staging folder of a new session and takes its lock.
    FolderLock makeStaging(const QString& staging);
    // This program's hold on the library, for as long as the session lives: the library stays
    // this program's also when its windows switch to another. SessionError when another has it.
    std::shared_ptr<LibraryHold> holdLibrary() const;
    void removeStaging();
    void continuePendingStop();

    FlowStore store_;
    FrameGrab grab_;
    Clock now_;
    Encoder encode_;
    std::function<void()> clipStopper_;

    bool isRecording_ = false;
    std::optional<Date> startedAt_;
    QStringList stagedThumbnails_;
    std::optional<QString> sessionID_;
    std::optional<QString> stagingDir_;
    std::shared_ptr<LibraryHold> libraryHold_;
    FolderLock stagingLock_;
    Date startDate_ = Date::fromUnixSeconds(0);
    std::vector<PendingScreen> pending_;
    int lastWidth_ = 0;
    int lastHeight_ = 0;
    std::optional<QString> appendTarget_;
    QString appendFlowId_;
    std::optional<QString> pendingVideoFilename_;
    int nextIndex_ = 1;
    // Numbers of stills that were never written, given back once nothing after them is taken.
    QSet<int> unusedNumbers_;
    quint64 nextTicket_ = 0;
    std::vector<StillInFlight> inFlight_;
    std::optional<StopRequest> stopRequest_;
    QThreadPool stillPool_;
};

}  // namespace zembra
