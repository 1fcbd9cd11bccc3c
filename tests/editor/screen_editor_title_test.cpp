/*
 * Tests how the screen editor names screens. The static displayTitle falls back to a one-based
 * "Screen N" when a name is absent or empty. In an editing session, typed text shows in the title
 * at once but reaches the host's renameScreen callback only after a pause. Ending the session,
 * choosing another screen or closing hands the pending name over at once. An editor made by the
 * fixture without a host never opens editing, and a rename the host refuses ends editing and sets
 * a problem text.
 */
#include "editor/screen_editor.h"

#include "support/editor_fixture.h"
#include "support/future_wait.h"

#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::EditorFixture;

// Both nullopt and an empty string fall back to index plus one, so index 4 gives "Screen 5". A
// name of spaces only counts as a name and is shown unchanged.
TEST(ScreenEditorTitle, ANameOrThePositionCountedFromOne)
{
    struct Case {
        std::optional<QString> name;
        int index;
        QString expected;
    };
    const Case cases[] = {
        {std::nullopt, 0, QStringLiteral("Screen 1")},
        {QString(), 4, QStringLiteral("Screen 5")},
        {QStringLiteral("   "), 0, QStringLiteral("   ")},
        {QStringLiteral("Checkout"), 2, QStringLiteral("Checkout")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenEditor::displayTitle(c.name, c.index), c.expected);
}

TEST(ScreenEditorTitle, TypingRenamesOnceAfterThePauseAndLeavingHandsTheNameOverAtOnce)
{
    EditorFixture f;
    std::vector<std::pair<int, std::optional<QString>>> renames;
    ScreenEditorHost host;
    host.renameScreen = [&](int i, const std::optional<QString>& name) {
        renames.emplace_back(i, name);
        return true;
    };
    auto e = std::make_unique<ScreenEditor>(
        QStringList{f.writeStill(QStringLiteral("01.png")), f.writeStill(QStringLiteral("02.png"))},
        std::vector<std::optional<QString>>{QStringLiteral("Home"), std::nullopt}, 0, host, f.settings(),
        f.tasks().runner());
    // Set before editing starts, so the pending rename's timing is fixed. The waitUntil below must
    // poll until the paused rename arrives.
    e->setDelays(std::chrono::milliseconds(1800), std::chrono::milliseconds(20));
    EXPECT_EQ(e->title(), QStringLiteral("Home"));

    e->beginTitleEditing();
    ASSERT_TRUE(e->titleEditing());
    // Five edits in quick succession collapse into a single rename that carries only the last
    // text, "Login", for screen 0.
    for (const char* typed : {"L", "Lo", "Log", "Logi", "Login"})
        e->setTitleText(QString::fromLatin1(typed));
    EXPECT_EQ(e->title(), QStringLiteral("Login")) << "shown at once";
    EXPECT_TRUE(renames.empty());
    ASSERT_TRUE(test::waitUntil([&] { return !renames.empty(); }));
    EXPECT_EQ(renames, (std::vector<std::pair<int, std::optional<QString>>>{{0, QStringLiteral("Login")}}));

    // Typed, then another screen chosen: the name goes to the screen it was typed for.
    e->setTitleText(QStringLiteral("Sign in"));
    // Choosing screen 1 while "Sign in" is still pending sends it at once for screen 0, the screen
    // it was typed on, not for the newly chosen one.
    e->go(1);
    EXPECT_FALSE(e->titleEditing());
    EXPECT_EQ(renames.back(), std::make_pair(0, std::optional<QString>(QStringLiteral("Sign in"))));
    EXPECT_EQ(e->index(), 1);
    EXPECT_EQ(e->title(), QStringLiteral("Screen 2"));

    // An emptied field clears the name on Return (or Escape, which keeps what was typed).
    e->beginTitleEditing();
    e->setTitleText(QStringLiteral("x"));
    // The field is left empty. On ending, the rename carries nullopt, not an empty string, and the
    // title falls back to "Screen 2".
    e->setTitleText(QString());
    e->endTitleEditing();
    EXPECT_EQ(renames.back(), std::make_pair(1, std::optional<QString>()));
    EXPECT_EQ(e->title(), QStringLiteral("Screen 2"));
    // Three renames in all: "Login" after the pause, "Sign in" on leaving screen 0, and the
    // cleared name for screen 1.
    EXPECT_EQ(renames.size(), 3u);
    EXPECT_FALSE(e->pendingTitle().has_value());

    // The editor keeps its own names from the first rename on.
    EXPECT_EQ(e->displayNames()[0], QStringLiteral("Sign in"));
}

TEST(ScreenEditorTitle, WithoutRenamingTheTitleNeverOpensAndAFailedRenameIsShown)
{
    EditorFixture f;
    auto readOnly = f.editor({f.writeStill(QStringLiteral("01.png"))});
    readOnly->beginTitleEditing();
    EXPECT_FALSE(readOnly->titleEditing());

    ScreenEditorHost host;
    host.renameScreen = [](int, const std::optional<QString>&) { return false; };
    auto e = f.editor({f.writeStill(QStringLiteral("02.png"))}, host);
    e->beginTitleEditing();
    e->setTitleText(QStringLiteral("Pay"));
    // Closing hands the pending "Pay" over. The host returns false, so editing ends and the
    // failure is kept as a problem text.
    e->attemptClose();
    EXPECT_FALSE(e->titleEditing());
    ASSERT_TRUE(e->problem().has_value());
    EXPECT_TRUE(e->problem()->startsWith(QStringLiteral("Couldn't save the screen's name")));
}
