/*
 * Drives EditorKeys::handle against a real ScreenEditor over three files and checks whether each
 * key is swallowed and what it changed. Arrows nudge the selected zones by one image point, or
 * else change screen. Letters pick the tools the current screen offers, and Space toggles clip
 * playback. While the title, a thread panel or a draft comment is open, most keys pass on and
 * Escape closes them. False leaves a key for shortcuts or fields.
 */
#include "editor/editor_keys.h"

#include "editor/screen_editor.h"
#include "support/editor_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::EditorFixture;
using zembra::test::expectNorm;
using zembra::test::zone;
using Press = EditorKeys::Press;
using Tool = ScreenEditor::Tool;

namespace {

// Press is built from key code, text, modifiers and the auto-repeat flag; this helper gives a bare
// code with no text.
Press key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
{
    return Press{k, QString(), modifiers, repeat};
}

// Letters arrive as text alone, with key code 0.
Press letter(const char* text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return Press{0, QString::fromLatin1(text), modifiers, false};
}

// Three 200 × 400 stills opened on `index`; each stores `zones`, which start selected, so
// that nothing is unsaved and a change of screen happens at once.
struct Keys {
    EditorFixture f;
    std::unique_ptr<ScreenEditor> e;

    explicit Keys(std::vector<RedactShape> zones = {}, int index = 1, ScreenEditorHost host = {})
    {
        // Every screen loads the same zones, whatever index is asked for.
        host.loadEdits = [zones](int) { return ScreenEditorHost::Edits{zones, std::nullopt, {}}; };
        e = f.editor({f.writeStill(QStringLiteral("01.png")), f.writeStill(QStringLiteral("02.png")),
                      f.writeStill(QStringLiteral("03.png"))},
                     host, index);
        e->loadCurrent();
        // Runs the fixture's pending tasks so the loaded zones are there to be selected.
        f.tasks().runAll();
        QSet<QUuid> ids;
        for (const RedactShape& z : e->shapes())
            ids.insert(z.id);
        e->setSelection(ids);
    }
};

}  // namespace

TEST(EditorKeys, ArrowsNudgeWhatIsSelectedElseChangeScreen)
{
    const NormRect at{0.5, 0.5, 0.2, 0.1};
    const NormRect atRightEdge{0.8, 0.5, 0.2, 0.1};
    struct Case {
        const char* name;
        std::optional<NormRect> selected;
        int index;
        Press press;
        bool swallowed;
        int indexAfter;
        NormRect rectAfter;  // of the zone, when there is one
    };
    // The still is 200 × 400, so one image point is 1 / 200 = 0.005 across and 1 / 400 = 0.0025
    // down. A zone whose right edge is at 0.8 + 0.2 = 1 cannot move right, yet the key is still
    // used and the screen stays. Shift forces a change of screen, and Control and Alt pass to
    // shortcuts.
    const Case cases[] = {
        {"right nudges one image point", at, 1, key(Qt::Key_Right), true, 1, {0.505, 0.5, 0.2, 0.1}},
        {"up nudges one point up", at, 1, key(Qt::Key_Up), true, 1, {0.5, 0.4975, 0.2, 0.1}},
        {"down nudges one point down", at, 1, key(Qt::Key_Down), true, 1, {0.5, 0.5025, 0.2, 0.1}},
        {"right at the edge is used up and stays", atRightEdge, 1, key(Qt::Key_Right), true, 1, atRightEdge},
        {"right without selection goes on", std::nullopt, 1, key(Qt::Key_Right), true, 2, {}},
        {"left without selection goes back", std::nullopt, 1, key(Qt::Key_Left), true, 0, {}},
        {"right on the last screen is swallowed", std::nullopt, 2, key(Qt::Key_Right), true, 2, {}},
        {"left on the first screen is swallowed", std::nullopt, 0, key(Qt::Key_Left), true, 0, {}},
        {"up without selection passes", std::nullopt, 1, key(Qt::Key_Up), false, 1, {}},
        {"shift right changes screen even with a selection", at, 1, key(Qt::Key_Right, Qt::ShiftModifier), true, 2,
         at},
        {"shift down passes", at, 1, key(Qt::Key_Down, Qt::ShiftModifier), false, 1, at},
        {"ctrl right is a shortcut's", at, 1, key(Qt::Key_Right, Qt::ControlModifier), false, 1, at},
        {"alt left is a shortcut's", at, 1, key(Qt::Key_Left, Qt::AltModifier), false, 1, at},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RedactShape> zones;
        if (c.selected)
            zones.push_back(zone(*c.selected));
        // A fresh editor is built for each case, so screens and zones never carry over.
        Keys k(zones, c.index);
        EXPECT_EQ(EditorKeys::handle(*k.e, c.press), c.swallowed);
        EXPECT_EQ(k.e->index(), c.indexAfter);
        // The change of screen, when there is one, has been made rather than left pending.
        EXPECT_FALSE(k.e->pendingIndex());
        if (c.selected) {
            ASSERT_EQ(k.e->shapes().size(), 1u);
            expectNorm(k.e->shapes()[0].rect, c.rectAfter);
        }
    }
}

TEST(EditorKeys, TheGroupStopsAtTheEdgeAsOneAndARunIsOneUndoStep)
{
    const RedactShape left = zone({0, 0.1, 0.1, 0.1});
    const RedactShape right = zone({0.5, 0.1, 0.5, 0.1});
    // Both zones start selected and move as one group.
    Keys k({left, right});
    // One at the left edge holds both; the key is still used, so the screen stays.
    EXPECT_TRUE(EditorKeys::handle(*k.e, key(Qt::Key_Left)));
    // The other touches the right edge: Right is held back the same way.
    EXPECT_TRUE(EditorKeys::handle(*k.e, key(Qt::Key_Right)));
    EXPECT_EQ(k.e->index(), 1);
    EXPECT_EQ(k.e->shapes()[0].rect, left.rect);
    EXPECT_EQ(k.e->shapes()[1].rect, right.rect);
    // A nudge that moved nothing leaves no undo step.
    EXPECT_TRUE(k.e->undoStack().empty());

    // Down moves both together: their distance is kept.
    EXPECT_TRUE(EditorKeys::handle(*k.e, key(Qt::Key_Down)));
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(EditorKeys::handle(*k.e, key(Qt::Key_Down, Qt::NoModifier, true)));
    // One press and 20 repeats are 21 points, which is 21 / 400 = 0.0525 down for each zone.
    expectNorm(k.e->shapes()[0].rect, {0, 0.1 + 21.0 / 400, 0.1, 0.1});
    expectNorm(k.e->shapes()[1].rect, {0.5, 0.1 + 21.0 / 400, 0.5, 0.1});
    // The repeats join the step the first press opened.
    EXPECT_EQ(k.e->undoStack().size(), 1u);
    k.e->undo();
    EXPECT_EQ(k.e->shapes()[0].rect, left.rect);
    EXPECT_EQ(k.e->shapes()[1].rect, right.rect);

    // A second press (not a repeat) is a step of its own.
    k.e->setSelection({k.e->shapes()[0].id});
    EditorKeys::handle(*k.e, key(Qt::Key_Down));
    EditorKeys::handle(*k.e, key(Qt::Key_Down));
    EXPECT_EQ(k.e->undoStack().size(), 2u);
}

TEST(EditorKeys, LettersChooseToolsThatTheScreenOffers)
{
    struct Case {
        const char* name;
        Press press;
        bool swallowed;
        Tool tool;
    };
    // v, r, o or c, and m pick select, rectangle, ellipse and pan. p picks patch on a still, and t
    // picks comment only when the host loads comments. Unbound letters, Space on a still and
    // Control or Meta chords pass on.
    const Case cases[] = {
        {"v", letter("v"), true, Tool::select},
        {"shift R", letter("R", Qt::ShiftModifier), true, Tool::rect},
        {"o", letter("o"), true, Tool::ellipse},
        {"c", letter("c"), true, Tool::ellipse},
        {"m", letter("m"), true, Tool::pan},
        {"p on a still", letter("p"), true, Tool::patch},
        {"t without comments", letter("t"), true, Tool::select},
        {"x", letter("x"), false, Tool::select},
        {"space on a still", letter(" "), false, Tool::select},
        {"ctrl c is Copy's", letter("c", Qt::ControlModifier), false, Tool::select},
        {"meta r is the system's", letter("r", Qt::MetaModifier), false, Tool::select},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Keys k;
        // Each case starts in select mode, so the tool afterwards shows what the letter did.
        k.e->setMode(Tool::select);
        EXPECT_EQ(EditorKeys::handle(*k.e, c.press), c.swallowed);
        EXPECT_EQ(k.e->mode(), c.tool);
    }

    ScreenEditorHost comments;
    // Giving the host loadComments is what lets t choose the comment tool.
    comments.loadComments = [](int) { return std::vector<ScreenComment>{}; };
    Keys k({}, 1, comments);
    EXPECT_TRUE(EditorKeys::handle(*k.e, letter("t")));
    EXPECT_EQ(k.e->mode(), Tool::comment);
}

TEST(EditorKeys, OnAClipArrowsChangeScreenAndSpacePlaysOnlyWhenEditable)
{
    for (const bool editable : {false, true}) {
        SCOPED_TRACE(editable ? "editable" : "play only");
        EditorFixture f;
        ScreenEditorHost host;
        if (editable)
            host.persistVideo = [](int, const std::vector<RedactShape>&, const RedactStyle&) {
                return QFuture<bool>();
            };
        auto e = f.editor({f.writeStill(QStringLiteral("01.png")), f.writeClip(QStringLiteral("02.mov")),
                           f.writeStill(QStringLiteral("03.png"))},
                          host, 1);
        e->loadCurrent();
        f.tasks().runAll();
        // Counts playback requests to tell a swallowed Space that played from one that did not.
        QSignalSpy playback(e.get(), &ScreenEditor::playbackToggleRequested);
        e->setMode(Tool::select);

        EXPECT_EQ(EditorKeys::handle(*e, letter(" ")), editable);
        EXPECT_EQ(playback.count(), editable ? 1 : 0);
        // On a clip, p is used but leaves the tool at select.
        EXPECT_TRUE(EditorKeys::handle(*e, letter("p")));
        EXPECT_EQ(e->mode(), Tool::select);
        EXPECT_FALSE(EditorKeys::handle(*e, key(Qt::Key_Up)));
        EXPECT_TRUE(EditorKeys::handle(*e, key(Qt::Key_Right)));
        EXPECT_EQ(e->index(), 2);
    }
}

TEST(EditorKeys, WhileTheTitleIsEditedOnlyEscapeIsTheEditors)
{
    std::vector<std::optional<QString>> renamed;
    ScreenEditorHost host;
    host.renameScreen = [&](int, const std::optional<QString>& name) {
        renamed.push_back(name);
        return true;
    };
    Keys k({zone({0.5, 0.5, 0.2, 0.1})}, 1, host);
    // While the title is edited, arrows and letters belong to its field, so neither the screen nor
    // the zone changes.
    k.e->beginTitleEditing();
    k.e->setTitleText(QStringLiteral("Pay"));
    EXPECT_FALSE(EditorKeys::handle(*k.e, key(Qt::Key_Right)));
    EXPECT_FALSE(EditorKeys::handle(*k.e, letter("r")));
    EXPECT_EQ(k.e->index(), 1);
    EXPECT_EQ(k.e->shapes()[0].rect.x, 0.5);
    // Escape ends editing and hands the typed text to renameScreen once.
    EXPECT_TRUE(EditorKeys::handle(*k.e, key(Qt::Key_Escape)));
    EXPECT_FALSE(k.e->titleEditing());
    EXPECT_EQ(renamed, (std::vector<std::optional<QString>>{QStringLiteral("Pay")}));
    // Outside the title Escape is the close button's.
    EXPECT_FALSE(EditorKeys::handle(*k.e, key(Qt::Key_Escape)));
}

TEST(EditorKeys, EscapeClosesTheThreadPanelThenTheCommentInputThenPasses)
{
    ScreenEditorHost host;
    host.loadComments = [](int) { return std::vector<ScreenComment>{}; };
    Keys k({}, 1, host);
    k.e->setMode(Tool::select);
    k.e->openThreadPanel(QStringLiteral("root"));
    // Keys other than Escape belong to the panel's field while it is open.
    EXPECT_FALSE(EditorKeys::handle(*k.e, letter("r")));
    EXPECT_NE(k.e->mode(), Tool::rect);
    EXPECT_TRUE(EditorKeys::handle(*k.e, key(Qt::Key_Escape)));
    EXPECT_FALSE(k.e->openThreadRootId());

    // A draft comment is pinned at (50, 50) on the 200 × 400 picture. Its input takes the arrows,
    // the first Escape drops it and the next Escape passes on.
    k.e->beginDraft({50, 50}, QRectF(0, 0, 200, 400));
    ASSERT_TRUE(k.e->draftPin());
    EXPECT_FALSE(EditorKeys::handle(*k.e, key(Qt::Key_Left)));
    EXPECT_TRUE(EditorKeys::handle(*k.e, key(Qt::Key_Escape)));
    EXPECT_FALSE(k.e->draftPin());
    EXPECT_FALSE(EditorKeys::handle(*k.e, key(Qt::Key_Escape)));
}
