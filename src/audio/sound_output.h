#pragma once

#include <QString>

namespace zembra {

// Plays one sound file. Loading and playing return at once; playback runs on its own.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual void load(const QString& path) = 0;
    // Stops a playback under way and starts again from the beginning at `volume` (0 to 1).
    virtual void play(float volume) = 0;
};

}  // namespace zembra
