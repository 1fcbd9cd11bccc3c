#pragma once

#include "library/category_group.h"

#include <QPointF>
#include <QRectF>
#include <optional>
#include <vector>

namespace zembra {

// The room the library leaves above and below a flow's band: none above the first band of a
// section, a gap above every other, and a gap below the last band of a section.
struct BandGaps {
    double top = 0;
    double bottom = 0;
    bool operator==(const BandGaps&) const = default;
};

// Keeping a band where it is on screen while the list around it changes.
namespace GalleryReveal {

inline constexpr double gap = 32;

// The gaps the flow's band has among `groups`; none when no group holds it.
BandGaps categoryGaps(const QString& folder, const std::vector<CategoryGroup>& groups);
// The band's frame once the gaps change: its content stays put, only its paddings change.
std::optional<QRectF> predictedFrame(const std::optional<QRectF>& frame, BandGaps now, BandGaps then);
// The anchor that puts the predicted frame's top where it is now: y = top ÷ (visible height −
// band height), limited to 0...1; the top anchor for a band as tall as the view, or unknown.
QPointF anchor(const std::optional<QRectF>& predicted, double viewportHeight);

}  // namespace GalleryReveal

}  // namespace zembra
