/*
 * Checks that the translation language menu in the editor window is switched off for as long as a
 * save runs. The host's persist callback returns a future from a promise the test keeps open, so
 * the editor stays working until the test finishes that promise. After that, both buttons of the
 * menu must be enabled again.
 */
#include "views/redaction/editor_translation_controls.h"

#include "editor/screen_editor.h"
#include "storage/app_settings.h"
#include "support/editor_fixture.h"
#include "support/future_wait.h"
#include "views/redaction/screen_editor_window.h"
#include "views/redaction/translation_language_menu.h"

#include <QPromise>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::EditorFixture;
using zembra::test::zone;

TEST(EditorTranslationControls, TheLanguageMenuIsOffWhileTheScreenIsBeingSaved)
{
    EditorFixture f;
    std::shared_ptr<QPromise<bool>> store;
    ScreenEditorHost host;
    host.onClose = [] {};
    // Each save makes a fresh promise and returns its unfinished future. `store` keeps the latest
    // promise so the test can finish it.
    host.persist = [&store](int, const std::vector<RedactShape>&, const RedactStyle&,
                            const std::vector<PatchDraft>&) {
        store = std::make_shared<QPromise<bool>>();
        store->start();
        return store->future();
    };
    ScreenEditorWindow window(std::make_unique<ScreenEditor>(QStringList{f.writeStill(QStringLiteral("01.png"))},
                                                             std::vector<std::optional<QString>>{}, 0, host,
                                                             f.settings(), f.tasks().runner()));
    window.show();
    f.tasks().runAll();
    ScreenEditor& e = window.editor();
    TranslationLanguageMenu& menu = window.translation().menu();
    ASSERT_TRUE(menu.isVisible());
    EXPECT_TRUE(menu.toggleButton()->isEnabled());

    e.setShapes({zone({0.1, 0.1, 0.2, 0.2})});
    e.save();
    ASSERT_TRUE(e.working());
    EXPECT_FALSE(menu.toggleButton()->isEnabled());
    EXPECT_FALSE(menu.menuButton()->isEnabled());
    // A click on the switched-off toggle changes nothing.
    const bool armed = f.settings().showTranslation();
    QTest::mouseClick(menu.toggleButton(), Qt::LeftButton);
    EXPECT_EQ(f.settings().showTranslation(), armed);

    store->addResult(true);
    store->finish();
    // Runs queued tasks on each poll so that work posted to the runner after the future finishes
    // can complete. It gives up after 5000 ms.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            f.tasks().runAll();
            return !e.working();
        },
        5000));
    EXPECT_TRUE(menu.toggleButton()->isEnabled());
    EXPECT_TRUE(menu.menuButton()->isEnabled());
}
