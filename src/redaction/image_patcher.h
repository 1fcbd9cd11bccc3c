#pragma once

#include "models/norm_rect.h"

#include <QImage>
#include <QString>

#include <optional>

// Clone patches: a region cut out of a screen and drawn over another region of it.
// Rectangles are normalised with the origin at the top left. Stateless, any thread.
namespace zembra::ImagePatcher {

// The pixels under `rect`, rounded outward to whole pixels and cut to the image.
// Null when the rounded region is less than a pixel across or down, or misses the image.
QImage crop(const QImage& image, const NormRect& rect);

// The screen with the patch scaled to fill `rect` exactly (aspect ratio not kept);
// transparent patch pixels let the screen show through. Null for an empty screen or patch.
// A screen in a format painted natively keeps it (a moved-in one its memory).
QImage draw(QImage screen, const QImage& patch, const NormRect& rect);

// Reads `from` (or `to` when absent), draws the patch and writes the PNG to `to` through a
// temporary file renamed over it. False, with `to` untouched, when the source or patch is
// empty or unreadable or the write fails.
bool apply(const QImage& patch, const NormRect& rect, const QString& to, const std::optional<QString>& from);

}  // namespace zembra::ImagePatcher
