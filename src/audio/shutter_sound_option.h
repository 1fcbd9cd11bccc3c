#pragma once

#include <QString>

namespace zembra {

// One choice of capture sound: its id (a sound file's base name, or "Shutter") and the text
// shown for it.
struct ShutterSoundOption {
    QString id;
    QString label;

    bool operator==(const ShutterSoundOption&) const = default;
};

}  // namespace zembra
