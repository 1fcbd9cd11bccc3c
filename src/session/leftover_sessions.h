#pragma once

#include "session/leftover_session.h"

#include <functional>
#include <vector>

// Staging folders under ".inprogress" left by sessions that never stopped.
namespace zembra::LeftoverSessions {

// Every session folder of the library at `root` holding at least one staged still or clip,
// newest first. Temporary files and anything else in a folder are ignored. Never throws.
std::vector<LeftoverSession> find(const QString& root);

// Removes the session folders of the library at `root` that hold nothing at all, or nothing
// but a lock file no session holds, but those `keep` names by session id. Never throws: a
// folder that can't be removed stays.
void removeEmpty(const QString& root, const std::function<bool(const QString& sessionID)>& keep);

}  // namespace zembra::LeftoverSessions
