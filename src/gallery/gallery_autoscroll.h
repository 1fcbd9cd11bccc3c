#pragma once

#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

// While a screen is dragged, the scroll areas of the window under the pointer scroll by
// themselves near their edges, faster the nearer the pointer is to (or the further past) the
// edge. These are the rules; the window runs them on a 1/60 s timer.
namespace zembra::GalleryAutoscroll {

inline constexpr double zone = 38;
inline constexpr double factor = 0.55;
inline constexpr double base = 2;
inline constexpr double cap = 48;
inline constexpr int intervalMs = 16;  // about 1/60 s

// The movement for a pointer `d` from the minimum edge of a view `extent` long: negative
// inside the near zone, positive past the far limit, 0 between. The near zone wins where the
// zones overlap.
double step(double d, double extent);

// A view can scroll on an axis when its document is more than 1 larger than the view there.
bool scrollable(double documentExtent, double viewExtent);

// The origin after moving by `movement`, kept within 0 … document − view.
double nextOrigin(double origin, double movement, double documentExtent, double viewExtent);

struct View {
    QRectF rect;     // in window coordinates
    QSizeF document;  // the scrolled content's size
};

// The view to scroll on one axis for a pointer `p`: among those whose rectangle grown by the
// zone holds p and that can scroll on the axis, the smallest; the first listed on a tie.
std::optional<size_t> pick(const std::vector<View>& views, const QPointF& p, bool vertical);

}  // namespace zembra::GalleryAutoscroll
