#pragma once

#include <QString>

namespace zembra {

// A capture screen that can take up a session an earlier run of the program left unfinished.
class LeftoverResumer {
public:
    virtual ~LeftoverResumer() = default;
    // Continues the leftover session `sessionID`; `thenSave` asks for its names at once.
    virtual void resumeLeftover(const QString& sessionID, bool thenSave) = 0;
};

}  // namespace zembra
