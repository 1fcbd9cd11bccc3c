#pragma once

#include <QString>

namespace zembra {

// The user's Pictures folder + "Zembra": where a library lives unless the user picks another.
QString defaultLibraryFolder();

}  // namespace zembra
