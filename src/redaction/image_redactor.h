#pragma once

#include "redaction/redact_shape.h"
#include "redaction/redact_style.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

// Blur zones rendered into stills. One pipeline for stills, clip frames and the settings
// preview: the frosted picture (Gaussian blur with repeated edges, tint laid over it), a
// grey mask of the zones, and a blend through that mask over the untouched picture.
// Stateless and safe from any thread. A null QImage stands for "none".
namespace zembra::ImageRedactor {

// The whole picture frosted: blurred with sigma = style.blur pixels, then style's colour
// at style.opacity laid over it. In the picture's own 32-bit byte order where it has one
// (premultiplied when it has alpha), else premultiplied ARGB or RGB32.
QImage frostedImage(const QImage& image, const RedactStyle& style);

// 8-bit grey mask of `size`: 0 outside every zone, 255 inside any, anti-aliased edges.
// Zone geometry is normalised with the origin at the top left. Null for an empty size.
QImage maskImage(const std::vector<RedactShape>& shapes, const QSize& size);

// Where the mask is white the frosted picture shows, where black the background;
// greys mix the two. All three of one size; null otherwise.
QImage blend(const QImage& frosted, const QImage& background, const QImage& mask);

// The zones frosted into the picture in memory. The blur is computed only around the
// zones, which gives the same pixels as blending a whole frosted picture; nothing else of
// the picture is read, and a 32-bit picture keeps its format (a moved-in one its memory).
// Null for a picture of one pixel or less across or down.
QImage redact(QImage image, const std::vector<RedactShape>& shapes, const RedactStyle& style);

// The same with the mask made beforehand (as a clip does once per frame size); `zones` are
// the pixels each zone may touch (BlurRegions::zoneRects). Null when the mask's size differs
// from the picture's.
QImage redactMasked(QImage image, const QImage& mask, const std::vector<QRect>& zones, const RedactStyle& style);

// Reads `from` (or `to` when absent), frosts the zones into it and writes the PNG to `to`
// through a temporary file renamed over it. False, with `to` untouched, when there are no
// shapes, the source can't be read or is a pixel or less across or down, or the write fails.
bool apply(const std::vector<RedactShape>& shapes, const QString& to, const std::optional<QString>& from,
           const RedactStyle& style);

// The whole screen frosted, for the editor's live preview. Null when unreadable or a
// pixel or less across or down.
QImage blurredImage(const QString& path, const RedactStyle& style);

// A mock phone screen (background, header bar, two text bars, three buttons) for the
// preview of the redaction settings. Null for a size that can't be made.
QImage sampleContent(int width, int height, bool dark);

// Bounding box of the mask's non-black pixels; empty when the mask is all black.
QRect maskBounds(const QImage& mask);

}  // namespace zembra::ImageRedactor
