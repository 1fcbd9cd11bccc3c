#pragma once

#include "redaction/redact_shape.h"

#include <QRect>
#include <QRectF>
#include <QSize>

#include <vector>

// Where the blur runs for a set of zones. Zones far apart are blurred apart, so the cost
// follows their area and not the rectangle around all of them (a header zone and a footer
// zone must not blur the whole screen); zones close together share one blur, as the
// margins the blur reads around each would cost more than the gap between them.
namespace zembra::BlurRegions {

// A zone's rectangle in pixels of a picture of `size`; empty when its numbers aren't finite.
QRectF pixelRect(const NormRect& rect, const QSize& size);

// The pixels each zone may touch (anti-aliased edges included), within the picture; zones
// that touch nothing are left out.
std::vector<QRect> zoneRects(const std::vector<RedactShape>& shapes, const QSize& size);

// The rectangles to blur with `sigma` over a picture of `size`: together they cover every
// one of `rects`, and two are merged when blurring their union costs no more than blurring
// both.
std::vector<QRect> group(std::vector<QRect> rects, double sigma, const QSize& size);

}  // namespace zembra::BlurRegions
