#pragma once

#include "editor/editor_patch.h"
#include "redaction/redact_shape.h"

#include <QString>
#include <vector>

namespace zembra::EditSignature {

// Text fingerprint of the editable content: "kind|x,y,w,h" per zone joined by ";", then "#",
// then "file-or-id|x,y,w,h" per clone patch joined by ";". Numbers through the shared
// shortest round-trip formatter. An empty edit set gives "#".
QString of(const std::vector<RedactShape>& shapes, const std::vector<EditorPatch>& patches);

}  // namespace zembra::EditSignature
