#pragma once

#include "design/color.h"

// The shared colours every view draws with.
namespace zembra::Palette {

const Color& windowBackground();
const Color& sidebarBackground();
const Color& surface();
const Color& surfaceElevated();
const Color& separator();
const Color& thumbnailBorder();
const Color& textPrimary();
const Color& textSecondary();
// Text that reports a failure.
const Color& danger();

// Signal colours, the same in both appearances.
const QColor& recording();
const QColor& connected();

}  // namespace zembra::Palette
