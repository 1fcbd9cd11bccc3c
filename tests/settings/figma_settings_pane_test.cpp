/*
 * Drives the token pane through real widget input and checks what reaches the keychain fixture,
 * the status line and the server. The fixture builds the pane from an Environment whose callbacks
 * send every API call to the local server over one shared HTTP session, count token changes and
 * record opened URLs, so each test can observe each side effect. Tests find widgets by object
 * name, type with simulated keys, move focus to commit, and poll isTesting() until a request
 * settles. Unless a test says otherwise, the server accepts only tok-1.
 */
#include "settings/figma_settings_pane.h"

#include "figma/figma_account_cache.h"
#include "figma/figma_api.h"
#include "support/figma_test_server.h"
#include "support/future_wait.h"
#include "support/keychain_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace zembra;
using namespace zembra::test;

namespace {

// Owns the server, session and pane for one test; helpers reach the pane's children by object
// name, so renaming a widget in the pane breaks these lookups.
class FigmaSettingsPaneTest : public KeychainFixture {
protected:
    void SetUp() override
    {
        KeychainFixture::SetUp();
        // Tests that need a refused token or a different secret reset this before clicking Test.
        server.setAcceptedToken(QStringLiteral("tok-1"));
    }

    // Each call builds a new FigmaAuth over the fixture keychain, so a test can replace the writer
    // or remover on its own copy without affecting open().
    FigmaAuth auth() const { return FigmaAuth(keychain); }

    FigmaSettingsPane& open(FigmaAuth withAuth)
    {
        FigmaSettingsPane::Environment env;
        env.auth = std::move(withAuth);
        // Whatever token the pane passes in, the API is pointed at the test server and shares the
        // fixture session, so requests can be inspected afterwards.
        env.makeApi = [this](const QString& token) { return std::make_unique<FigmaAPI>(token, session, server.baseUrl()); };
        // Left unset when countTokenChanges is false, so the pane uses its default reaction, which
        // the last test observes on the shared account cache.
        if (countTokenChanges)
            env.tokenChanged = [this] { ++tokenChanges; };
        // Records the URL instead of opening it, so the footer test can compare it.
        env.openUrl = [this](const QUrl& url) { opened = url; };
        pane = std::make_unique<FigmaSettingsPane>(env);
        pane->show();
        pane->activateWindow();
        // Saving on focus loss only works in an active window; if activation fails this is
        // reported but the pane is still returned.
        EXPECT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        return *pane;
    }
    FigmaSettingsPane& open() { return open(auth()); }

    QLineEdit* field() const { return pane->findChild<QLineEdit*>("tokenField"); }
    QPushButton* button(const char* name) const { return pane->findChild<QPushButton*>(name); }
    // isVisibleTo(pane) ignores whether the top-level window is mapped and answers only whether
    // the pane would show the button.
    bool forgetShown() const { return button("forgetButton")->isVisibleTo(pane.get()); }
    bool statusShown() const { return pane->findChild<QWidget*>("statusLine")->isVisibleTo(pane.get()); }

    void type(const QString& text)
    {
        // Focus must be on the field first, otherwise the later focus move in leaveField() would
        // not count as the field losing focus.
        field()->setFocus();
        QTest::keyClicks(field(), text);
    }
    void leaveField()
    {
        // Moving focus to another button is how tests trigger the save on focus loss; the
        // assertion catches a focus move that silently did nothing.
        button("openFigmaSettingsButton")->setFocus();
        ASSERT_FALSE(field()->hasFocus());
    }

    FigmaTestServer server;
    HttpSession session;
    // Declared after server and session, so it is destroyed before them; the makeApi lambda refers
    // to both.
    std::unique_ptr<FigmaSettingsPane> pane;
    int tokenChanges = 0;
    // Set to false before open() to leave tokenChanged unset.
    bool countTokenChanges = true;
    // Stays empty until the pane asks to open a URL.
    std::optional<QUrl> opened;
};

}  // namespace

TEST_F(FigmaSettingsPaneTest, FirstShownWithoutAToken)
{
    open();
    EXPECT_EQ(field()->text(), "");
    EXPECT_EQ(field()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(forgetShown());
    EXPECT_FALSE(statusShown());
    EXPECT_FALSE(pane->status().has_value());
    EXPECT_EQ(button("testButton")->text(), "Test");
    // Test stays disabled while there is no trimmed text to test.
    EXPECT_FALSE(button("testButton")->isEnabled());
}

TEST_F(FigmaSettingsPaneTest, FirstShownWithAStoredToken)
{
    ASSERT_TRUE(keychain.set("tok-1", "pat"));
    open();
    EXPECT_EQ(field()->text(), "tok-1");
    EXPECT_TRUE(forgetShown());
    EXPECT_EQ(button("forgetButton")->toolTip(), "Remove the stored token from the keyring");
    EXPECT_TRUE(button("testButton")->isEnabled());
}

TEST_F(FigmaSettingsPaneTest, ReturnAndFocusLossStoreTheTrimmedToken)
{
    open();
    type(" tok-1  ");
    // Return commits: the keychain gets the trimmed text and the change callback fires once.
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(keychain.data("pat"), QByteArray("tok-1"));
    EXPECT_EQ(pane->status(), "Saved");
    EXPECT_FALSE(pane->statusIsError());
    EXPECT_TRUE(forgetShown());
    EXPECT_EQ(field()->text(), " tok-1  ");  // the field keeps what was typed
    EXPECT_EQ(tokenChanges, 1);

    // Second commit path: losing focus stores the new value and counts a second change.
    field()->clear();
    type("tok-2");
    leaveField();
    EXPECT_EQ(keychain.data("pat"), QByteArray("tok-2"));
    EXPECT_EQ(tokenChanges, 2);
}

TEST_F(FigmaSettingsPaneTest, AnUnchangedOrBlankTokenIsNotStored)
{
    ASSERT_TRUE(keychain.set("tok-1", "pat"));
    open();
    // Entering and leaving the field without editing stores nothing and sets no status.
    field()->setFocus();
    leaveField();
    EXPECT_FALSE(pane->status().has_value());

    // The stored token again, with blanks around it, is no change.
    field()->clear();
    type("  tok-1 ");
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_FALSE(pane->status().has_value());
    EXPECT_EQ(tokenChanges, 0);

    // Blanks only: nothing is saved, nothing can be tested, the stored token stays.
    field()->clear();
    type("  \t ");
    // Test is disabled as soon as the trimmed text is empty, before anything is committed.
    EXPECT_FALSE(button("testButton")->isEnabled());
    QTest::keyClick(field(), Qt::Key_Return);
    leaveField();
    EXPECT_FALSE(pane->status().has_value());
    EXPECT_EQ(keychain.data("pat"), QByteArray("tok-1"));
    EXPECT_TRUE(forgetShown());
}

TEST_F(FigmaSettingsPaneTest, TestSavesThenReportsTheHandleForTheStoredToken)
{
    open();
    type(" tok-1 ");
    // Clicking Test first commits the field, so the keychain holds the trimmed token before the
    // request is sent.
    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    EXPECT_EQ(keychain.data("pat"), QByteArray("tok-1"));
    EXPECT_TRUE(pane->isTesting());
    EXPECT_EQ(button("testButton")->text(), "Testing…");
    EXPECT_FALSE(button("testButton")->isEnabled());
    EXPECT_FALSE(pane->status().has_value());  // "Saved" is replaced at once

    // waitUntil polls until the request finishes; the button then returns to its idle text and
    // becomes enabled again.
    ASSERT_TRUE(waitUntil([&] { return !pane->isTesting(); }));
    EXPECT_EQ(pane->status(), "Connected as Test Designer");
    EXPECT_FALSE(pane->statusIsError());
    EXPECT_EQ(button("testButton")->text(), "Test");
    EXPECT_TRUE(button("testButton")->isEnabled());
    // What is tested is what was stored: the trimmed token.
    ASSERT_EQ(server.requests("GET", "/v1/me").size(), 1);
    EXPECT_EQ(server.requests("GET", "/v1/me").front().header("X-Figma-Token"), QByteArray("tok-1"));
}

TEST_F(FigmaSettingsPaneTest, AFailedTestSaysWhatWentWrongInRed)
{
    ASSERT_TRUE(keychain.set("tok-1", "pat"));
    open();
    // Builds a reply with a Retry-After header; the expected message repeats those seconds, so 42
    // gives "try again in 42 s", and a 503 with a wait is reported like a 429.
    const auto waitFor = [](int status, const QByteArray& seconds) {
        ScriptedReply r = ScriptedReply::withStatus(status, "{\"status\":429,\"err\":\"Rate limit exceeded\"}");
        r.headers.append({QByteArray("Retry-After"), seconds});
        return r;
    };
    struct Case {
        const char* name;
        std::optional<ScriptedReply> reply;  // absent: the token is refused as Figma does
        const char* status;
    };
    const std::vector<Case> cases = {
        {"refused token", std::nullopt, "Figma refused the token"},
        {"401", ScriptedReply::withStatus(401, "{}"), "Figma refused the token"},
        {"too many requests", waitFor(429, "42"), "Figma is rate-limiting requests; try again in 42 s"},
        {"too many requests, no wait given", ScriptedReply::withStatus(429), "Figma is rate-limiting requests; try again later"},
        {"unavailable for a while", waitFor(503, "7"), "Figma is rate-limiting requests; try again in 7 s"},
        {"server error", ScriptedReply::withStatus(500, "oops"), "Figma is having trouble (status 500); try again later"},
        {"other status", ScriptedReply::withStatus(404, "{}"), "Figma answered with status 404"},
        {"undecodable answer", ScriptedReply::json(200, {{"id", "1"}}), "Figma sent an answer Zembra can't read"},
        {"no network", ScriptedReply::closeConnection(), "Couldn't reach Figma"},
    };
    // The same stored tok-1 is tested in each case; only the server's scripted reply or accepted
    // token changes between runs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's reply so it cannot answer this case's request.
        server.clearScripts();
        // With no reply scripted, the server accepts only "another", so the stored tok-1 is
        // refused the way a real refusal would be.
        server.setAcceptedToken(c.reply ? QStringLiteral("tok-1") : QStringLiteral("another"));
        if (c.reply)
            server.script("GET", "/v1/me", *c.reply, -1);
        QTest::mouseClick(button("testButton"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !pane->isTesting(); }));
        EXPECT_EQ(pane->status(), QString::fromUtf8(c.status));
        EXPECT_TRUE(pane->statusIsError());
    }
}

TEST_F(FigmaSettingsPaneTest, ForgetEmptiesTheFieldAndHidesItsRow)
{
    ASSERT_TRUE(keychain.set("tok-1", "pat"));
    open();
    QTest::mouseClick(button("forgetButton"), Qt::LeftButton);
    EXPECT_FALSE(keychain.data("pat").has_value());
    EXPECT_EQ(field()->text(), "");
    EXPECT_FALSE(forgetShown());
    EXPECT_EQ(pane->status(), "Token forgotten");
    EXPECT_FALSE(pane->statusIsError());
    EXPECT_TRUE(statusShown());
    // The field is now empty, so there is nothing to test.
    EXPECT_FALSE(button("testButton")->isEnabled());
    EXPECT_EQ(tokenChanges, 1);
}

TEST_F(FigmaSettingsPaneTest, AKeyringFailureIsShownNotReportedAsDone)
{
    ASSERT_TRUE(keychain.set("tok-1", "pat"));
    FigmaAuth failing = auth();
    // Writes and removals report failure while the keychain still holds tok-1, so the pane must
    // keep showing the old state.
    failing.tokenWriter = [](const QByteArray&) { return false; };
    failing.tokenRemover = [] { return false; };
    open(failing);

    field()->clear();
    type("tok-new");
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(pane->status(), "Couldn't save the token to the keyring");
    EXPECT_TRUE(pane->statusIsError());
    EXPECT_EQ(keychain.data("pat"), QByteArray("tok-1"));
    EXPECT_TRUE(forgetShown());  // the old token is still stored

    // Test does not run on a token that could not be stored.
    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    EXPECT_FALSE(pane->isTesting());
    EXPECT_EQ(pane->status(), "Couldn't save the token to the keyring");
    // No request reached the server at all, not even a refused one.
    EXPECT_TRUE(server.requests().isEmpty());

    QTest::mouseClick(button("forgetButton"), Qt::LeftButton);
    EXPECT_EQ(pane->status(), "Couldn't remove the token from the keyring");
    EXPECT_TRUE(pane->statusIsError());
    EXPECT_TRUE(forgetShown());
    // Removal failed, so the typed text stays in the field.
    EXPECT_EQ(field()->text(), "tok-new");
    // Neither write nor removal took effect, so no change was reported.
    EXPECT_EQ(tokenChanges, 0);
}

TEST_F(FigmaSettingsPaneTest, FooterNamesTheScopesAndOpensFigmaSettings)
{
    open();
    QStringList texts;
    for (const QLabel* label : pane->findChildren<QLabel*>())
        texts << label->text();
    // Labels are compared as whole texts, so each scope must be a label of its own and cannot be
    // part of a sentence.
    EXPECT_TRUE(texts.contains("Create a token in Figma → Settings → Security → Personal access tokens, with these scopes:"));
    // Reading the comments back needs file_comments:read; posting and deleting, file_comments:write.
    EXPECT_EQ(FigmaSettingsPane::requiredScopes(),
              (QStringList{"current_user:read", "file_content:read", "file_comments:read", "file_comments:write"}));
    for (const QString& scope : FigmaSettingsPane::requiredScopes())
        EXPECT_TRUE(texts.contains(scope)) << scope.toStdString();
    EXPECT_TRUE(texts.contains("Zembra uses the token to publish your comment pins into the linked Figma file."));
    QTest::mouseClick(button("openFigmaSettingsButton"), Qt::LeftButton);
    EXPECT_EQ(opened, QUrl("https://www.figma.com/settings"));
}

namespace {
// Global because a QtMessageHandler is a plain function pointer and cannot capture; while it is
// null, messages are dropped.
QStringList* capturedLog = nullptr;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (capturedLog)
        capturedLog->append(message);
}
}  // namespace

TEST_F(FigmaSettingsPaneTest, TheTokenNeverReachesTheLog)
{
    const QString secret = QStringLiteral("figd_SECRET-value-42");
    server.setAcceptedToken(secret);
    QStringList log;
    capturedLog = &log;
    // qInstallMessageHandler returns the handler it replaced, which is restored once the block is
    // done.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    {
        open();
        type(secret);
        QTest::keyClick(field(), Qt::Key_Return);
        QTest::mouseClick(button("testButton"), Qt::LeftButton);
        waitUntil([&] { return !pane->isTesting(); });
        // The second test gets a 500, so the error path's logging is captured as well as the
        // success path's.
        server.script("GET", "/v1/me", ScriptedReply::withStatus(500, "nope"));
        QTest::mouseClick(button("testButton"), Qt::LeftButton);
        waitUntil([&] { return !pane->isTesting(); });
        QTest::mouseClick(button("forgetButton"), Qt::LeftButton);
    }
    qInstallMessageHandler(previous);
    capturedLog = nullptr;
    // Two requests show that both tests reached the server, so the log check covers both paths.
    EXPECT_EQ(server.requests("GET", "/v1/me").size(), 2);
    for (const QString& line : log)
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

TEST_F(FigmaSettingsPaneTest, ByDefaultATokenChangeResetsTheSharedAccountCache)
{
    // Leaves tokenChanged unset so the pane's default reaction runs.
    countTokenChanges = false;
    open();
    // The spy is attached after open(), so only signals sent by saving and forgetting are counted.
    QSignalSpy reset(&FigmaAccountCache::shared(), &FigmaAccountCache::accountChanged);
    type("tok-1");
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(reset.count(), 1);
    QTest::mouseClick(button("forgetButton"), Qt::LeftButton);
    EXPECT_EQ(reset.count(), 2);
    // After forgetting, the shared cache holds no account.
    EXPECT_FALSE(FigmaAccountCache::shared().account().has_value());
}
