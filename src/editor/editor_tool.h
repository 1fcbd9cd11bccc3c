#pragma once

namespace zembra {

// The editor's tools, in the order the tool column lists them.
enum class EditorTool { select, rect, ellipse, pan, patch, comment };

}  // namespace zembra
