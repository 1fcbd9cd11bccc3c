#pragma once

#include "gallery/flow_figma_services.h"

namespace zembra {

// The token from the keyring, the Figma REST service, the system clipboard, the desktop's
// link opener and the wall clock. Opening Settings is left to the caller.
FlowFigmaServices standardFigmaServices();

}  // namespace zembra
