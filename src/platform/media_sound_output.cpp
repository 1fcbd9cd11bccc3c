/*
 * Wraps a QMediaPlayer that plays through its own QAudioOutput. load sets the source file, and
 * each play sets the volume, stops any playback in progress and restarts from the beginning.
 */
#include "platform/media_sound_output.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace zembra {

MediaSoundOutput::MediaSoundOutput()
    : audio_(std::make_unique<QAudioOutput>()), player_(std::make_unique<QMediaPlayer>())
{
    player_->setAudioOutput(audio_.get());
}

MediaSoundOutput::~MediaSoundOutput()
{
    player_->stop();
    player_.reset();
}

void MediaSoundOutput::load(const QString& path) { player_->setSource(QUrl::fromLocalFile(path)); }

void MediaSoundOutput::play(float volume)
{
    audio_->setVolume(volume);
    if (player_->playbackState() != QMediaPlayer::StoppedState)
        player_->stop();
    player_->setPosition(0);
    player_->play();
}

}  // namespace zembra
