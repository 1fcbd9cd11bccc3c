/*
 * Tests the controller that fetches a JSON feed holding a version and a release page, compares
 * that version with the running one and reports newer, up to date or failed. A local test server
 * either serves a feed body or plays a scripted reply, such as a status, a dropped connection or a
 * stall. Checks are only possible with a usable feed address, and only one at a time.
 */
#include "platform/http_session.h"
#include "support/figma_test_server.h"
#include "support/future_wait.h"
#include "update/update_feed.h"
#include "update/updater_controller.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

QByteArray feed(const char* version, const char* url = "https://example.org/zembra/releases/latest")
{
    // The body has "version" and "url" fields; the page defaults to an https address.
    return QStringLiteral(R"({"version": "%1", "url": "%2"})").arg(version, url).toUtf8();
}

}  // namespace

TEST(UpdaterController, ComparesTheFeedWithThisVersion)
{
    FigmaTestServer server;
    const QUrl address(server.url(QStringLiteral("/feed.json")));
    struct Case {
        const char* what;
        std::optional<QByteArray> body;  // none: scripted failure below
        std::optional<ScriptedReply> reply;
        UpdateCheck::Kind kind;
        QString version;
    };
    const std::vector<Case> cases = {
        {"newer", feed("1.10.0"), {}, UpdateCheck::Kind::newer, "1.10.0"},
        {"newer patch", feed("1.9.1"), {}, UpdateCheck::Kind::newer, "1.9.1"},
        {"same", feed("1.9.0"), {}, UpdateCheck::Kind::upToDate, "1.9.0"},
        {"same, fewer parts", feed("1.9"), {}, UpdateCheck::Kind::upToDate, "1.9"},
        {"older", feed("1.2.3"), {}, UpdateCheck::Kind::upToDate, "1.2.3"},
        {"not json", QByteArray("<html>"), {}, UpdateCheck::Kind::failed, {}},
        {"no version", QByteArray(R"({"url": "https://example.org/"})"), {}, UpdateCheck::Kind::failed, {}},
        {"version with words", feed("2.0-beta"), {}, UpdateCheck::Kind::failed, {}},
        {"page not https", feed("2.0", "file:///etc/passwd"), {}, UpdateCheck::Kind::failed, {}},
        {"HTTP error", {}, ScriptedReply::withStatus(503, "busy"), UpdateCheck::Kind::failed, {}},
        {"connection dropped", {}, ScriptedReply::closeConnection(), UpdateCheck::Kind::failed, {}},
    };
    // One controller, running 1.9.0, serves every case; each case clears the scripts so only its
    // own reply is served.
    UpdaterController updater(address, QStringLiteral("1.9.0"), HttpSession::shared());
    for (const Case& c : cases) {
        server.clearScripts();
        if (c.body)
            server.setResource(QStringLiteral("/feed.json"), *c.body, "application/json");
        else
            server.script("GET", QStringLiteral("/feed.json"), *c.reply);
        ASSERT_TRUE(updater.canCheckForUpdates()) << c.what;
        // Blocks until the check's future finishes.
        const UpdateCheck check = awaitResult(updater.checkForUpdates());
        EXPECT_EQ(check.kind, c.kind) << c.what;
        EXPECT_EQ(check.version, c.version) << c.what;
        if (c.kind == UpdateCheck::Kind::newer) {
            EXPECT_EQ(check.releasePage, QUrl("https://example.org/zembra/releases/latest"));
        }
        if (c.kind == UpdateCheck::Kind::failed) {
            // Every failure carries a message, and its version stays empty.
            EXPECT_FALSE(check.error.isEmpty()) << c.what;
        }
    }
    server.script("GET", QStringLiteral("/feed.json"), ScriptedReply::withStatus(500));
    const UpdateCheck failed = awaitResult(updater.checkForUpdates());
    // The message names the status the server answered with.
    EXPECT_EQ(failed.error, "The update server answered with status 500.");
}

TEST(UpdaterController, ChecksOnlyWithAUsableFeedAndOneAtATime)
{
    struct Case {
        const char* feed;
        bool canCheck;
    };
    for (const Case& c : {Case{"", false}, Case{"https://updates.example.org/feed.json", true},
                          Case{"http://updates.example.org/feed.json", false}, Case{"http://127.0.0.1:9/f", true},
                          Case{"ftp://updates.example.org/feed.json", false}}) {
        UpdaterController updater(QUrl(QString::fromUtf8(c.feed)), QStringLiteral("1.0"), HttpSession::shared());
        EXPECT_EQ(updater.canCheckForUpdates(), c.canCheck) << c.feed;
    }

    FigmaTestServer server;
    // The stalled reply keeps the first check running.
    server.script("GET", QStringLiteral("/feed.json"), ScriptedReply::stall());
    UpdaterController updater(QUrl(server.url(QStringLiteral("/feed.json"))), QStringLiteral("1.0"),
                              HttpSession::shared());
    QSignalSpy changes(&updater, &UpdaterController::canCheckForUpdatesChanged);
    QFuture<UpdateCheck> running = updater.checkForUpdates();
    EXPECT_FALSE(updater.canCheckForUpdates()) << "disabled while a check runs";
    // A second check while the first still runs fails at once.
    EXPECT_EQ(awaitResult(updater.checkForUpdates()).kind, UpdateCheck::Kind::failed);
    // Cancelling the first check and clearing the scripts releases the stalled request before the
    // server goes away.
    running.cancel();
    server.clearScripts();
}
