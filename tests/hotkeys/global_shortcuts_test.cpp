/*
 * Tests global shortcuts against a virtual X server that is started once for the suite.
 * GlobalShortcuts keeps each action's combination in a QSettings file and grabs it through
 * X11KeyGrab. The grab result (grabbed, taken, reserved or unavailable) becomes the action's
 * status and appears in the Settings pane. FakeKeyboard sends keys through XTest on its own
 * connection, so shortcuts fire as they would while another program has focus. Two tests need no
 * server: one checks the inert case and one the key-to-keysym table.
 */
#include "app/settings_window.h"
#include "capture/capture_screen_model.h"
#include "hotkeys/global_shortcuts.h"
#include "library/library_harness.h"
#include "settings/shortcut_services.h"
#include "support/capture_rig.h"
#include "support/future_wait.h"
#include "support/temp_library.h"
#include "support/x11_test_window.h"
#include "support/xvfb_server.h"
#include "views/capture/capture_screen.h"

#include <QDir>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// These keysyms are handed to FakeKeyboard::chord alongside plain letters, which serve as their
// own lower-case character codes.
constexpr quint32 controlL = 0xffe3;
constexpr quint32 shiftL = 0xffe1;
constexpr quint32 numLock = 0xff7f;

// Presses keys on the X server as a keyboard would, through XTest.
class FakeKeyboard {
public:
    // Opens its own connection to the display. The key symbol table turns keysyms into keycodes,
    // and fake input is aimed at the first screen's root window.
    explicit FakeKeyboard(const QByteArray& display) : c_(xcb_connect(display.constData(), nullptr))
    {
        symbols_ = xcb_key_symbols_alloc(c_);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~FakeKeyboard()
    {
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(c_);
    }
    // Presses the keys in order and releases them in reverse.
    void chord(std::initializer_list<quint32> keysyms)
    {
        std::vector<xcb_keycode_t> codes;
        for (quint32 sym : keysyms) {
            // Each keysym takes the first keycode mapped to it, or 0 when none is; the returned
            // list is allocated by the library and freed here.
            xcb_keycode_t* list = xcb_key_symbols_get_keycode(symbols_, sym);
            codes.push_back(list ? *list : 0);
            free(list);
        }
        // All presses go out before any release, so the modifiers are held when the last key goes
        // down.
        for (xcb_keycode_t code : codes)
            xcb_test_fake_input(c_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, root_, 0, 0, 0);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            xcb_test_fake_input(c_, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, root_, 0, 0, 0);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // a round trip
    }
    void focus(quint32 window)
    {
        // Focus moves to the window and falls back to the pointer's root if the window goes away.
        // The round trip that follows makes the server apply the change before any keys are sent.
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

private:
    xcb_connection_t* c_;
    xcb_key_symbols_t* symbols_;
    xcb_window_t root_;
};

class GlobalShortcutsX11 : public ::testing::Test {
protected:
    // One X server serves every test in the suite. SetUp fails a test with the server's error
    // output when the server did not start.
    static void SetUpTestSuite() { server = new XvfbServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server->isRunning()) << server->errorOutput().toStdString(); }

    static XvfbServer* server;
    QTemporaryDir dir;
    // Declared after dir, so the directory exists before the settings file inside it is opened;
    // each test gets a fresh file.
    QSettings store{dir.filePath("shortcuts.conf"), QSettings::IniFormat};
};

XvfbServer* GlobalShortcutsX11::server = nullptr;

}  // namespace

// With another X window focused, the recorded still shortcut stages a still in the running
// session, also with NumLock on; the clip shortcut starts a clip.
TEST_F(GlobalShortcutsX11, PressedElsewhereItActsOnTheCaptureScreen)
{
    // Another program's window takes the focus, so the shortcut can reach the capture screen only
    // through the global grab.
    X11TestWindow other(server->display(), QSize(200, 120), "xterm", "XTerm", QStringLiteral("another program"));
    FakeKeyboard keys(server->display());
    keys.focus(other.id());

    GlobalShortcuts shortcuts(store, std::make_unique<X11KeyGrab>(server->display()));
    ASSERT_TRUE(shortcuts.isAvailable());
    EXPECT_EQ(shortcuts.setShortcut(GlobalShortcuts::captureScreen, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)),
              X11KeyGrab::Result::grabbed);
    // The combination is stored as text under the action's name.
    EXPECT_EQ(store.value("captureScreen").toString(), "Ctrl+Shift+K");

    TempLibrary lib;
    QDir().mkpath(lib.root());
    TestSettings settings(lib.root());
    CaptureRig rig;
    CaptureScreenOptions options;
    options.services = rig.services();
    options.shortcuts = &shortcuts;
    CaptureScreen screen(*settings, std::nullopt, [](const QString&) {}, std::move(options));
    screen.show();  // binds the shortcuts
    CaptureScreenModel& model = screen.model();
    ASSERT_TRUE(model.capture().isRunning());
    ASSERT_TRUE(rig.feed(model.capture()));
    model.startSession();

    keys.chord({controlL, shiftL, 'k'});
    ASSERT_TRUE(waitUntil([&] { return model.session().screenCount() == 1; }));

    // With NumLock on, the server adds its modifier to the key event's state. The press must still
    // act, so the grab has to cover that state too.
    keys.chord({numLock});  // NumLock on
    keys.chord({controlL, shiftL, 'k'});
    ASSERT_TRUE(waitUntil([&] { return model.session().screenCount() == 2; }));
    // NumLock is pressed again to turn it off for the checks that follow.
    keys.chord({numLock});

    EXPECT_EQ(shortcuts.setShortcut(GlobalShortcuts::toggleVideo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J)),
              X11KeyGrab::Result::grabbed);
    keys.chord({controlL, shiftL, 'j'});
    EXPECT_TRUE(waitUntil([&] { return model.session().isRecordingVideo(); }));

    // A shortcut cleared does nothing any more.
    shortcuts.setShortcut(GlobalShortcuts::captureScreen, QKeySequence());
    EXPECT_FALSE(store.contains("captureScreen"));
    EXPECT_EQ(shortcuts.status(GlobalShortcuts::captureScreen), std::nullopt);
    keys.chord({controlL, shiftL, 'k'});
    // A key that must not act leaves nothing to wait for, so the test waits a fixed 100 ms and
    // then checks that the count is unchanged.
    QTest::qWait(100);
    EXPECT_EQ(model.session().screenCount(), 2);
}

// A combination another program holds is reported, not silently dead; stored combinations are
// grabbed again at start.
TEST_F(GlobalShortcutsX11, TakenCombinationsAreReported)
{
    X11KeyGrab first(server->display());
    // Another grab holds Ctrl+Alt+L first, so GlobalShortcuts finds that combination taken.
    ASSERT_EQ(first.grab(0, QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_L)), X11KeyGrab::Result::grabbed);
    GlobalShortcuts shortcuts(store, std::make_unique<X11KeyGrab>(server->display()));
    EXPECT_EQ(shortcuts.setShortcut(GlobalShortcuts::captureScreen, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L)),
              X11KeyGrab::Result::taken);
    EXPECT_EQ(shortcuts.status(GlobalShortcuts::captureScreen), X11KeyGrab::Result::taken);
    EXPECT_EQ(shortcuts.problem(GlobalShortcuts::captureScreen), "Another program already uses this shortcut.");
    EXPECT_TRUE(shortcuts.problem(GlobalShortcuts::toggleVideo).isEmpty());

    first.ungrab(0);
    // A new GlobalShortcuts reads the combination that was stored even though it was taken. Now
    // that the first grab is released, it grabs the combination when built.
    GlobalShortcuts again(store, std::make_unique<X11KeyGrab>(server->display()));
    EXPECT_EQ(again.shortcut(GlobalShortcuts::captureScreen), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L));
    EXPECT_EQ(again.status(GlobalShortcuts::captureScreen), X11KeyGrab::Result::grabbed);
    EXPECT_EQ(again.status(GlobalShortcuts::toggleVideo), std::nullopt) << "no key until one is recorded";
}

// Combinations the X server acts on itself (Ctrl+Alt+F1…F12 switch virtual terminals) are
// never delivered to a grab, so they are refused as the server's own; their neighbours are not.
TEST_F(GlobalShortcutsX11, CombinationsTheServerKeepsAreRefused)
{
    X11KeyGrab grab(server->display());
    const std::vector<std::pair<QKeyCombination, X11KeyGrab::Result>> cases = {
        {QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_F8), X11KeyGrab::Result::reserved},
        {QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_F1), X11KeyGrab::Result::reserved},
        {QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_F12), X11KeyGrab::Result::reserved},
        {QKeyCombination(Qt::CTRL, Qt::Key_F8), X11KeyGrab::Result::grabbed},
        {QKeyCombination(Qt::ALT, Qt::Key_F8), X11KeyGrab::Result::grabbed},
        {QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_K), X11KeyGrab::Result::grabbed},
    };
    for (const auto& [keys, result] : cases) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        EXPECT_EQ(grab.grab(0, keys), result);
    }
}

// Recorded in the real Settings pane, a combination that can't act says so beside its
// recorder: one another X client already grabbed, and one the X server keeps for itself. One
// that works shows no problem and acts.
TEST_F(GlobalShortcutsX11, SettingsSaysWhenARecordedShortcutCannotAct)
{
    X11KeyGrab other(server->display());
    // Another connection holds Ctrl+Alt+L, so the first case is taken. The handler counts how
    // often captureScreen acts.
    ASSERT_EQ(other.grab(0, QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_L)), X11KeyGrab::Result::grabbed);
    GlobalShortcuts shortcuts(store, std::make_unique<X11KeyGrab>(server->display()));
    int stills = 0;
    shortcuts.setHandler(GlobalShortcuts::captureScreen, [&stills] { ++stills; });

    TempLibrary lib;
    TestSettings settings(lib.root());
    SettingsWindow::Environment environment;
    // After bindShortcutServices, recording in the capture pane changes these shortcuts, as the
    // wait below checks.
    bindShortcutServices(environment.capture, shortcuts);
    SettingsWindow window(*settings, std::move(environment));
    window.setCurrentTab(SettingsTab::capture);
    window.show();
    auto* pane = qobject_cast<CaptureSettingsPane*>(window.pane(SettingsTab::capture));
    ASSERT_NE(pane, nullptr);
    QKeySequenceEdit* recorder = pane->recorder(CaptureSettingsPane::captureScreen);
    QLabel* problem = pane->problemLine(CaptureSettingsPane::captureScreen);

    const std::vector<std::pair<QKeyCombination, QString>> cases = {
        {QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_L), "Another program already uses this shortcut."},
        {QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_F8), "The system keeps this shortcut for itself."},
        {QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_K), QString()},
    };
    for (const auto& [keys, text] : cases) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        // Clearing first makes each case a fresh recording, so the recorder holds one combination
        // at a time.
        recorder->clear();
        QTest::keyClick(recorder, keys.key(), keys.keyboardModifiers());
        // The recorder hands the combination over a moment after the keys are let go.
        ASSERT_TRUE(waitUntil([&] { return shortcuts.shortcut(GlobalShortcuts::captureScreen) == QKeySequence(keys); }));
        EXPECT_EQ(problem->text(), text);
        // The problem line is visible only when there is a problem to report.
        EXPECT_EQ(problem->isVisible(), !text.isEmpty());
    }
    // The last case left Ctrl+Shift+K recorded, so a real press through XTest must reach the
    // handler exactly once.
    FakeKeyboard keyboard(server->display());
    keyboard.chord({controlL, shiftL, 'k'});
    EXPECT_TRUE(waitUntil([&] { return stills == 1; })) << "the combination shown as working acts";

    // Reopened, Settings says it again for a stored combination that can't act.
    shortcuts.setShortcut(GlobalShortcuts::captureScreen, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F8));
    SettingsWindow::Environment again;
    bindShortcutServices(again.capture, shortcuts);
    SettingsWindow reopened(*settings, std::move(again));
    auto* reopenedPane = qobject_cast<CaptureSettingsPane*>(reopened.pane(SettingsTab::capture));
    EXPECT_EQ(reopenedPane->problemLine(CaptureSettingsPane::captureScreen)->text(),
              "The system keeps this shortcut for itself.");
}

// Without an X server nothing is grabbed and nothing fails.
TEST(GlobalShortcuts, InertWithoutAnXServer)
{
    QTemporaryDir dir;
    QSettings store(dir.filePath("s.conf"), QSettings::IniFormat);
    // The test expects no X server on display :59999, so the grab cannot connect.
    GlobalShortcuts shortcuts(store, std::make_unique<X11KeyGrab>(":59999"));
    EXPECT_FALSE(shortcuts.isAvailable());
    EXPECT_EQ(shortcuts.setShortcut(GlobalShortcuts::toggleVideo, QKeySequence(Qt::CTRL | Qt::Key_F9)),
              X11KeyGrab::Result::unavailable);
    // The combination is kept even though nothing could be grabbed.
    EXPECT_EQ(shortcuts.shortcut(GlobalShortcuts::toggleVideo), QKeySequence(Qt::CTRL | Qt::Key_F9));
}

TEST(X11KeyGrab, Keysyms)
{
    // Letters map to their lower-case character code, which is why FakeKeyboard can press 'k'
    // directly.
    EXPECT_EQ(X11KeyGrab::keysym(Qt::Key_K), quint32('k'));
    EXPECT_EQ(X11KeyGrab::keysym(Qt::Key_5), quint32('5'));
    EXPECT_EQ(X11KeyGrab::keysym(Qt::Key_Space), 0x20u);
    EXPECT_EQ(X11KeyGrab::keysym(Qt::Key_F12), 0xffc9u);
    EXPECT_EQ(X11KeyGrab::keysym(Qt::Key_Left), 0xff51u);
    EXPECT_EQ(X11KeyGrab::keysym(Qt::Key_VolumeUp), 0u);
}
