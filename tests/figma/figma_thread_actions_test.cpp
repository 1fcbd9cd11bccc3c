/*
 * Tests FigmaThreadActions, which posts a reply under a Figma comment thread, deletes a thread's
 * root comment, and builds the address to open for a file link; reply and delete end in an Outcome
 * of done, failed or threadGone. The fixture starts a FigmaTestServer that accepts one token and
 * holds one file with one root comment. It builds each FigmaThreadActions from two callbacks: one
 * yields the token, the other makes a FigmaAPI for a token against the test server. Checks read
 * back the requests and comments the server recorded.
 */
#include "figma/figma_thread_actions.h"

#include "figma/figma_api.h"
#include "support/figma_test_server.h"
#include "support/future_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;
using Outcome = FigmaThreadActions::Outcome;

namespace {

// Its key, AbC123, is the file the server holds; the title and node-id don't change the key.
const QString boardLink = QStringLiteral("https://www.figma.com/design/AbC123/Board?node-id=1-2");

class FigmaThreadActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.setAcceptedToken(QStringLiteral("tok"));
        server.setFile(QStringLiteral("AbC123"), QJsonObject{{"id", "0:0"}, {"type", "DOCUMENT"}, {"children", QJsonArray{}}});
        // The id the server gave the one root comment, which the tests reply under or delete.
        root = server.addComment(QStringLiteral("AbC123"), QJsonObject{{"message", "Why blur this?"}});
    }

    // The default token is the accepted one; passing nullopt shows what happens without a token.
    FigmaThreadActions actions(std::optional<QString> token = QStringLiteral("tok"))
    {
        // The token is captured by value, while [this] ties each FigmaAPI to the fixture's session
        // and server, so the fixture must outlive the actions it returns.
        return FigmaThreadActions([token] { return token; },
                                  [this](const QString& t) {
                                      auto api = std::make_shared<FigmaAPI>(t, session, server.baseUrl());
                                      // A 3000 ms idle timeout limits how long a silent connection
                                      // can hold up a test.
                                      api->idleTimeoutMs = 3000;
                                      return api;
                                  });
    }

    FigmaTestServer server;
    HttpSession session;
    QString root;
};

}  // namespace

TEST_F(FigmaThreadActionsTest, AReplyIsPostedUnderTheThreadAsTyped)
{
    // The message is sent as typed: its blanks, markup and trailing newline are neither trimmed
    // nor escaped.
    EXPECT_EQ(awaitResult(actions().reply(boardLink, root, QStringLiteral("  <b>Because</b> \n"))), Outcome::done);
    const auto posts = server.requests("POST", "/v1/files/AbC123/comments");
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(posts[0].body).object();
    EXPECT_EQ(body.value("message").toString(), QStringLiteral("  <b>Because</b> \n"));
    // comment_id names the thread root, so the post is a reply, not a new thread.
    EXPECT_EQ(body.value("comment_id").toString(), root);
    // The root plus the new reply makes two comments.
    EXPECT_EQ(server.comments(QStringLiteral("AbC123")).size(), 2);
}

TEST_F(FigmaThreadActionsTest, FailuresAreReportedAndAVanishedThreadIsTold)
{
    struct Case {
        const char* name;
        std::optional<ScriptedReply> fault;
        QString rootId;
        Outcome outcome;
    };
    // Server errors, dropped connections and cut answers all come back as failed. A root id the
    // server holds no comment for comes back as threadGone instead.
    const Case cases[] = {
        {"server error", ScriptedReply::withStatus(500, "boom"), root, Outcome::failed},
        {"dropped connection", ScriptedReply::closeConnection(), root, Outcome::failed},
        {"cut answer", ScriptedReply::truncated("{\"id\":\"99\"}"), root, Outcome::failed},
        {"thread deleted in Figma", std::nullopt, QStringLiteral("424242"), Outcome::threadGone},
    };
    for (const Case& c : cases) {
        // Every attempt meets the fault: the network layer may resend once on a dropped connection.
        if (c.fault)
            server.script("POST", "/v1/files/AbC123/comments", *c.fault, -1);
        EXPECT_EQ(awaitResult(actions().reply(boardLink, c.rootId, QStringLiteral("hi"))), c.outcome) << c.name;
        // Clearing the scripts lets the next case meet the plain server again.
        server.clearScripts();
    }
    // None of the four attempts added a comment; only the root remains.
    EXPECT_EQ(server.comments(QStringLiteral("AbC123")).size(), 1) << "nothing was added";
}

TEST_F(FigmaThreadActionsTest, NothingIsSentWithoutTokenLinkOrFileKey)
{
    // A missing token, a missing link, a host other than Figma and an unreadable link each fail
    // before anything is sent, as the empty request list below shows.
    EXPECT_EQ(awaitResult(actions(std::nullopt).reply(boardLink, root, QStringLiteral("hi"))), Outcome::failed);
    EXPECT_EQ(awaitResult(actions().reply(std::nullopt, root, QStringLiteral("hi"))), Outcome::failed);
    EXPECT_EQ(awaitResult(actions().reply(QStringLiteral("https://example.com/design/AbC123"), root, "hi")),
              Outcome::failed);
    EXPECT_EQ(awaitResult(actions().deleteThread(QStringLiteral("not a boardLink"), root)), Outcome::failed);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(FigmaThreadActionsTest, DeletingRemovesTheRootAndAMissingOneFails)
{
    // Deleting the root leaves the file with no comments.
    EXPECT_EQ(awaitResult(actions().deleteThread(boardLink, root)), Outcome::done);
    EXPECT_TRUE(server.comments(QStringLiteral("AbC123")).isEmpty());
    // Deleting the same id again comes back as threadGone, not failed.
    EXPECT_EQ(awaitResult(actions().deleteThread(boardLink, root)), Outcome::threadGone);
    // The pattern matches any comment id, so even an unknown id meets the 500, and the server
    // error comes back as failed rather than threadGone.
    server.script("DELETE", "/v1/files/AbC123/comments/.*", ScriptedReply::withStatus(500));
    EXPECT_EQ(awaitResult(actions().deleteThread(boardLink, QStringLiteral("5"))), Outcome::failed);
}

TEST(FigmaThreadActionsOpen, OnlyACanonicalHttpsFileAddressIsOpened)
{
    // The opened address is the canonical form: http and file links become https design links, the
    // query is cut to node-id alone, and extra items such as t are dropped. A key holding an
    // encoded slash, other hosts, other schemes and empty text open nothing.
    const struct {
        const char* link;
        const char* url;  // empty: nothing opens
    } cases[] = {
        {"https://www.figma.com/design/AbC123/Board?node-id=12-34", "https://www.figma.com/design/AbC123?node-id=12-34"},
        {"http://figma.com/file/AbC123", "https://www.figma.com/design/AbC123"},
        {"https://figma.com/file/AbC123/x?node-id=1-2&t=javascript:alert(1)", "https://www.figma.com/design/AbC123?node-id=1-2"},
        {"https://evil.example/design/AbC123", ""},
        {"javascript:alert(1)//figma.com/file/AbC123", ""},
        {"file:///etc/passwd", ""},
        {"https://www.figma.com/design/Ab%2F..%2Fx", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto url = FigmaThreadActions::openURL(QString::fromUtf8(c.link));
        // An empty expected string marks a link that must open nothing.
        if (*c.url == 0) {
            EXPECT_FALSE(url) << c.link << " -> " << (url ? url->toString().toStdString() : "");
        } else {
            ASSERT_TRUE(url) << c.link;
            EXPECT_EQ(url->toString(QUrl::FullyEncoded).toStdString(), c.url) << c.link;
        }
    }
    // No link at all opens nothing either.
    EXPECT_FALSE(FigmaThreadActions::openURL(std::nullopt));
}
