#pragma once

#include <QString>
#include <QUrl>

namespace zembra {

// What one check for updates found.
struct UpdateCheck {
    enum class Kind { newer, upToDate, failed };
    Kind kind = Kind::failed;
    QString version;   // the feed's version (newer and up to date)
    QUrl releasePage;  // newer only
    QString error;     // failed only: the text for the user
};

}  // namespace zembra
