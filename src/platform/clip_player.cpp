#include "platform/clip_player.h"

#include "models/app_error.h"
#include "platform/clip_audio.h"
#include "platform/clip_probe.h"
#include "platform/video_reader.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudio>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaDevices>
#include <QThreadPool>
#include <QTransform>

#include <cmath>
#include <condition_variable>
#include <future>
#include <system_error>
#include <limits>
#include <mutex>

namespace zembra {

namespace {

using Clock = std::chrono::steady_clock;

Clock::duration secondsToClock(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Each open player keeps one thread for as long as it lives; the shared pool stays free for
// thumbnails and bakes. Destroyed at exit, after every player told its thread to stop.
QThreadPool& decodeThreads()
{
    static QThreadPool pool;
    static const bool once = [] {
        pool.setMaxThreadCount(64);
        // Threads still composing a frame end before the application's painting goes away.
        qAddPostRoutine([] { pool.waitForDone(); });
        return true;
    }();
    Q_UNUSED(once);
    return pool;
}

}  // namespace

struct ClipPlayer::Shared {
    std::mutex lock;
    std::condition_variable wake;
    // Results are posted only while the player is there; its destructor clears it under the lock.
    ClipPlayer* owner = nullptr;
    bool stop = false;
    bool playing = false;
    quint64 playSerial = 0;
    double clockStart = 0;  // the presentation clock: clip time clockStart at startedAt
    Clock::time_point startedAt;
    quint64 clockSerial = 0;  // one more whenever the clock moves under a waiting frame
    double seekTo = 0;
    quint64 seekSerial = 0;
    std::shared_ptr<const Composition> composition;
    quint64 compositionGeneration = 0;
    QSize displaySize;
    quint64 displaySerial = 0;

    template <class F>
    void post(F&& work)
    {
        std::lock_guard guard(lock);
        if (owner)
            QMetaObject::invokeMethod(owner, std::forward<F>(work), Qt::QueuedConnection);
    }
};

namespace {

struct Shown {
    QImage image;  // turned, not composed
    double time = 0;
};

// `fullWidth`: the clip's width as shown, which the composition's sizes are relative to.
QImage composed(const QImage& image, int fullWidth, const std::shared_ptr<const ClipPlayer::Composition>& composition)
{
    if (!composition || !*composition)
        return image;
    const double scale = fullWidth > 0 ? double(image.width()) / fullWidth : 1.0;
    QImage out = (*composition)(image, scale);
    return out.isNull() ? image : out;
}

// The size frames are converted at (as stored): the display's, turned back, when it is smaller
// than the clip both ways.
QSize outputSize(QSize display, QSize stored, int turns)
{
    if (display.isEmpty())
        return {};
    if (turns % 2)
        display.transpose();
    if (display.width() >= stored.width() || display.height() >= stored.height())
        return {};
    return display;
}

}  // namespace

void ClipPlayer::decodeSound(const std::shared_ptr<Shared>& s, const QString& path)
{
    QThreadPool::globalInstance()->start([s, path] {
        std::optional<QByteArray> pcm = ClipAudio::decode(path);
        if (pcm)
            s->post([s, pcm = std::move(*pcm)] { s->owner->takeAudio(pcm); });
    });
}

// The thread of one player: opens the clip, then answers seeks, composition changes and the
// clock until told to stop.
void ClipPlayer::decodeLoop(const std::shared_ptr<Shared>& s, const QString& path)
{
    std::unique_ptr<VideoReader> reader;
    int turns = 0;
    QSize stored;
    Info info;
    try {
        reader = std::make_unique<VideoReader>(path);
        reader->setFastConversion(true);
        turns = reader->quarterTurns();
        stored = reader->frameSize();
        info.size = stored;
        if (turns % 2)
            info.size.transpose();
        const double duration = reader->duration();
        info.duration = std::isfinite(duration) && duration > 0 ? duration : 0;
        info.hasAudio = reader->audioStreamCount() > 0;
    } catch (const AppError&) {
        reader.reset();
    } catch (const std::bad_alloc&) {
        reader.reset();
    }
    if (!reader) {
        // A clip of sound alone plays its sound on the clock; there is no frame to wait for.
        if (const std::optional<double> sound = ClipProbe::soundOnlyLength(path)) {
            info = Info{QSize(), *sound, true, false};
            s->post([s, info] { s->owner->takeInfo(info); });
            decodeSound(s, path);
            return;
        }
        const bool missing = !QFileInfo::exists(path);
        s->post([s, missing] { Q_EMIT s->owner->failed(missing); });
        return;
    }
    s->post([s, info] { s->owner->takeInfo(info); });
    if (info.hasAudio)
        decodeSound(s, path);

    const auto turned = [turns](std::optional<VideoReader::Frame> f) -> std::optional<Shown> {
        if (!f)
            return std::nullopt;
        if (turns)
            f->image = f->image.transformed(QTransform().rotate(90.0 * turns));
        return Shown{std::move(f->image), f->time};
    };
    const auto read = [&](auto&& step) -> std::optional<Shown> {
        try {
            return turned(step());
        } catch (const AppError&) {
            return std::nullopt;  // a broken stream ends the picture where it breaks
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
    };
    const auto stopped = [&] {
        std::lock_guard guard(s->lock);
        return s->stop;
    };
    const auto show = [&](const Shown& f, quint64 seekSerial, quint64 generation,
                          const std::shared_ptr<const Composition>& composition) {
        if (stopped())
            return;
        QImage image = composed(f.image, info.size.width(), composition);
        s->post([s, image = std::move(image), time = f.time, seekSerial, generation] {
            s->owner->takeFrame(image, time, seekSerial, generation);
        });
    };

    quint64 displayedFor = 0;
    // Takes up a new display size for the frames converted from now on; true when it changed.
    const auto followDisplay = [&] {
        QSize display;
        {
            std::lock_guard guard(s->lock);
            if (s->displaySerial == displayedFor)
                return false;
            displayedFor = s->displaySerial;
            display = s->displaySize;
        }
        reader->setOutputSize(outputSize(display, stored, turns));
        return true;
    };
    followDisplay();

    std::optional<Shown> shown = read([&] { return reader->frameAt(0); });
    if (!shown) {
        s->post([s] { Q_EMIT s->owner->failed(false); });
        return;
    }
    quint64 handledSeek = 0;
    quint64 composedFor = 0;
    std::shared_ptr<const Composition> firstComposition;
    {
        std::lock_guard guard(s->lock);
        composedFor = s->compositionGeneration;
        firstComposition = s->composition;
    }
    show(*shown, handledSeek, composedFor, firstComposition);
    std::optional<Shown> ahead;  // decoded while playing, not shown before a pause
    // While one frame is composed the next is decoded beside it; nothing else touches the
    // reader until that one is collected (leaving waits for it).
    std::future<std::optional<Shown>> decoding;
    const auto collect = [&]() -> std::optional<Shown> { return decoding.valid() ? decoding.get() : std::nullopt; };
    bool shownPosted = true;     // false after a late frame was skipped
    bool atEnd = false;
    double frameInterval = 1.0 / 30;

    for (;;) {
        std::unique_lock guard(s->lock);
        s->wake.wait(guard, [&] {
            return s->stop || s->seekSerial != handledSeek || (s->playing && !atEnd) || (atEnd && !shownPosted) ||
                   (!s->playing && (s->compositionGeneration != composedFor || !shownPosted ||
                                    s->displaySerial != displayedFor));
        });
        if (s->stop)
            return;
        const auto composition = s->composition;
        const quint64 generation = s->compositionGeneration;
        if (s->seekSerial != handledSeek) {
            // Only the latest seek counts: a scrub that outruns decoding skips the ones between.
            handledSeek = s->seekSerial;
            const double target = s->seekTo;
            guard.unlock();
            collect();
            followDisplay();
            ahead.reset();
            atEnd = false;
            if (auto f = read([&] { return reader->frameAt(target); }))
                shown = std::move(f);
            composedFor = generation;
            shownPosted = true;
            show(*shown, handledSeek, generation, composition);
            continue;
        }
        if (!s->playing || atEnd) {
            // Paused, or played through: the frame the clock stopped on is shown composed.
            guard.unlock();
            if (decoding.valid())
                ahead = collect();
            if (followDisplay()) {
                // Made again at the new size; when reading went past it, from its time.
                const bool past = ahead.has_value();
                ahead.reset();
                if (auto f = read([&] { return past ? reader->frameAt(shown->time) : reader->current(); }))
                    shown = std::move(f);
            }
            composedFor = generation;
            shownPosted = true;
            show(*shown, handledSeek, generation, composition);
            continue;
        }
        const quint64 playSerial = s->playSerial;
        const double clockStart = s->clockStart;
        const Clock::time_point startedAt = s->startedAt;
        guard.unlock();

        std::optional<Shown> next = ahead                ? std::move(ahead)
                                    : decoding.valid() ? collect()
                                                       : read([&] { return reader->nextFrame(); });
        ahead.reset();
        followDisplay();
        if (!next) {
            atEnd = true;
            continue;
        }
        try {
            decoding = std::async(std::launch::async, [&] { return read([&] { return reader->nextFrame(); }); });
        } catch (const std::system_error&) {
            // No thread to spare: the next frame is decoded after this one, as it comes.
        }
        if (next->time > shown->time)
            frameInterval = std::clamp(next->time - shown->time, 1.0 / 240, 1.0);
        const Clock::time_point due = startedAt + secondsToClock(next->time - clockStart);
        if (Clock::now() > due + secondsToClock(frameInterval)) {
            // Behind the clock: skip composing this one to catch up.
            shown = std::move(next);
            shownPosted = false;
            continue;
        }
        if (stopped())
            return;
        QImage image = composed(next->image, info.size.width(), composition);
        guard.lock();
        for (;;) {
            // The clock may be drawn to the sound meanwhile: the frame is due when it says.
            const quint64 clockSerial = s->clockSerial;
            const Clock::time_point dueNow = s->startedAt + secondsToClock(next->time - s->clockStart);
            const bool interrupted = s->wake.wait_until(guard, dueNow, [&] {
                return s->stop || s->seekSerial != handledSeek || !s->playing || s->playSerial != playSerial ||
                       s->clockSerial != clockSerial;
            });
            if (!interrupted || s->clockSerial == clockSerial)
                break;
        }
        if (s->stop)
            return;
        if (s->seekSerial != handledSeek)
            continue;
        if (!s->playing || s->playSerial != playSerial) {
            // Reading went on past it; the seek that comes with a pause puts it back.
            collect();
            ahead.reset();
            continue;
        }
        guard.unlock();
        shown = std::move(next);
        composedFor = generation;
        shownPosted = true;
        s->post([s, image = std::move(image), time = shown->time, seekSerial = handledSeek, generation] {
            s->owner->takeFrame(image, time, seekSerial, generation);
        });
    }
}

ClipPlayer::ClipPlayer(const QString& path, QObject* parent)
    : QObject(parent), path_(path), shared_(std::make_shared<Shared>())
{
    shared_->owner = this;
    observer_.setInterval(std::chrono::milliseconds(50));
    connect(&observer_, &QTimer::timeout, this, &ClipPlayer::observe);
    soundSync_.setInterval(std::chrono::milliseconds(20));
    connect(&soundSync_, &QTimer::timeout, this, &ClipPlayer::followSound);
    decodeThreads().start([s = shared_, path] { decodeLoop(s, path); });
}

ClipPlayer::~ClipPlayer()
{
    stopAudio();
    {
        std::lock_guard guard(shared_->lock);
        shared_->owner = nullptr;
        shared_->stop = true;
    }
    shared_->wake.notify_all();
}

double ClipPlayer::currentTime() const
{
    if (!playing_)
        return position_;
    const double t = clock_.time(Clock::now());
    const double end = info_ && info_->duration > 0 ? info_->duration : std::numeric_limits<double>::infinity();
    return std::min(t, end);
}

void ClipPlayer::setPlaying(bool on)
{
    playing_ = on;
    if (on)
        clock_.start(position_, Clock::now());
    else
        clock_.stop(position_);
    {
        std::lock_guard guard(shared_->lock);
        shared_->playing = on;
        shared_->clockStart = clock_.origin();
        shared_->startedAt = clock_.anchor();
        ++shared_->playSerial;
    }
    shared_->wake.notify_all();
    if (on) {
        observer_.start();
        startAudio();
    } else {
        observer_.stop();
        stopAudio();
    }
}

void ClipPlayer::play()
{
    if (playing_ || !info_)
        return;
    setPlaying(true);
}

void ClipPlayer::pause()
{
    if (!playing_)
        return;
    position_ = currentTime();
    setPlaying(false);
    // The frame under the zones is the one at the paused time, even when decoding lagged.
    seek(position_);
}

void ClipPlayer::seek(double seconds)
{
    if (!std::isfinite(seconds))
        seconds = 0;
    seconds = std::max(0.0, seconds);
    if (info_ && info_->duration > 0)
        seconds = std::min(seconds, info_->duration);
    position_ = seconds;
    if (playing_)
        clock_.start(seconds, Clock::now());
    else
        clock_.stop(seconds);
    ++seekSerial_;
    {
        std::lock_guard guard(shared_->lock);
        shared_->seekTo = seconds;
        shared_->seekSerial = seekSerial_;
        shared_->clockStart = clock_.origin();
        shared_->startedAt = clock_.anchor();
    }
    shared_->wake.notify_all();
    if (playing_) {
        stopAudio();
        startAudio();
    }
    Q_EMIT timeObserved(position_);
}

void ClipPlayer::setComposition(std::shared_ptr<const Composition> composition)
{
    {
        std::lock_guard guard(shared_->lock);
        shared_->composition = std::move(composition);
        shared_->compositionGeneration = ++compositionGeneration_;
    }
    shared_->wake.notify_all();
}

void ClipPlayer::setDisplaySize(QSize pixels)
{
    {
        std::lock_guard guard(shared_->lock);
        if (pixels == shared_->displaySize)
            return;
        shared_->displaySize = pixels;
        ++shared_->displaySerial;
    }
    shared_->wake.notify_all();
}

void ClipPlayer::setSoundOutput(std::function<PresentationClock::SoundPosition()> output)
{
    stopAudio();
    soundOutput_ = std::move(output);
    startAudio();
}

void ClipPlayer::setObserverInterval(std::chrono::milliseconds interval)
{
    observer_.setInterval(interval);
}

void ClipPlayer::takeInfo(Info info)
{
    info_ = info;
    Q_EMIT opened();
}

void ClipPlayer::takeFrame(QImage image, double time, quint64 seekSerial, quint64 composition)
{
    // A frame decoded for an earlier seek, or composed under an earlier composition, is late:
    // the newer one is on its way.
    if (seekSerial != seekSerial_ || composition != compositionGeneration_)
        return;
    frame_ = std::move(image);
    frameTime_ = time;
    Q_EMIT frameShown();
}

void ClipPlayer::takeAudio(QByteArray pcm)
{
    pcm_ = std::move(pcm);
    if (playing_)
        startAudio();
}

void ClipPlayer::observe()
{
    const double t = currentTime();
    if (playing_ && info_ && info_->duration > 0 && t >= info_->duration) {
        // The end of the clip pauses it there, on its last frame.
        position_ = info_->duration;
        setPlaying(false);
        seek(position_);
        return;
    }
    Q_EMIT timeObserved(t);
}

void ClipPlayer::startAudio()
{
    if (soundOutput_ && playing_) {
        clock_.followSound(soundOutput_(), currentTime());
        soundSync_.start();
        return;
    }
    if (pcm_.isEmpty() || !playing_ || audio_)
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;  // no sound here: the picture plays alone
    QAudioFormat format;
    format.setSampleRate(ClipAudio::sampleRate);
    format.setChannelCount(ClipAudio::channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return;
    const qint64 frameBytes = ClipAudio::channels * 2;
    const qint64 offset = qint64(currentTime() * ClipAudio::sampleRate) * frameBytes;
    if (offset >= pcm_.size())
        return;
    audioBuffer_ = std::make_unique<QBuffer>(&pcm_);
    audioBuffer_->open(QIODevice::ReadOnly);
    audioBuffer_->seek(offset);
    audio_ = std::make_unique<QAudioSink>(device, format);
    audio_->start(audioBuffer_.get());
    // What the output has played: what it took, less what still waits in its buffer.
    clock_.followSound(
        [sink = audio_.get(), format]() -> std::optional<double> {
            if (sink->state() != QAudio::ActiveState)
                return std::nullopt;
            const qint64 buffered = std::max<qint64>(0, sink->bufferSize() - sink->bytesFree());
            return std::max(0.0, (sink->processedUSecs() - format.durationForBytes(qint32(buffered))) / 1e6);
        },
        double(offset / frameBytes) / ClipAudio::sampleRate);
    soundSync_.start();
}

void ClipPlayer::stopAudio()
{
    soundSync_.stop();
    clock_.followSound({}, 0);
    if (audio_)
        audio_->stop();
    audio_.reset();
    audioBuffer_.reset();
}

void ClipPlayer::followSound()
{
    if (!playing_ || !clock_.sync(Clock::now()))
        return;
    {
        std::lock_guard guard(shared_->lock);
        shared_->clockStart = clock_.origin();
        shared_->startedAt = clock_.anchor();
        ++shared_->clockSerial;
    }
    shared_->wake.notify_all();
}

}  // namespace zembra
