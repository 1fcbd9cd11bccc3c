#pragma once

#include "session/leftover_session.h"

#include <vector>

// Staging folders under ".inprogress" that still hold staged screens.
namespace zembra::LeftoverSessions {

// Every session folder of the library at `root` holding at least one staged still or clip,
// newest first. Temporary files and anything else in a folder are ignored. Never throws.
std::vector<LeftoverSession> find(const QString& root);

}  // namespace zembra::LeftoverSessions
