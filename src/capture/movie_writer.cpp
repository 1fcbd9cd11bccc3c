#include "capture/movie_writer.h"

#include "platform/media_error.h"
#include "platform/video_writer.h"

#include <QFile>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zembra {

// The encoding thread: runs the clip's jobs in order.
struct MovieWriter::Encoder {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool quitting = false;
    std::atomic<int> queuedFrames{0};
    std::atomic<int> dropped{0};
    std::thread thread;

    // State of the clip being encoded; touched on the encoding thread only.
    std::unique_ptr<VideoWriter> writer;
    QString error;

    Encoder()
    {
        thread = std::thread([this] {
            // Below the capture thread: when the cores are busy, a frame still reaches the box
            // (and the queue) in time, and the encoder catches up between frames.
            setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 5);
            run();
        });
    }
    ~Encoder()
    {
        {
            std::lock_guard guard(lock);
            quitting = true;
        }
        wake.notify_one();
        thread.join();
    }
    void post(std::function<void()> job)
    {
        {
            std::lock_guard guard(lock);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }
    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [this] { return quitting || !jobs.empty(); });
                if (jobs.empty())
                    return;  // quitting, with every job done
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }
};

MovieWriter::MovieWriter(Completion onFinish, int queueDepth)
    : encoder_(std::make_unique<Encoder>()), onFinish_(std::move(onFinish)), queueDepth_(queueDepth)
{
}

MovieWriter::~MovieWriter()
{
    if (active_ || opened_)
        finish();
    encoder_.reset();
}

int MovieWriter::droppedFrames() const
{
    return encoder_->dropped.load();
}

void MovieWriter::begin(const QString& path)
{
    if (active_ || opened_)
        finish();
    QFile::remove(path);
    pendingPath_ = path;
    active_ = true;
    opened_ = false;
    lastTicks_ = -1;
}

void MovieWriter::append(const VideoFrame& frame)
{
    if (!active_ || frame.image.isNull())
        return;
    Encoder* e = encoder_.get();
    if (!opened_) {
        opened_ = true;
        startUs_ = frame.timestampUs;
        if (onFirstFrame_)
            onFirstFrame_();
        const QString path = pendingPath_;
        const QSize size = frame.image.size();
        e->post([e, path, size] {
            e->error.clear();
            try {
                VideoWriter::Options options;
                options.timeScale = kTimeScale;
                options.frameDuration = kTimeScale / 30;
                options.realtime = true;
                options.padOddToEven = true;
                options.fragmented = true;
                e->writer = std::make_unique<VideoWriter>(path, size, options);
            } catch (const std::exception& failure) {
                e->error = QString::fromUtf8(failure.what());
            }
        });
    }
    const qint64 ticks = (frame.timestampUs - startUs_) * kTimeScale / 1000000;
    if (ticks <= lastTicks_)
        return;  // the time line only goes forward
    if (e->queuedFrames.load() >= queueDepth_) {
        ++e->dropped;
        return;
    }
    lastTicks_ = ticks;
    ++e->queuedFrames;
    const QImage image = frame.image;
    e->post([e, image, ticks] {
        --e->queuedFrames;
        if (!e->writer || !e->error.isEmpty())
            return;
        try {
            e->writer->writeFrame(image, ticks);
        } catch (const std::exception& failure) {
            e->error = QString::fromUtf8(failure.what());
        }
    });
}

void MovieWriter::finish()
{
    const bool wasActive = active_ || opened_;
    active_ = false;
    if (!wasActive)
        return;
    const QString path = pendingPath_;
    pendingPath_.clear();
    const Completion done = onFinish_;
    if (!opened_) {
        // No frame came: no file, but the clip still ends for everyone waiting on it.
        if (done)
            done(path, QStringLiteral("No frame arrived while the clip was recorded."));
        return;
    }
    opened_ = false;
    Encoder* e = encoder_.get();
    e->post([e, path, done] {
        if (e->writer && e->error.isEmpty()) {
            try {
                e->writer->finish();
            } catch (const std::exception& failure) {
                e->error = QString::fromUtf8(failure.what());
            }
        }
        e->writer.reset();
        const QString error = e->error;
        e->error.clear();
        // A partial or damaged movie is never left to be committed as a clip.
        if (!error.isEmpty())
            QFile::remove(path);
        if (done)
            done(path, error);
    });
}

}  // namespace zembra
