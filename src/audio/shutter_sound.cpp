/*
 * Plays the capture sound through one output that is kept per name. A new name drops the old
 * output, asks the catalog for a file, and builds and loads a fresh output; the same name again
 * reuses it.
 */
#include "audio/shutter_sound.h"

#include "platform/media_sound_output.h"

namespace zembra {

ShutterSound::ShutterSound(const ShutterSoundCatalog& catalog, OutputFactory makeOutput)
    : catalog_(catalog), makeOutput_(std::move(makeOutput))
{
}

ShutterSound& ShutterSound::shared()
{
    // Built on first use over the shared catalog, with a factory that makes a MediaSoundOutput for
    // each change of name.
    static ShutterSound sound(ShutterSoundCatalog::shared(),
                              [] { return std::make_unique<MediaSoundOutput>(); });
    return sound;
}

void ShutterSound::play(const QString& name, double volume)
{
    if (!cachedID_ || *cachedID_ != name) {
        cachedSound_.reset();
        // The name is remembered even when it has no sound: it stays silent without a retry.
        cachedID_ = name;
        if (const std::optional<QString> path = catalog_.soundFor(name)) {
            cachedSound_ = makeOutput_();
            // The factory may return null; that name then plays nothing until the name changes.
            if (cachedSound_)
                cachedSound_->load(*path);
        }
    }
    if (!cachedSound_)
        return;
    // Examples: 1.5 becomes 1 and -0.2 becomes 0. NaN fails both comparisons and becomes 0.
    const double clamped = volume > 1 ? 1.0 : (volume > 0 ? volume : 0.0);
    cachedSound_->play(static_cast<float>(clamped));
}

}  // namespace zembra
