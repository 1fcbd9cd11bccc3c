#pragma once

#include "platform/video_planes.h"
#include "redaction/redact_shape.h"
#include "redaction/redact_style.h"

#include <QImage>
#include <QMutex>
#include <QSize>

#include <memory>
#include <vector>

namespace zembra {

// The redaction of every frame of a clip: each frame frosted through the zone mask exactly
// like a still. The mask is made once per frame size and kept; frames may be handed in from
// several threads at once (the live preview and the bake both do).
class VideoComposition {
public:
    VideoComposition(std::vector<RedactShape> shapes, const RedactStyle& style);

    // One frame for the live preview, shown `scale` times the clip's size (a shrunk frame is
    // blurred by a radius shrunk alike, so it looks as the whole frame would at that size).
    // Null when no mask can be made for its size. A frame moved in is changed in its memory.
    QImage apply(QImage frame, double scale = 1) const;
    // One decoded frame, changed in place (4:2:0 or 4:4:4). False when no mask can be made.
    bool apply(VideoPlanes& frame) const;

    // How many masks were made so far: one per change of frame size.
    int masksMade() const;

private:
    struct Mask;
    // The mask for frames of `size` whose chroma planes are smaller by `chromaShift`.
    std::shared_ptr<const Mask> mask(const QSize& size, int chromaShift) const;

    std::vector<RedactShape> shapes_;
    RedactStyle style_;
    mutable QMutex lock_;  // guards the two below
    mutable std::shared_ptr<const Mask> cached_;
    mutable int made_ = 0;
};

}  // namespace zembra
