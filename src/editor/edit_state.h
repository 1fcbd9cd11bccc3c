#pragma once

#include "editor/editor_patch.h"
#include "redaction/redact_shape.h"

#include <vector>

namespace zembra {

// One undo or redo step: the zones and clone patches as they were. Patch pixels are
// implicitly shared with the live list, not copied.
struct EditState {
    std::vector<RedactShape> shapes;
    std::vector<EditorPatch> patches;
};

}  // namespace zembra
