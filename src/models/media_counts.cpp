/*
 * Sorts a flow's screens into clips or stills by file name, so each screen adds to exactly one of
 * the two counts.
 */
#include "models/media_counts.h"

namespace zembra {

MediaCounts MediaCounts::of(const std::vector<ScreenRef>& screens)
{
    MediaCounts counts;
    for (const ScreenRef& screen : screens) {
        if (screen.isClip())
            ++counts.videos;
        else
            ++counts.images;
    }
    return counts;
}

}  // namespace zembra
