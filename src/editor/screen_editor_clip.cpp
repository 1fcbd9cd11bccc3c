// Playing an editable clip: its player, the transport's state and the live preview.
#include "editor/screen_editor.h"

#include "platform/clip_player.h"
#include "redaction/video_redactor.h"
#include "storage/app_settings.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

namespace zembra {

namespace {

// Within this much of the end a clip counts as played through.
constexpr double endTolerance = 0.05;

}  // namespace

void ScreenEditor::connectClipPlayback()
{
    compositionTimer_.setSingleShot(true);
    compositionTimer_.setInterval(std::chrono::milliseconds(150));
    connect(&compositionTimer_, &QTimer::timeout, this, &ScreenEditor::refreshVideoComposition);
    connect(this, &ScreenEditor::shapesChanged, this, &ScreenEditor::scheduleCompositionRefresh);
    connect(this, &ScreenEditor::showOriginalChanged, this, &ScreenEditor::scheduleCompositionRefresh);
    // A new style shows at once, without the pause.
    connect(&settings_, &AppSettings::redactStyleChanged, this, &ScreenEditor::refreshVideoComposition);
    connect(this, &ScreenEditor::playbackToggleRequested, this, &ScreenEditor::togglePlayback);
    connect(this, &ScreenEditor::viewChanged, this, &ScreenEditor::followVideoDisplay);
}

ClipPlayer* ScreenEditor::player() const
{
    return playerOpen_ ? player_.get() : nullptr;
}

void ScreenEditor::loadVideo()
{
    tearDownPlayer();
    const quint64 generation = generation_;
    player_ = std::make_unique<ClipPlayer>(sourceURL());
    ClipPlayer* p = player_.get();
    // Signals of a player replaced meanwhile never arrive: it went with its load.
    connect(p, &ClipPlayer::opened, this, [this, generation] { takeVideo(generation); });
    connect(p, &ClipPlayer::failed, this, [this, generation](bool missing) {
        if (generation == generation_ && !reopenRenamedClip(generation))
            setLoadState(LoadState::failed, missing ? missingFileText() : unreadableFileText());
    });
    connect(p, &ClipPlayer::frameShown, this, [this, p] {
        videoFrame_ = p->frame();
        Q_EMIT videoChanged();
    });
    connect(p, &ClipPlayer::timeObserved, this, &ScreenEditor::observeTime);
}

void ScreenEditor::takeVideo(quint64 generation)
{
    if (generation != generation_ || !player_ || !player_->info() || reopenRenamedClip(generation))
        return;
    const ClipPlayer::Info& info = *player_->info();
    playerOpen_ = true;
    videoSize_.reset();
    if (!info.size.isEmpty())
        videoSize_ = QSizeF(std::abs(info.size.width()), std::abs(info.size.height()));
    videoDuration_ = std::isfinite(info.duration) && info.duration > 0 ? info.duration : 0;
    soundOnly_ = !info.hasPicture;
    playhead_ = 0;
    isPlaying_ = false;
    Q_EMIT videoChanged();
    Q_EMIT playbackChanged();
    setLoadState(LoadState::loaded);
    setPan(clampPan(pan_));
    followVideoDisplay();
    // Stored zones show blurred at once, without the pause of an edit.
    refreshVideoComposition();
}

bool ScreenEditor::reopenRenamedClip(quint64 generation)
{
    if (!player_ || (!currentGone_ && player_->path() == sourceURL()))
        return false;
    // Not from inside the player's own signal: the player goes with the new load.
    QMetaObject::invokeMethod(
        this,
        [this, generation, path = player_->path()] {
            if (generation == generation_ && !followedRename(path, sourceURL()))
                loadCurrent();
        },
        Qt::QueuedConnection);
    return true;
}

void ScreenEditor::tearDownPlayer()
{
    const bool had = player_ || videoDuration_ != 0 || playhead_ != 0 || isPlaying_;
    player_.reset();
    playerOpen_ = false;
    ++compositionGeneration_;
    videoComposition_.reset();
    videoSize_.reset();
    videoDuration_ = 0;
    playhead_ = 0;
    isPlaying_ = false;
    if (had)
        Q_EMIT playbackChanged();
}

void ScreenEditor::setPlayhead(double seconds)
{
    if (seconds == playhead_)
        return;
    playhead_ = seconds;
    Q_EMIT playbackChanged();
}

void ScreenEditor::setPlaying(bool on)
{
    if (on == isPlaying_)
        return;
    isPlaying_ = on;
    Q_EMIT playbackChanged();
}

void ScreenEditor::togglePlayback()
{
    ClipPlayer* p = player();
    if (!p)
        return;
    if (isPlaying_) {
        p->pause();
        setPlaying(false);
        return;
    }
    // Played through: Play starts again.
    if (videoDuration_ > 0 && playhead_ >= videoDuration_ - endTolerance)
        p->seek(0);
    p->play();
    setPlaying(true);
}

void ScreenEditor::scrub(double seconds)
{
    setPlayhead(seconds);
    if (ClipPlayer* p = player())
        p->seek(seconds);
}

void ScreenEditor::setScrubbing(bool editing)
{
    if (editing != isScrubbing_) {
        isScrubbing_ = editing;
        Q_EMIT playbackChanged();
    }
    if (!editing)
        return;
    if (ClipPlayer* p = player())
        p->pause();
    setPlaying(false);
}

void ScreenEditor::observeTime(double seconds)
{
    // While the slider is dragged it alone moves the playhead.
    if (!isScrubbing_)
        setPlayhead(std::isfinite(seconds) ? seconds : 0);
    if (isPlaying_ && videoDuration_ > 0 && seconds >= videoDuration_ - endTolerance)
        setPlaying(false);
}

void ScreenEditor::refreshVideoComposition()
{
    if (!videoEditable() || !player())
        return;
    // This one takes the shapes as they are now: a refresh still waiting adds nothing.
    compositionTimer_.stop();
    const quint64 generation = ++compositionGeneration_;
    if (shapes_.empty() || showOriginal_) {
        takeComposition(generation, nullptr);
        return;
    }
    const QPointer<ScreenEditor> self(this);
    run([self, generation, shapes = shapes_, style = settings_.redactStyle()] {
        auto composition = VideoRedactor::composition(shapes, style);
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, composition = std::move(composition)] {
                if (self)
                    self->takeComposition(generation, composition);
            },
            Qt::QueuedConnection);
    });
}

void ScreenEditor::takeComposition(quint64 generation, std::shared_ptr<const VideoComposition> composition)
{
    // A refresh overtaken by a newer one, or made for a clip no longer shown, is dropped.
    if (generation != compositionGeneration_ || !player())
        return;
    videoComposition_ = composition;
    std::shared_ptr<const ClipPlayer::Composition> applied;
    if (composition)
        applied = std::make_shared<const ClipPlayer::Composition>(
            [composition](QImage frame, double scale) { return composition->apply(std::move(frame), scale); });
    player_->setComposition(std::move(applied));
    Q_EMIT videoCompositionChanged();
}

void ScreenEditor::scheduleCompositionRefresh()
{
    if (videoEditable())
        compositionTimer_.start();
}

void ScreenEditor::cancelCompositionRefresh()
{
    compositionTimer_.stop();
}

void ScreenEditor::setCompositionDelay(std::chrono::milliseconds delay)
{
    compositionTimer_.setInterval(delay);
}

void ScreenEditor::setDevicePixelRatio(double ratio)
{
    if (!std::isfinite(ratio) || ratio <= 0 || ratio == devicePixelRatio_)
        return;
    devicePixelRatio_ = ratio;
    followVideoDisplay();
}

QSize ScreenEditor::imagePixelSize() const
{
    return (imageRect().size() * devicePixelRatio_).toSize();
}

void ScreenEditor::followVideoDisplay()
{
    // Frames are made no bigger than they are shown; a deep zoom gets the clip's own pixels.
    if (ClipPlayer* p = player())
        p->setDisplaySize(imagePixelSize());
}

void ScreenEditor::setVideoSaveProgress(std::optional<double> progress)
{
    if (progress == videoSaveProgress_)
        return;
    videoSaveProgress_ = progress;
    Q_EMIT videoSaveProgressChanged();
}

void ScreenEditor::cancelVideoSave()
{
    if (!videoSaveProgress_)
        return;
    videoSaveStopped_ = true;
    videoSave_.cancel();
}

}  // namespace zembra
