/*
 * Checks how library comment actions plug into a ScreenEditorHost. The fixture builds a temporary
 * library with a two-screen flow and a fake Figma server that holds file K9 with one root comment.
 * It then registers the actions with a token provider and a factory for an API client aimed at
 * that server. Recording callbacks collect the addresses opened and the reply and deletion
 * outcomes. The tests cover pins stored per screen index, replies and deletions sent to the linked
 * file, which outcomes reach the host, and the single address Open in Figma may use.
 */
#include "editor/library_comment_actions.h"

#include "figma/figma_api.h"
#include "library/library_harness.h"
#include "support/figma_test_server.h"
#include "support/future_wait.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;
using Outcome = FigmaThreadActions::Outcome;

namespace {

// One path shared by addScreensFlow, EditorTarget and setFigmaFileURL, so all three name the same
// flow.
const QString folder = QStringLiteral("shop/checkout/pay");

class LibraryCommentActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creates screens 01.png and 02.png; the EditorTarget below lists them in that order, so
        // host index 0 is 01.png and index 1 is 02.png.
        meta = addScreensFlow(lib, folder, QStringLiteral("Shop"), QStringLiteral("Checkout"),
                              {{QStringLiteral("01.png"), 60}, {QStringLiteral("02.png"), 80}});
        // The server accepts only "tok", which is exactly what the token provider below returns.
        server.setAcceptedToken(QStringLiteral("tok"));
        server.setFile(QStringLiteral("K9"), QJsonObject{{"id", "0:0"}, {"type", "DOCUMENT"}, {"children", QJsonArray{}}});
        // Keeps the id the server gave the root comment; replies and deletions in the tests aim at
        // it.
        root = server.addComment(QStringLiteral("K9"), QJsonObject{{"message", "root"}});
        // Fills the host's comment closures; the last three lambdas record opened URLs, reply
        // outcomes and deletion outcomes for the tests to check.
        addLibraryCommentActions(
            host, library,
            std::make_shared<EditorTarget>(folder, std::nullopt,
                                           QStringList{QStringLiteral("01.png"), QStringLiteral("02.png")}),
            FigmaThreadActions([] { return std::optional<QString>(QStringLiteral("tok")); },
                               [this](const QString& t) {
                                   // Each request builds a fresh FigmaAPI with the given token on
                                   // the shared session, pointed at the test server instead of the
                                   // real service.
                                   auto api = std::make_shared<FigmaAPI>(t, session, server.baseUrl());
                                   api->idleTimeoutMs = 3000;
                                   return api;
                               }),
            [this](const QUrl& url) { opened << url.toString(); }, [this](Outcome o) { replies.push_back(o); },
            [this](Outcome o) { deletions.push_back(o); });
    }

    // An ASSERT inside a helper returns only from the helper, so a failed link marks the test
    // failed but the test body goes on.
    void link(const QString& url) { ASSERT_TRUE(library.setFigmaFileURL(folder, url)); }

    TempLibrary lib;
    FlowMeta meta;
    // Members initialise in declaration order, so settings is built from lib's root and library
    // from settings only after lib exists.
    TestSettings settings{lib.root()};
    FlowLibrary library{*settings, std::make_shared<CountingRecognizer>()};
    FigmaTestServer server;
    HttpSession session;
    QString root;
    ScreenEditorHost host;
    QStringList opened;
    std::vector<Outcome> replies;
    std::vector<Outcome> deletions;
};

}  // namespace

TEST_F(LibraryCommentActions, PinsAreStoredOnTheirOwnScreen)
{
    ScreenComment pin;
    pin.id = QStringLiteral("P1");
    pin.x = 0.25;
    pin.y = 0.5;
    pin.text = QStringLiteral("<script>x</script>");
    // Saving on index 1 must land on 02.png alone; the markup text must round-trip unchanged, as
    // the equality below checks.
    ASSERT_TRUE(host.saveComments(1, {pin}));
    EXPECT_TRUE(host.loadComments(0).empty());
    ASSERT_EQ(host.loadComments(1).size(), 1u);
    EXPECT_EQ(host.loadComments(1)[0], pin);
    EXPECT_EQ(library.comments(folder, QStringLiteral("02.png")).size(), 1u);
}

TEST_F(LibraryCommentActions, RepliesGoToTheLinkedFileAndFailuresReturnFalse)
{
    // No Figma file is linked yet, so the reply resolves false and the server sees no request at
    // all.
    EXPECT_FALSE(awaitResult(host.sendReply(0, root, QStringLiteral("hi")))) << "an unlinked flow sends nothing";
    EXPECT_TRUE(server.requests().isEmpty());

    link(QStringLiteral("https://www.figma.com/design/K9/Checkout"));
    EXPECT_TRUE(awaitResult(host.sendReply(1, root, QStringLiteral("on it"))));
    // Two comments now: the root plus the reply just posted.
    EXPECT_EQ(server.comments(QStringLiteral("K9")).size(), 2);

    // Every comment POST now gets a 500, so this reply fails and counts as a plain failure.
    server.script("POST", "/v1/files/K9/comments", ScriptedReply::withStatus(500), -1);
    EXPECT_FALSE(awaitResult(host.sendReply(1, root, QStringLiteral("again"))));
    server.clearScripts();
    // An id the server doesn't know: the reply fails, and this is the threadGone outcome that the
    // list below records.
    EXPECT_FALSE(awaitResult(host.sendReply(1, QStringLiteral("31337"), QStringLiteral("gone"))));

    // Deletion addresses the thread by root id; the screen index doesn't tie it to a screen's
    // pins.
    EXPECT_TRUE(awaitResult(host.deleteThread(0, root)));
    EXPECT_TRUE(server.comments(QStringLiteral("K9")).size() == 1) << "the reply stays, the root is gone";
    EXPECT_FALSE(awaitResult(host.deleteThread(0, QStringLiteral("31337")))) << "already gone in Figma";
    // Only two entries out of four replies: the unlinked one and the 500 one leave no outcome.
    EXPECT_EQ(replies, (std::vector<Outcome>{Outcome::done, Outcome::threadGone}))
        << "the host hears of every reply Figma took or whose thread is gone, not of plain failures";
    EXPECT_EQ(deletions, std::vector<Outcome>{Outcome::done}) << "a deletion that failed, 404 included, is no news";
}

TEST_F(LibraryCommentActions, OpenInFigmaOpensOnlyTheCanonicalAddress)
{
    // Unlinked, and then linked to a non-Figma address: neither call opens anything, even though
    // the library accepted the address.
    host.openThreadInFigma();
    link(QStringLiteral("javascript:alert(1)"));
    host.openThreadInFigma();
    EXPECT_TRUE(opened.isEmpty());
    // The http scheme, the /file/ path, the trailing name and the extra t parameter are all
    // rewritten. Only the file key and node-id survive in the https design address below.
    link(QStringLiteral("http://figma.com/file/K9/Checkout?node-id=3-4&t=abc"));
    host.openThreadInFigma();
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://www.figma.com/design/K9?node-id=3-4")});
}
