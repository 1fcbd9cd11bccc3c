#pragma once

#include "capture/frame_box.h"
#include "capture/movie_writer.h"
#include "platform/frame_source.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace zembra {

// Receives the frames of one capture source at a time on its one sample thread, keeps the
// latest in the frame box, publishes their size and records clips from them. Operations and
// signals are on the main thread. Released, it stops the source and joins the sample thread;
// no frame reaches it afterwards.
class CaptureService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QSize resolution READ resolution NOTIFY resolutionChanged)
    Q_PROPERTY(bool isRecordingVideo READ isRecordingVideo NOTIFY isRecordingVideoChanged)
    Q_PROPERTY(bool isStalled READ isStalled NOTIFY isStalledChanged)

public:
    struct Options {
        // Frames that may wait for the clip encoder before new ones are dropped.
        int clipQueueDepth = MovieWriter::kQueueDepth;
        // A frame older than this is no longer live: not shown, not staged.
        int liveMilliseconds = 1000;
        // How long a source just started may take to deliver its first frame.
        int firstFrameMilliseconds = 3000;
    };

    explicit CaptureService(QObject* parent = nullptr) : CaptureService(Options{}, parent) {}
    explicit CaptureService(const Options& options, QObject* parent = nullptr);
    ~CaptureService() override;

    // Switches to `source`. When it can't start, the error is thrown and the previous source is
    // started again; isRunning then says whether anything delivers frames.
    void start(std::unique_ptr<FrameSource> source);
    // Starts a clip into `path`. A source that is not running or has stalled records nothing:
    // the clip is reported ended without a file (recordingFinished) right after. Nothing while
    // a clip is recording.
    void startRecording(const QString& path);
    // Ends the clip; recordingFinished follows once its file is done.
    void stopRecording();
    // A clip may start soon (a session began): the encoder starts up now, in the background,
    // for the frames' size, so that the clip's first second keeps every frame.
    void prepareRecording();

    bool isRunning() const { return isRunning_; }
    QSize resolution() const { return resolution_; }
    bool isRecordingVideo() const { return isRecordingVideo_; }
    // The latest frame, for stills and the live preview; null before the first.
    QImage latestFrame() const { return frameBox_.latest(); }
    // The latest frame while it is live (running, received within the live time); null otherwise.
    // Main thread.
    QImage liveFrame() const;
    // Running, but no frame has come for longer than a live frame lasts (a minimised window,
    // a device gone quiet). A clip goes on through a stall; only a failed source ends it.
    bool isStalled() const { return isStalled_; }
    const FrameBox& frameBox() const { return frameBox_; }
    // Frames the clips took, over the service's life: a frame the encoder had no room for is not
    // counted. Any thread.
    int clipFramesTaken() const { return movie_->takenFrames(); }

Q_SIGNALS:
    void isRunningChanged(bool isRunning);
    void resolutionChanged(QSize resolution);
    void isRecordingVideoChanged(bool isRecordingVideo);
    void isStalledChanged(bool isStalled);
    // The running clip took its first frame: its time line starts now.
    void recordingStarted();
    // New frames arrived since the last time this was emitted (coalesced, at most one queued).
    void frameArrived();
    // A clip ended: `error` is empty when its file is playable; otherwise no file is left.
    void recordingFinished(const QString& path, const QString& error);
    // A failed write (a full disk) ended the clip early; `message` tells the user what of it
    // was kept. recordingFinished follows.
    void recordingCutShort(const QString& path, const QString& message);
    // The running source is gone (a closed window, an unplugged camera): a clip under way has
    // been ended; isRunning is false.
    void sourceFailed(const QString& reason);

private:
    class Link;

    void ingest(const VideoFrame& frame);
    void sourceDidFail(const Link* link, const QString& reason);
    // Stops the running source; afterwards nothing of it runs on the sample thread.
    std::unique_ptr<FrameSource> detach();
    void attach(std::unique_ptr<FrameSource> source);
    void setRunning(bool running);
    void checkStalled();
    void postToMain(std::function<void()> work);

    QThread sampleThread_;
    QObject* sampleContext_ = nullptr;  // lives on the sample thread
    FrameBox frameBox_;
    std::unique_ptr<MovieWriter> movie_;  // sample thread only
    std::unique_ptr<FrameSource> source_;
    std::shared_ptr<Link> link_;

    bool isRunning_ = false;
    QSize resolution_;
    bool isRecordingVideo_ = false;
    bool isStalled_ = false;
    qint64 startedUs_ = 0;
    int liveMilliseconds_;
    int firstFrameMilliseconds_;
    QTimer* watchdog_ = nullptr;
    QSize lastSampleSize_;  // sample thread only
    bool keepEncoderReady_ = false;  // sample thread only
    std::atomic<bool> frameNotePending_{false};
};

}  // namespace zembra
