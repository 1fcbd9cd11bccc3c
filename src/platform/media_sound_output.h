#pragma once

#include "audio/sound_output.h"

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace zembra {

// A sound file played through Qt Multimedia on the default audio device; silent when there is
// none or the file can't be decoded.
class MediaSoundOutput : public SoundOutput {
public:
    MediaSoundOutput();
    ~MediaSoundOutput() override;

    void load(const QString& path) override;
    void play(float volume) override;

private:
    std::unique_ptr<QAudioOutput> audio_;
    std::unique_ptr<QMediaPlayer> player_;
};

}  // namespace zembra
