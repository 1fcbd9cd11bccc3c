#include "capture/capture_service.h"

#include "capture/capture_wording.h"
#include "capture/movie_writer.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>

namespace zembra {

// The sample queue of one started source. Once the source is stopped the link is dead: work
// and frames it posted earlier are dropped on arrival.
class CaptureService::Link : public SampleQueue, public std::enable_shared_from_this<Link> {
public:
    explicit Link(CaptureService* service) : service_(service) {}

    void post(std::function<void()> work) override
    {
        QMetaObject::invokeMethod(
            service_->sampleContext_,
            [self = shared_from_this(), work = std::move(work)] {
                if (self->alive)
                    work();
            },
            Qt::QueuedConnection);
    }
    void runAndWait(const std::function<void()>& work) override
    {
        QMetaObject::invokeMethod(service_->sampleContext_, work, Qt::BlockingQueuedConnection);
    }
    void deliver(VideoFrame frame) override
    {
        if (alive)
            service_->ingest(frame);
    }
    void fail(const QString& reason) override
    {
        if (!alive)
            return;
        CaptureService* service = service_;
        QMetaObject::invokeMethod(
            service, [service, self = shared_from_this(), reason] { service->sourceDidFail(self.get(), reason); },
            Qt::QueuedConnection);
    }
    QObject* context() override { return service_->sampleContext_; }

    std::atomic<bool> alive{true};

private:
    CaptureService* service_;
};

CaptureService::CaptureService(const Options& options, QObject* parent)
    : QObject(parent),
      liveMilliseconds_(std::max(1, options.liveMilliseconds)),
      firstFrameMilliseconds_(std::max(1, options.firstFrameMilliseconds))
{
    sampleThread_.setObjectName(QStringLiteral("capture samples"));
    sampleContext_ = new QObject;
    sampleContext_->moveToThread(&sampleThread_);
    connect(&sampleThread_, &QThread::finished, sampleContext_, &QObject::deleteLater);
    movie_ = std::make_unique<MovieWriter>(
        [this](const QString& path, const QString& error) {
            postToMain([this, path, error] {
                isRecordingVideo_ = false;
                Q_EMIT isRecordingVideoChanged(false);
                Q_EMIT recordingFinished(path, error);
            });
        },
        options.clipQueueDepth);
    movie_->setOnFirstFrame([this] { postToMain([this] { Q_EMIT recordingStarted(); }); });
    movie_->setOnCut([this](const QString& path, const MovieWriter::Cut& cut) {
        const QString message = CaptureWording::clipCutShort(cut.diskFull, cut.keptSeconds);
        postToMain([this, path, message] { Q_EMIT recordingCutShort(path, message); });
    });
    sampleThread_.start();
    watchdog_ = new QTimer(this);
    watchdog_->setInterval(std::clamp(liveMilliseconds_ / 5, 10, 200));
    connect(watchdog_, &QTimer::timeout, this, &CaptureService::checkStalled);
}

CaptureService::~CaptureService()
{
    detach();
    // A clip still being written is completed; its report goes nowhere.
    QMetaObject::invokeMethod(sampleContext_, [this] { movie_.reset(); }, Qt::BlockingQueuedConnection);
    sampleThread_.quit();
    sampleThread_.wait();
}

void CaptureService::postToMain(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void CaptureService::start(std::unique_ptr<FrameSource> source)
{
    std::unique_ptr<FrameSource> previous = detach();
    try {
        attach(std::move(source));
        setRunning(true);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        bool restarted = false;
        if (previous) {
            try {
                attach(std::move(previous));
                restarted = true;
            } catch (const std::exception& e) {
                qWarning("The previous capture source could not be started again: %s", e.what());
            }
        }
        setRunning(restarted);
        std::rethrow_exception(error);
    }
}

void CaptureService::attach(std::unique_ptr<FrameSource> source)
{
    // Frames from here on are this source's (a source may deliver its first one while starting).
    startedUs_ = monotonicMicroseconds();
    auto link = std::make_shared<Link>(this);
    try {
        source->start(*link);
    } catch (...) {
        link->alive = false;
        throw;
    }
    link_ = std::move(link);
    source_ = std::move(source);
}

std::unique_ptr<FrameSource> CaptureService::detach()
{
    if (!source_)
        return nullptr;
    source_->stop();
    link_->alive = false;
    // Whatever the source had under way on the sample thread is over once this returns.
    QMetaObject::invokeMethod(sampleContext_, [] {}, Qt::BlockingQueuedConnection);
    link_.reset();
    return std::move(source_);
}

void CaptureService::setRunning(bool running)
{
    if (running) {
        watchdog_->start();
    } else {
        watchdog_->stop();
    }
    const bool changed = isRunning_ != running;
    isRunning_ = running;
    if (changed)
        Q_EMIT isRunningChanged(running);
    checkStalled();
}

QImage CaptureService::liveFrame() const
{
    if (!isRunning_)
        return {};  // a lost source's last frame is not what the device shows now
    // Nor is the frame of the source that ran before this one.
    return frameBox_.fresh(monotonicMicroseconds(), qint64(liveMilliseconds_) * 1000, startedUs_);
}

void CaptureService::checkStalled()
{
    bool stalled = false;
    if (isRunning_) {
        const qint64 now = monotonicMicroseconds();
        const qint64 last = frameBox_.receivedUs();
        if (last < startedUs_)  // nothing yet from this source
            stalled = now - startedUs_ > qint64(firstFrameMilliseconds_) * 1000;
        else
            stalled = now - last > qint64(liveMilliseconds_) * 1000;
    }
    if (stalled == isStalled_)
        return;
    isStalled_ = stalled;
    // A clip under way pauses with its source: frames that come back go on at their own time,
    // so the pause shows as the last picture held for as long as it lasted.
    Q_EMIT isStalledChanged(stalled);
}

void CaptureService::sourceDidFail(const Link* link, const QString& reason)
{
    if (link != link_.get())
        return;
    detach();
    if (isRecordingVideo_)
        stopRecording();
    setRunning(false);
    Q_EMIT sourceFailed(reason);
}

void CaptureService::startRecording(const QString& path)
{
    if (isRecordingVideo_)
        return;
    checkStalled();
    if (!isRunning_ || isStalled_) {
        // Nothing will be recorded: the clip ends at once, without a file, for whoever waits on it.
        postToMain([this, path] {
            Q_EMIT recordingFinished(path, QStringLiteral("The capture source delivers no frames."));
        });
        return;
    }
    isRecordingVideo_ = true;
    Q_EMIT isRecordingVideoChanged(true);
    QMetaObject::invokeMethod(sampleContext_, [this, path] { movie_->begin(path); }, Qt::QueuedConnection);
}

void CaptureService::prepareRecording()
{
    QMetaObject::invokeMethod(
        sampleContext_,
        [this] {
            keepEncoderReady_ = true;
            movie_->prepare(lastSampleSize_);
        },
        Qt::QueuedConnection);
}

void CaptureService::stopRecording()
{
    QMetaObject::invokeMethod(sampleContext_, [this] { movie_->finish(); }, Qt::QueuedConnection);
}

void CaptureService::ingest(const VideoFrame& frame)
{
    if (frame.image.isNull())
        return;
    frameBox_.put(frame.image, monotonicMicroseconds());
    movie_->append(frame);
    const QSize size = frame.image.size();
    if (size != lastSampleSize_) {
        lastSampleSize_ = size;
        if (keepEncoderReady_)
            movie_->prepare(size);
        postToMain([this, size] {
            if (resolution_ == size)
                return;
            resolution_ = size;
            Q_EMIT resolutionChanged(size);
        });
    }
    if (!frameNotePending_.exchange(true)) {
        postToMain([this] {
            frameNotePending_ = false;
            Q_EMIT frameArrived();
        });
    }
}

}  // namespace zembra
