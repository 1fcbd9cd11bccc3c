#include "capture/capture_service.h"

#include "capture/movie_writer.h"

#include <QMetaObject>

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

CaptureService::CaptureService(const Options& options, QObject* parent) : QObject(parent)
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
    sampleThread_.start();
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
    if (isRunning_ == running)
        return;
    isRunning_ = running;
    Q_EMIT isRunningChanged(running);
}

void CaptureService::sourceDidFail(const Link* link, const QString& reason)
{
    if (link != link_.get())
        return;
    detach();
    setRunning(false);
    Q_EMIT sourceFailed(reason);
}

void CaptureService::startRecording(const QString& path)
{
    if (!isRunning_ || isRecordingVideo_)
        return;
    isRecordingVideo_ = true;
    Q_EMIT isRecordingVideoChanged(true);
    QMetaObject::invokeMethod(sampleContext_, [this, path] { movie_->begin(path); }, Qt::QueuedConnection);
}

void CaptureService::stopRecording()
{
    QMetaObject::invokeMethod(sampleContext_, [this] { movie_->finish(); }, Qt::QueuedConnection);
}

void CaptureService::ingest(const VideoFrame& frame)
{
    if (frame.image.isNull())
        return;
    frameBox_.put(frame.image);
    movie_->append(frame);
    const QSize size = frame.image.size();
    if (size != lastSampleSize_) {
        lastSampleSize_ = size;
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
