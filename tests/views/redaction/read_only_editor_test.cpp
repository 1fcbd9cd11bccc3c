/*
 * Checks openReadOnlyEditor. Given a folder, flow metadata and a screen index, it opens a window
 * whose editor shows the chosen screen's saved zones over the kept original, with its persist,
 * persistVideo, revert and renameScreen hooks unset, and the window closes on Escape. A flow with
 * no screens gets null instead of a window.
 */
#include "views/redaction/read_only_editor.h"

#include "editor/screen_editor.h"
#include "library/library_harness.h"
#include "views/redaction/screen_editor_window.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

TEST(ReadOnlyEditor, ShowsTheStoredZonesOverTheOriginalAndOffersNoWayToStore)
{
    TempLibrary lib;
    const QString folder = QStringLiteral("shop/checkout/pay");
    FlowMeta meta = addScreensFlow(lib, folder, QStringLiteral("Shop"), QStringLiteral("Checkout"),
                                   {{QStringLiteral("01.png"), 60}, {QStringLiteral("02.png"), 80}});
    TestSettings settings(lib.root());
    FlowLibrary library(*settings, std::make_shared<CountingRecognizer>());
    // The zone is saved before opening, so the editor can only get it by reading the library.
    const RedactShape stored{QUuid::createUuid(), RedactShape::Kind::ellipse, NormRect{0.1, 0.2, 0.5, 0.5}};
    ASSERT_TRUE(library.saveEdits(folder, QStringLiteral("02.png"), {stored}, AppSettings::defaultRedactDark(), {}));
    // Renamed only in the in-memory meta, so the name check below shows the editor takes names
    // from the meta it is given.
    meta.screens[1].name = QStringLiteral("Payment");

    // Index 1 selects 02.png, the screen that carries the saved zone.
    QPointer<ScreenEditorWindow> window = openReadOnlyEditor(library, *settings, folder, meta, 1, nullptr);
    ASSERT_TRUE(window);
    ScreenEditor& editor = window->editor();
    EXPECT_EQ(editor.index(), 1);
    EXPECT_EQ(editor.names()[1], QStringLiteral("Payment"));
    EXPECT_EQ(editor.sourceURL(), library.editingSourceURL(folder, QStringLiteral("02.png")));
    EXPECT_NE(editor.sourceURL(), editor.imageURL());  // the kept original
    ASSERT_EQ(editor.shapes().size(), 1u);
    EXPECT_EQ(editor.shapes()[0].rect, stored.rect);
    // The edits were saved with the dark default preset, and the settings report dark after
    // opening.
    EXPECT_EQ(settings->redactPreset(), RedactPreset::dark);
    EXPECT_TRUE(editor.isEdited());
    EXPECT_FALSE(editor.host().persist);
    EXPECT_FALSE(editor.host().persistVideo);
    EXPECT_FALSE(editor.host().revert);
    EXPECT_FALSE(editor.host().renameScreen);
    EXPECT_TRUE(editor.commentToolAvailable()) << "pins are stored at once, through the library";
    // The blurred image arrives later, so this polls for up to 10000 ms until it is non-null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.blurred().isNull(); }, 10000));

    QTest::keyClick(window.data(), Qt::Key_Escape);
    // The QPointer turns null once the window object is destroyed, so this shows Escape closes and
    // deletes it within 5000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
}

TEST(ReadOnlyEditor, AFlowWithoutScreensOpensNothing)
{
    TempLibrary lib;
    TestSettings settings(lib.root());
    FlowLibrary library(*settings, std::make_shared<CountingRecognizer>());
    // With no screen at index 0 there is nothing to show, so the call yields null.
    EXPECT_EQ(openReadOnlyEditor(library, *settings, QStringLiteral("a/b/c"), sampleMeta(), 0, nullptr), nullptr);
}
