/*
 * Merges one layout report into the gathered frames, overwriting per folder.
 */
#include "gallery/gallery_band_frames.h"

namespace zembra::GalleryBandFramesKey {

void reduce(BandFrameMap& value, const BandFrameMap& next)
{
    for (const auto& [folder, rect] : next)
        value[folder] = rect;
}

}  // namespace zembra::GalleryBandFramesKey
