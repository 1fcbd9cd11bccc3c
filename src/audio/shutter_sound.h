#pragma once

#include "audio/shutter_sound_catalog.h"
#include "audio/sound_output.h"

#include <functional>
#include <memory>
#include <optional>

namespace zembra {

// The sound that confirms a capture. One sound is kept for the last name played, so a quick
// second capture restarts it rather than layering two. Main thread.
class ShutterSound {
public:
    using OutputFactory = std::function<std::unique_ptr<SoundOutput>()>;

    ShutterSound(const ShutterSoundCatalog& catalog, OutputFactory makeOutput);

    // Over the installed sounds, played through Qt Multimedia.
    static ShutterSound& shared();
    static const std::vector<ShutterSoundOption>& options() { return ShutterSoundCatalog::shared().options(); }

    // Plays the sound of `name` at `volume` clamped to 0–1; silent when nothing can be played.
    void play(const QString& name, double volume);

private:
    const ShutterSoundCatalog& catalog_;
    OutputFactory makeOutput_;
    std::optional<QString> cachedID_;
    std::unique_ptr<SoundOutput> cachedSound_;
};

}  // namespace zembra
