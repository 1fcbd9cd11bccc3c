#include "capture/movie_writer.h"

#include "platform/media_error.h"
#include "platform/movie_fragments.h"
#include "platform/video_writer.h"

#include <QFile>
#include <QtGlobal>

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
    std::atomic<int> taken{0};
    std::thread thread;

    // State of the clip being encoded; touched on the encoding thread only.
    std::unique_ptr<VideoWriter> writer;
    // Ready for the next clip, when it has this size.
    std::unique_ptr<VideoWriter> ready;
    QSize readySize;
    bool keepReady = false;  // every clip readies the next one
    QSize clipSize;
    int clip = 0;   // the clip `writer` belongs to
    int ended = 0;  // the last clip whose end was reported
    QString path;
    Completion done;
    std::function<void(const QString&, const Cut&)> onCut;
    // The last clip a failed write ended; the sample thread stops feeding it.
    std::atomic<int> cutClip{0};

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
    static VideoWriter::Options options()
    {
        VideoWriter::Options options;
        options.timeScale = kTimeScale;
        options.frameDuration = kTimeScale / 30;
        options.realtime = true;
        options.padOddToEven = true;
        options.fragmented = true;
        return options;
    }
    // An encoder for frames of `size`, started up on frames that are thrown away.
    void makeReady(const QSize& size)
    {
        if (size.isEmpty() || (ready && readySize == size))
            return;
        ready.reset();
        try {
            QImage sample(size, QImage::Format_RGB32);
            sample.fill(Qt::black);
            auto made = std::make_unique<VideoWriter>(size, options());
            made->warmUp(sample, kWarmUpFrames);
            ready = std::move(made);
            readySize = size;
        } catch (const std::exception& e) {
            qWarning("No encoder could be made ready for the next clip: %s", e.what());
        }
    }
    // The writer of a clip of `size` into `path`: the one made ready when it fits.
    std::unique_ptr<VideoWriter> writerFor(const QString& path, const QSize& size)
    {
        if (ready && readySize == size) {
            std::unique_ptr<VideoWriter> taken = std::move(ready);
            taken->open(path);
            return taken;
        }
        return std::make_unique<VideoWriter>(path, size, options());
    }
    // Ends the clip after a failure. Once its file was begun, the whole fragments written
    // before stay, and the cut is told; a disk too full to begin it is told too.
    void fail(const std::exception& failure, bool began)
    {
        writer.reset();  // closes the file as it stands
        const auto* media = dynamic_cast<const MediaError*>(&failure);
        Cut cut;
        cut.diskFull = media && media->diskFull();
        if (began) {
            try {
                cut.keptSeconds = MovieFragments::cutToWholeFragments(path);
            } catch (const std::exception& e) {
                qWarning("The cut-short clip could not be kept: %s", e.what());
            }
        }
        if (!cut.keptSeconds)
            QFile::remove(path);
        ended = clip;
        cutClip = clip;
        if (onCut && (began || cut.diskFull))
            onCut(path, cut);
        if (done)
            done(path, cut.keptSeconds ? QString() : QString::fromUtf8(failure.what()));
        readyNext();
    }
    void readyNext()
    {
        if (keepReady)
            makeReady(clipSize);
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

int MovieWriter::takenFrames() const
{
    return encoder_->taken.load();
}

void MovieWriter::prepare(const QSize& size)
{
    Encoder* e = encoder_.get();
    e->post([e, size] {
        e->keepReady = true;
        e->makeReady(size);
    });
}

void MovieWriter::begin(const QString& path)
{
    if (active_ || opened_)
        finish();
    QFile::remove(path);
    ++clip_;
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
    if (e->cutClip.load() == clip_) {
        // A failed write ended this clip and reported it.
        active_ = false;
        opened_ = false;
        return;
    }
    const int clip = clip_;
    if (!opened_) {
        opened_ = true;
        startUs_ = frame.timestampUs;
        if (onFirstFrame_)
            onFirstFrame_();
        e->post([e, clip, path = pendingPath_, size = frame.image.size(), done = onFinish_, onCut = onCut_] {
            e->clip = clip;
            e->clipSize = size;
            e->path = path;
            e->done = done;
            e->onCut = onCut;
            try {
                e->writer = e->writerFor(path, size);
            } catch (const std::exception& failure) {
                e->fail(failure, false);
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
    ++e->taken;
    e->post([e, clip, image = frame.image, ticks] {
        --e->queuedFrames;
        if (!e->writer || e->clip != clip)
            return;
        try {
            e->writer->writeFrame(image, ticks);
        } catch (const std::exception& failure) {
            e->fail(failure, true);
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
    e->post([e, clip = clip_] {
        if (e->ended == clip || !e->writer)
            return;  // a failed write ended it already
        try {
            e->writer->finish();
        } catch (const std::exception& failure) {
            e->fail(failure, true);
            return;
        }
        e->writer.reset();
        e->ended = clip;
        if (e->done)
            e->done(e->path, QString());
        e->readyNext();
    });
}

}  // namespace zembra
