#pragma once

#include "models/date.h"

#include <QString>
#include <QStringList>

namespace zembra {

// A staging folder left in ".inprogress" by a session that never stopped (a crash or a kill),
// holding screens that are in no flow yet.
struct LeftoverSession {
    QString sessionID;      // the staging folder's name
    QString path;           // the staging folder
    QStringList filenames;  // staged stills and clips in number order
    Date lastModified;      // of the newest staged file
};

}  // namespace zembra
