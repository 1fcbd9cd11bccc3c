#pragma once

#include "capture/camera_permission.h"

#include <QString>

// Camera access on Linux: there is no system prompt; a camera may be used when its device node
// opens, and the usual reason it doesn't is a user outside the "video" group.
namespace zembra::CameraAccess {

// Denied when video device nodes exist under `devDir` and every one refuses with a permission
// error; authorised otherwise (also with no nodes: then there is simply nothing to open).
CameraPermission probe(const QString& devDir = QStringLiteral("/dev"));

}  // namespace zembra::CameraAccess
