/*
 * Tests for CommentThreadPanel, built from a FigmaThread, a set of action callbacks, an optional
 * lock note and a delete flag. The fixture shares one HttpSession, avatar cache and account cache
 * across every panel it makes, and the account cache's API factory returns an empty pointer.
 * PanelReplyFlow sends onReply through FigmaThreadActions to a local FigmaTestServer, so tests can
 * read back the posted bodies and the stored comments. The other tests drive onReply with a
 * hand-held QPromise or a ready future, which lets them hold a send open or skip the network.
 */
#include "figma/figma_account_cache.h"
#include "figma/figma_api.h"
#include "figma/figma_avatar_cache.h"
#include "figma/figma_thread_actions.h"
#include "support/figma_test_server.h"
#include "support/future_wait.h"
#include "views/comments/comment_message_row.h"
#include "views/comments/comment_thread_panel.h"
#include "views/comments/round_glyph_button.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// The K1 in this link is the file key that SetUp registers with the server and that postedMessages
// reads requests from.
const QString fileLink = QStringLiteral("https://www.figma.com/design/K1/Flow");

// The root text holds HTML and star markup so tests can check it is shown verbatim. Each reply
// gets its index as id and a two-line text, so replies = 12 gives a thread of 13 messages.
FigmaThread thread(const QString& rootId, int replies = 0)
{
    FigmaThread t;
    t.rootId = rootId;
    t.authorHandle = QStringLiteral("Ada");
    t.authorId = QStringLiteral("7");
    t.text = QStringLiteral("<img src=x> is this *real*?");
    for (int i = 0; i < replies; ++i) {
        FigmaReply r;
        r.id = QString::number(i);
        r.authorHandle = QStringLiteral("Bo");
        r.text = QStringLiteral("reply %1\nwith a second line").arg(i);
        t.replies.push_back(r);
    }
    return t;
}

// Keeps findChildren order, so tests comparing against an ordered list also pin down the order in
// which the panel creates its header buttons.
QStringList visibleTips(const CommentThreadPanel& panel)
{
    QStringList tips;
    for (const QToolButton* b : panel.findChildren<QToolButton*>()) {
        if (!b->isHidden())
            tips << b->toolTip();
    }
    return tips;
}

class CommentThreadPanelTest : public ::testing::Test {
protected:
    // The panel is shown so that focus and key clicks reach its fields. It holds references to
    // account and avatars, which are fixture members and so outlive the panels made inside a test
    // body.
    std::unique_ptr<CommentThreadPanel> panel(const FigmaThread& t, CommentThreadPanel::Actions actions,
                                              std::optional<QString> lockNote = std::nullopt, bool canDelete = false)
    {
        auto p = std::make_unique<CommentThreadPanel>(t, lockNote, canDelete, std::move(actions), account, avatars);
        p->show();
        return p;
    }

    // The field is focused first so the key clicks are delivered to it.
    void type(CommentThreadPanel& p, const QString& text)
    {
        p.replyField().setFocus();
        QTest::keyClicks(&p.replyField(), text);
    }

    HttpSession session;
    FigmaAvatarCache avatars{session};
    // The factory yields no comment API, so the owner avatar has no image to show.
    FigmaAccountCache account{FigmaAuth(), [](const QString&) { return std::unique_ptr<FigmaCommentAPI>(); }, avatars};
};

// Replies travel through the Figma client to the local server.
class PanelReplyFlow : public CommentThreadPanelTest {
protected:
    // The accepted token matches the one the actions' token provider returns. The root comment's
    // id is kept both as the thread's rootId and as the target of every reply.
    void SetUp() override
    {
        server.setAcceptedToken(QStringLiteral("tok"));
        server.setFile(QStringLiteral("K1"), QJsonObject{{"id", "0:0"}, {"type", "DOCUMENT"}, {"children", QJsonArray{}}});
        root = server.addComment(QStringLiteral("K1"), QJsonObject{{"message", "root"}});
    }

    // Counts each call and turns the action outcome into a bool. Only Outcome::done counts as
    // success, so any other outcome reaches the panel as false.
    CommentThreadPanel::Actions replying()
    {
        CommentThreadPanel::Actions a;
        a.onReply = [this](const QString& text) {
            ++replies;
            return actions.reply(fileLink, root, text).then([](FigmaThreadActions::Outcome o) {
                return o == FigmaThreadActions::Outcome::done;
            });
        };
        return a;
    }

    // Reads the message field of each POST body, in the order the server recorded them.
    QStringList postedMessages() const
    {
        QStringList messages;
        for (const RecordedRequest& r : server.requests("POST", "/v1/files/K1/comments"))
            messages << QJsonDocument::fromJson(r.body).object().value("message").toString();
        return messages;
    }

    FigmaTestServer server;
    QString root;
    int replies = 0;
    // The token provider always returns "tok". Each API the factory builds talks to the test
    // server through the fixture's shared session.
    FigmaThreadActions actions{[] { return std::optional<QString>(QStringLiteral("tok")); },
                               [this](const QString& t) {
                                   auto api = std::make_shared<FigmaAPI>(t, session, server.baseUrl());
                                   api->idleTimeoutMs = 3000;
                                   return api;
                               }};
};

}  // namespace

// The leading and trailing spaces and the HTML reach the server unchanged, so the text is not
// trimmed or escaped. While the send is pending, sending() is true and the button is disabled.
TEST_F(PanelReplyFlow, AnAcceptedReplyIsPostedAsTypedAndEmptiesTheField)
{
    auto p = panel(thread(root), replying());
    type(*p, QStringLiteral("  sure, <b>blur</b> it "));
    ASSERT_TRUE(p->sendButton().isEnabled());
    QTest::keyClick(&p->replyField(), Qt::Key_Return);
    EXPECT_TRUE(p->sending());
    EXPECT_FALSE(p->sendButton().isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !p->sending(); }));
    EXPECT_EQ(postedMessages(), QStringList{QStringLiteral("  sure, <b>blur</b> it ")});
    EXPECT_TRUE(p->replyField().text().isEmpty());
    EXPECT_TRUE(p->failureNote().isEmpty());
    // Two comments: the root plus the one reply.
    EXPECT_EQ(server.comments(QStringLiteral("K1")).size(), 2);
}

TEST_F(PanelReplyFlow, AFailedReplyKeepsTheTextAndSaysSo)
{
    // One case returns an HTTP 500, the other drops the connection. Both must leave the typed text
    // in place and show the failure note.
    const struct {
        const char* name;
        ScriptedReply fault;
    } cases[] = {{"server error", ScriptedReply::withStatus(500, "{\"status\":500}")},
                 {"dropped connection", ScriptedReply::closeConnection()}};
    for (const auto& c : cases) {
        server.script("POST", "/v1/files/K1/comments", c.fault, -1);
        auto p = panel(thread(root), replying());
        type(*p, QStringLiteral("please check"));
        p->send();
        ASSERT_TRUE(waitUntil([&] { return !p->sending(); })) << c.name;
        EXPECT_EQ(p->replyField().text(), QStringLiteral("please check")) << c.name;
        EXPECT_EQ(p->failureNote(), CommentThreadPanel::replyFailedText()) << c.name;
        EXPECT_TRUE(p->sendButton().isEnabled()) << c.name;
        // With the faults cleared, the retry below reaches the server's normal comment handling.
        server.clearScripts();

        // Trying again once Figma answers works, and the note goes.
        p->send();
        ASSERT_TRUE(waitUntil([&] { return !p->sending(); })) << c.name;
        EXPECT_TRUE(p->replyField().text().isEmpty()) << c.name;
        EXPECT_TRUE(p->failureNote().isEmpty()) << c.name;
    }
    // The root plus one successful retry for each of the two cases gives 3.
    EXPECT_EQ(server.comments(QStringLiteral("K1")).size(), 3) << "one reply per retry, none for the failures";
}

// The promise keeps the first send pending, so the later Returns and the direct send() are made
// while sending() is still true.
TEST_F(CommentThreadPanelTest, TextTypedWhileSendingStaysAndOnlyOneSendRuns)
{
    auto promise = std::make_shared<QPromise<bool>>();
    QStringList sent;
    CommentThreadPanel::Actions a;
    a.onReply = [&](const QString& text) {
        sent << text;
        promise->start();
        return promise->future();
    };
    auto p = panel(thread("1"), a);
    type(*p, QStringLiteral("first"));
    QTest::keyClick(&p->replyField(), Qt::Key_Return);
    QTest::keyClick(&p->replyField(), Qt::Key_Return);
    p->send();
    EXPECT_EQ(sent, QStringList{QStringLiteral("first")}) << "Return twice sends once";

    // These keys reach the field while the send is pending. Afterwards the field holds "first and
    // more", and the success leaves it alone because that text differs from the one sent.
    QTest::keyClicks(&p->replyField(), QStringLiteral(" and more"));
    // Completing the promise with true resolves the pending send as a success.
    promise->addResult(true);
    promise->finish();
    ASSERT_TRUE(waitUntil([&] { return !p->sending(); }));
    EXPECT_EQ(p->replyField().text(), QStringLiteral("first and more")) << "a new text is not the one sent";
}

TEST_F(CommentThreadPanelTest, BlankRepliesCannotBeSent)
{
    int calls = 0;
    CommentThreadPanel::Actions a;
    a.onReply = [&](const QString&) {
        ++calls;
        return QtFuture::makeReadyFuture(true);
    };
    auto p = panel(thread("1"), a);
    EXPECT_EQ(p->replyField().placeholderText(), QStringLiteral("Reply"));
    // Whitespace-only text keeps the send button disabled. Neither Return nor a click on the
    // button reaches onReply.
    type(*p, QStringLiteral("   "));
    EXPECT_FALSE(p->sendButton().isEnabled());
    QTest::keyClick(&p->replyField(), Qt::Key_Return);
    QTest::mouseClick(&p->sendButton(), Qt::LeftButton);
    EXPECT_EQ(calls, 0);

    // No reply action: refused, the text stays.
    auto bare = panel(thread("1"), {});
    type(*bare, QStringLiteral("hello"));
    bare->send();
    // Waits for sending() to drop, so the check below sees the panel's state after it refused the
    // send.
    ASSERT_TRUE(waitUntil([&] { return !bare->sending(); }));
    EXPECT_EQ(bare->replyField().text(), QStringLiteral("hello"));
}

TEST_F(CommentThreadPanelTest, TheHeaderOffersOnlyTheActionsGiven)
{
    auto minimal = panel(thread("1"), {});
    // With no actions, only Open in Figma and Close are visible, and there is no lock-note label.
    EXPECT_EQ(visibleTips(*minimal), (QStringList{"Open in Figma", "Close"}));
    EXPECT_EQ(minimal->lockNoteLabel(), nullptr);

    int edits = 0;
    int deletes = 0;
    int opens = 0;
    int closes = 0;
    CommentThreadPanel::Actions a;
    a.onEdit = [&] { ++edits; };
    a.onDelete = [&] { ++deletes; };
    a.onOpenInFigma = [&] { ++opens; };
    a.onClose = [&] { ++closes; };
    // With all four callbacks, a lock note and canDelete set, the header shows four buttons in
    // this order.
    auto full = panel(thread("1", 2), a, QStringLiteral("Editing is locked because the thread has replies"), true);
    EXPECT_EQ(visibleTips(*full), (QStringList{"Edit comment", "Open in Figma", "Delete thread…", "Close"}));
    ASSERT_NE(full->lockNoteLabel(), nullptr);
    EXPECT_EQ(full->lockNoteLabel()->text(), QStringLiteral("Editing is locked because the thread has replies"));

    // The trash button only asks; a refusal calls nothing, a yes deletes once.
    int asked = 0;
    bool answer = false;
    // The confirmDelete hook replaces the real dialog. It receives a widget and returns the test's
    // answer, so the first click is refused and the second is accepted.
    full->confirmDelete = [&](QWidget*) {
        ++asked;
        return answer;
    };
    QTest::mouseClick(full->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(deletes, 0);
    answer = true;
    QTest::mouseClick(full->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(deletes, 1);

    QTest::mouseClick(full->editButton(), Qt::LeftButton);
    QTest::mouseClick(&full->openButton(), Qt::LeftButton);
    QTest::mouseClick(&full->closeButton(), Qt::LeftButton);
    // Each remaining button calls its own callback exactly once.
    EXPECT_EQ((std::vector<int>{edits, opens, closes}), (std::vector<int>{1, 1, 1}));
}

TEST_F(CommentThreadPanelTest, MessagesShowInFullAndScrollBeyondTheirHeight)
{
    auto single = panel(thread("1"), {});
    EXPECT_EQ(single->messageCount(), 1);
    // A single message stays below the cap, so the scroll area is not forced to the maximum
    // height.
    EXPECT_LT(single->messages().height(), CommentThreadPanel::maxMessagesHeight);
    const auto rows = single->findChildren<CommentMessageRow*>();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->shownText(), QStringLiteral("<img src=x> is this *real*?"));
    EXPECT_FALSE(single->ownerAvatar().showsImage()) << "no account: the grey placeholder";

    auto many = panel(thread("1", 12), {});
    EXPECT_EQ(many->messageCount(), 13);
    // Thirteen messages fill the scroll area to exactly maxMessagesHeight, while the content
    // widget inside it grows taller and scrolls.
    EXPECT_EQ(many->messages().height(), CommentThreadPanel::maxMessagesHeight);
    EXPECT_GT(many->messages().widget()->height(), CommentThreadPanel::maxMessagesHeight);
    for (const CommentMessageRow* row : many->findChildren<CommentMessageRow*>())
        EXPECT_FALSE(row->shownText().endsWith(QStringLiteral("…"))) << "no line limit in the panel";

    // A thread pulled again redraws and keeps the reply being typed.
    type(*many, QStringLiteral("draft"));
    // setThread with 13 replies rebuilds the rows to 14, and the draft in the reply field survives
    // the rebuild.
    many->setThread(thread("1", 13));
    EXPECT_EQ(many->messageCount(), 14);
    EXPECT_EQ(many->replyField().text(), QStringLiteral("draft"));
}
