#pragma once

#include <QString>
#include <optional>

namespace zembra::CategoryRename {

// The new name a heading's submitted text asks for: the text trimmed of blanks and line
// breaks, when that is not empty and differs (case counts) from the current name.
std::optional<QString> submitted(const QString& name, const QString& draft);

// What a heading shows once the user leaves it without submitting: what was typed, except
// that a text of blanks alone gives the name back (an empty heading would read as the
// placeholder, naming no category at all).
QString left(const QString& name, const QString& draft);

}  // namespace zembra::CategoryRename
