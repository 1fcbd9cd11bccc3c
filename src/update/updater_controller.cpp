/*
 * Runs update checks. The constructor enables checking only for an acceptable feed address.
 * checkForUpdates clears canCheck_ while a request runs and restores it on success or failure.
 * judge turns a response into an UpdateCheck by status, feed decoding and a version comparison.
 */
#include "update/updater_controller.h"

#include "platform/http_session.h"
#include "update/update_feed.h"
#include "update/update_feed_address.h"

namespace zembra {
namespace {

// Limits on the response body size and on inactivity, handed to the HTTP session with each
// request.
constexpr qint64 maxFeedBytes = 64 * 1024;
constexpr int idleTimeoutMs = 20000;

UpdateCheck failure(const QString& text) { return UpdateCheck{UpdateCheck::Kind::failed, {}, {}, text}; }

}  // namespace

UpdaterController::UpdaterController(QObject* parent)
    : UpdaterController(buildUpdateFeedAddress(), QStringLiteral(ZEMBRA_VERSION), HttpSession::shared(), parent)
{
}

UpdaterController::UpdaterController(const QUrl& feed, const QString& currentVersion, HttpSession& session,
                                     QObject* parent)
    : QObject(parent), feed_(feed), current_(UpdateFeed::parseVersion(currentVersion)), session_(session)
{
    setCanCheck(UpdateFeed::isAcceptableFeedAddress(feed_));
}

void UpdaterController::setCanCheck(bool value)
{
    if (value == canCheck_)
        return;
    canCheck_ = value;
    Q_EMIT canCheckForUpdatesChanged(value);
}

QFuture<UpdateCheck> UpdaterController::checkForUpdates()
{
    // While a check runs or the address is unusable, a ready failed result is returned instead of
    // a second request.
    if (!canCheck_)
        return QtFuture::makeReadyFuture(failure(QStringLiteral("A check for updates can’t start now.")));
    setCanCheck(false);

    HttpSession::Request request;
    request.url = feed_;
    request.headers = {{"Accept", "application/json"}};
    request.maxBodyBytes = maxFeedBytes;
    request.idleTimeoutMs = idleTimeoutMs;
    request.redirects = HttpSession::Redirects::noLessSafe;
    return session_.send(std::move(request))
        .then(this,
              [this](const HttpSession::Response& response) {
                  setCanCheck(true);
                  // A response without a status becomes 0, which judge reports as a bad status.
                  return judge(response.status.value_or(0), response.body);
              })
        .onFailed(this, [this](const std::exception& e) {
            setCanCheck(true);
            return failure(QString::fromUtf8(e.what()));
        });
}

UpdateCheck UpdaterController::judge(int status, const QByteArray& body) const
{
    if (status != 200)
        return failure(UpdateFeed::Error(UpdateFeed::Error::Kind::badStatus, status).text());
    try {
        const UpdateFeed feed = UpdateFeed::decode(body);
        // Versions compare numerically by segment, so a feed's 1.10.0 is newer than a current
        // 1.9.2.
        if (feed.version > current_)
            return UpdateCheck{UpdateCheck::Kind::newer, feed.version.toString(), feed.releasePage, {}};
        return UpdateCheck{UpdateCheck::Kind::upToDate, feed.version.toString(), {}, {}};
    } catch (const UpdateFeed::Error& e) {
        return failure(e.text());
    }
}

}  // namespace zembra
