#pragma once

#include <QString>
#include <optional>

namespace zembra::CategoryRename {

// The new name a heading's submitted text asks for: the text trimmed of blanks and line
// breaks, when that is not empty and differs (case counts) from the current name.
std::optional<QString> submitted(const QString& name, const QString& draft);

}  // namespace zembra::CategoryRename
