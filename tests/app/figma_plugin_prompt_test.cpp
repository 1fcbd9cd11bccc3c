/*
 * Runs the Figma plugin download against a local test server with scripted dialogs. A prompt is
 * available only with a download address. Cancelling the save panel sends no request. A download
 * writes the served archive over whatever file is at the chosen path and reveals it. A 404 raises
 * a warning alert and leaves that file untouched. A shell built without an address alerts from its
 * menu item and never opens a save panel.
 */
#include "app/figma_plugin_prompt.h"
#include "platform/http_session.h"
#include "support/figma_test_server.h"
#include "support/scripted_dialogs.h"
#include "support/future_wait.h"
#include "support/zip_fixture.h"
#include "app/shell_fixture.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

TEST(FigmaPluginPrompt, SavesWhereTheUserChoseThenRevealsOrAlerts)
{
    FigmaTestServer server;
    HttpSession session;
    QTemporaryDir dir;
    auto dialogs = std::make_shared<ScriptedDialogs>();
    FigmaPluginPrompt prompt{QUrl(server.url(QStringLiteral("/plugins/"))), QStringLiteral("2.0"), {}};
    prompt.options.allowPlainLoopback = true;
    ASSERT_TRUE(prompt.isAvailable());
    // An empty URL makes the prompt unavailable, whatever the version.
    EXPECT_FALSE((FigmaPluginPrompt{QUrl(), QStringLiteral("2.0"), {}}.isAvailable()));

    // Cancelling the save panel starts nothing.
    prompt.run(nullptr, dialogs, session);
    // The proposed name carries the version 2.0. dialogs has no savePath yet, which is the
    // cancelled panel.
    EXPECT_EQ(dialogs->proposedNames, QStringList{"Zembra-figma-plugin-v2.0.zip"});
    // A short wait gives any request time to reach the server before the check.
    QTest::qWait(50);
    EXPECT_TRUE(server.requests().isEmpty());

    // A renamed destination still gets the versioned archive; an existing file is replaced.
    writeZip(dir.filePath(QStringLiteral("served.zip")), {{"manifest.json", R"({"name":"Zembra import"})"}});
    const QByteArray zip = read(dir.filePath(QStringLiteral("served.zip")));
    // The archive is served under its versioned name, while the user saves it as "my plugin.zip".
    server.setResource(QStringLiteral("/plugins/Zembra-figma-plugin-v2.0.zip"), zip, "application/zip");
    dialogs->savePath = dir.filePath(QStringLiteral("my plugin.zip"));
    {
        QFile old(*dialogs->savePath);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Old contents, so the later reads prove the file was replaced.
        old.write("old");
    }
    prompt.run(nullptr, dialogs, session);
    // The download runs asynchronously; eventually polls until the reveal happens.
    ASSERT_TRUE(eventually([&] { return !dialogs->revealed.isEmpty(); }));
    EXPECT_EQ(dialogs->revealed, QStringList{*dialogs->savePath});
    EXPECT_TRUE(dialogs->alerts.empty());
    QFile saved(*dialogs->savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), zip);
    saved.close();

    // A 404: the alert, and the file as it was.
    server.script("GET", "/plugins/.*", ScriptedReply::withStatus(404));
    prompt.run(nullptr, dialogs, session);
    ASSERT_TRUE(eventually([&] { return !dialogs->alerts.empty(); }));
    EXPECT_EQ(dialogs->alerts[0].message, "Couldn’t download the Figma plugin");
    EXPECT_EQ(dialogs->alerts[0].informative, "server returned HTTP 404");
    EXPECT_TRUE(dialogs->alerts[0].warning);
    // Still the single reveal from the earlier success: the failed run revealed nothing.
    EXPECT_EQ(dialogs->revealed.size(), 1);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file still holds the earlier archive byte for byte.
    EXPECT_EQ(saved.readAll(), zip);
}

TEST(FigmaPluginPrompt, WithoutADownloadLocationTheItemSaysSo)
{
    ShellFixture f;  // a build without a download location
    MainWindow* window = f.open();
    QAction* item = window->action(QStringLiteral("downloadFigmaPlugin"));
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_EQ(f.dialogs->alerts.size(), 1u);
    EXPECT_EQ(f.dialogs->alerts[0].message, "Couldn’t download the Figma plugin");
    EXPECT_EQ(f.dialogs->alerts[0].informative,
              "This copy of Zembra was built without an address to download the plugin from.");
    EXPECT_TRUE(f.dialogs->proposedNames.isEmpty()) << "no save panel for nothing to save";
}
