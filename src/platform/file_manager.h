#pragma once

#include <QString>

namespace zembra {

// Shows a file selected in the desktop's file manager (the freedesktop FileManager1 service),
// or opens its folder when no such service answers.
void revealInFileManager(const QString& path);

}  // namespace zembra
