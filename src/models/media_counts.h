#pragma once

#include "models/screen_ref.h"

#include <vector>

namespace zembra {

// How many stills and clips one flow holds, as isClipName tells them.
struct MediaCounts {
    int images = 0;
    int videos = 0;

    static MediaCounts of(const std::vector<ScreenRef>& screens);

    bool operator==(const MediaCounts&) const = default;
};

}  // namespace zembra
