#pragma once

#include "update/update_check.h"

#include <QFuture>
#include <QObject>
#include <QUrl>
#include <QVersionNumber>

namespace zembra {

class HttpSession;

// Checks the update feed on request. A check can start while a usable feed address is set and
// no check is running; without one the menu item stays disabled. Main thread only.
class UpdaterController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    // The build's feed address and version over the shared HTTP session.
    explicit UpdaterController(QObject* parent = nullptr);
    UpdaterController(const QUrl& feed, const QString& currentVersion, HttpSession& session,
                      QObject* parent = nullptr);

    bool canCheckForUpdates() const { return canCheck_; }
    const QUrl& feed() const { return feed_; }

    // Fetches the feed and compares its version with this build's. Never fails: a failure is
    // a result. Finishes on the main thread.
    QFuture<UpdateCheck> checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool value);

private:
    void setCanCheck(bool value);
    UpdateCheck judge(int status, const QByteArray& body) const;

    QUrl feed_;
    QVersionNumber current_;
    HttpSession& session_;
    bool canCheck_ = false;
};

}  // namespace zembra
