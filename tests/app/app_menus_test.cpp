/*
 * Checks the main window's menu actions through the shell fixture. The tests cover each action's
 * text, shortcut, visibility and enabled state. The library commands must reach the shared
 * notifier with their arguments. The update item is enabled once an updater has a feed. F9 and the
 * toggle action must hide and show the sidebar, and the desktop's standard Find and Cancel keys
 * must behave.
 */
#include "app/shell_fixture.h"
#include "shell/app_notifier.h"
#include "views/gallery/gallery_view.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QMenuBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

TEST(AppMenus, ItemsKeysAndEnableRules)
{
    struct Case {
        const char* name;
        const char* title;
        QKeySequence key;
        bool visible;
        bool enabled;
    };
    // In the fixture, checkForUpdates is the only disabled action. downloadFigmaPlugin stays
    // enabled even without a download location, because it alerts instead.
    const std::vector<Case> cases = {
        {"newFlow", "New Flow", QKeySequence(Qt::CTRL | Qt::Key_N), true, true},
        {"exportApplication", "Export Application…", {}, true, true},
        {"importApplication", "Import Application…", {}, true, true},
        {"categorizeFlow", "Categorize Flow…", {}, true, true},
        {"deleteApplication", "Delete Application…", {}, true, true},
        {"showCapture", "Capture", QKeySequence(Qt::CTRL | Qt::Key_1), true, true},
        {"showLibrary", "Flow Library", QKeySequence(Qt::CTRL | Qt::Key_2), true, true},
        {"toggleSidebar", "Hide Sidebar", QKeySequence(Qt::Key_F9), true, true},
        {"checkForUpdates", "Check for Updates…", {}, true, false},  // no feed configured
        {"downloadFigmaPlugin", "Download Figma Plugin…", {}, true, true},  // says so without a location
        {"settings", "Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma), true, true},
    };
    ShellFixture f;
    MainWindow* window = f.open();
    for (const Case& c : cases) {
        QAction* action = window->action(QString::fromUtf8(c.name));
        ASSERT_NE(action, nullptr) << c.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(action->shortcut(), c.key) << c.name;
        EXPECT_EQ(action->isVisible(), c.visible) << c.name;
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.name;
    }
}

TEST(AppMenus, LibraryCommandsArePostedWithTheirObjects)
{
    ShellFixture f;
    MainWindow* window = f.open();
    AppNotifier& notifier = AppNotifier::shared();
    AppNotifier::shared().setTarget(nullptr);  // heard, carried out by no window
    QSignalSpy sections(&notifier, &AppNotifier::showSectionRequested);
    QSignalSpy exports(&notifier, &AppNotifier::exportApplicationRequested);
    QSignalSpy imports(&notifier, &AppNotifier::importApplicationRequested);
    QSignalSpy deletions(&notifier, &AppNotifier::deleteApplicationRequested);
    for (const char* name : {"newFlow", "showCapture", "showLibrary", "exportApplication", "importApplication",
                             "deleteApplication"})
        window->action(QString::fromUtf8(name))->trigger();
    // Six triggers give three section requests, in trigger order: newFlow and showCapture both ask
    // for "capture", and showLibrary asks for "flows".
    ASSERT_EQ(sections.count(), 3);
    EXPECT_EQ(sections[0][0].toString(), "capture");
    EXPECT_EQ(sections[1][0].toString(), "capture");
    EXPECT_EQ(sections[2][0].toString(), "flows");
    EXPECT_EQ(exports.count(), 1);
    EXPECT_EQ(imports.count(), 1);
    EXPECT_EQ(deletions.count(), 1);
    // None of the export, import or delete commands raises an alert.
    EXPECT_TRUE(f.dialogs->alerts.empty());
    EXPECT_EQ(window->root().section(), AppSection::flows);
}

TEST(AppMenus, UpdateItemFollowsTheUpdater)
{
    TempLibrary lib;
    TestSettings settings(lib.root());
    // Unlike the fixture, this shell gets an updater with a feed address, which is what enables
    // the item.
    UpdaterController updater(QUrl("https://updates.example.org/feed.json"), QStringLiteral("1.0"),
                              HttpSession::shared());
    ApplicationShell::Options options;
    options.dialogs = std::make_shared<ScriptedDialogs>();
    options.followDesktopScheme = false;
    options.hooks.recognizer = std::make_shared<SilentRecognizer>();
    ApplicationShell shell(*settings, updater, options);
    MainWindow* window = shell.openMainWindow();
    EXPECT_TRUE(window->action(QStringLiteral("checkForUpdates"))->isEnabled());
}

// F9 shows and hides the sidebar, as in file managers; desktops keep Super combinations.
TEST(AppMenus, SidebarToggle)
{
    ShellFixture f;
    MainWindow* window = f.open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QAction* toggle = window->action(QStringLiteral("toggleSidebar"));
    // F9 goes through real key events twice, then the action is triggered directly; both routes
    // must flip the same state.
    QTest::keyClick(window, Qt::Key_F9);
    EXPECT_FALSE(window->root().isSidebarVisible());
    QTest::keyClick(window, Qt::Key_F9);
    EXPECT_TRUE(window->root().isSidebarVisible());
    toggle->trigger();
    EXPECT_FALSE(window->root().isSidebarVisible());
    ASSERT_NE(window->root().gallery(), nullptr);
    EXPECT_FALSE(window->root().gallery()->isSidebarVisible());
    // Leaving for capture and coming back to flows must not bring the gallery's sidebar back.
    window->root().setSection(AppSection::capture);
    window->root().setSection(AppSection::flows);
    EXPECT_FALSE(window->root().gallery()->isSidebarVisible()) << "kept across sections";
    toggle->trigger();
    EXPECT_TRUE(window->root().gallery()->isSidebarVisible());
}

// The desktop's own keys: Ctrl+F (Find) goes to the library's search, Escape (Cancel) closes
// Settings.
TEST(AppMenus, FindKeysSearchAndCancelKeysCloseSettings)
{
    ShellFixture f;
    MainWindow* window = f.open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QLineEdit* search = window->root().gallery()->searchField();
    ASSERT_FALSE(search->hasFocus());
    // Uses the platform's own binding for Find rather than a fixed key.
    QTest::keySequence(window, QKeySequence(QKeySequence::Find));
    EXPECT_TRUE(search->hasFocus());

    window->action(QStringLiteral("settings"))->trigger();
    SettingsWindow* settings = f.shell->settingsWindow();
    ASSERT_NE(settings, nullptr);
    settings->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    // Cancel is the platform's standard key sequence; it must hide the settings window.
    QTest::keySequence(settings, QKeySequence(QKeySequence::Cancel));
    EXPECT_FALSE(settings->isVisible());
}
