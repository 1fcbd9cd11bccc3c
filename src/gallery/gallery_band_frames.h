#pragma once

#include <QRectF>
#include <QString>
#include <map>

namespace zembra {

// Flow folder name -> the band's frame in the library's scroll area, paddings included.
using BandFrameMap = std::map<QString, QRectF>;

// The measured geometry of the bands laid out now, read by the reveal logic. Writing it
// redraws nothing. One per library window.
struct GalleryBandFrames {
    BandFrameMap frames;
    double viewportHeight = 0;
};

// Gathering the frames reported in one layout pass: later reports win per folder.
namespace GalleryBandFramesKey {
inline BandFrameMap defaultValue() { return {}; }
void reduce(BandFrameMap& value, const BandFrameMap& next);
}  // namespace GalleryBandFramesKey

}  // namespace zembra
