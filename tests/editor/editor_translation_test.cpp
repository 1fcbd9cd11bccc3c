/*
 * Checks EditorTranslation, which keeps a translation overlay for the editor's current still and
 * sends the line under the pointer to a translation service. A Harness wires a ScreenEditor over
 * two stills and a clip to a fake service, records each text-line load and save, and answers
 * requests by hand. The tests cover when the overlay exists, how blur zones hide lines, that a
 * finished translation is stored with its own screen when anything changes, and that saving new
 * pixels drops the lines held.
 */
#include "editor/editor_translation.h"

#include "support/editor_fixture.h"
#include "support/fake_translation.h"
#include "support/future_wait.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::EditorFixture;
using zembra::test::FakeTranslationService;
using zembra::test::zone;

namespace {

// Two lines with no translations, at y 0.1 and 0.5, far enough apart for one zone to cover just
// one of them.
const std::vector<TextLine> kLines = {
    {"Welcome back to your account", {0.1, 0.1, 0.8, 0.05}, std::nullopt},
    {"Sign in with your email address", {0.1, 0.5, 0.8, 0.05}, std::nullopt},
};

// Two stills and a clip, with the host's text lines per screen and a record of every save.
struct Harness {
    EditorFixture f;
    FakeTranslationService service;
    std::vector<int> loads;
    std::vector<std::pair<int, std::vector<TextLine>>> saves;
    std::unique_ptr<ScreenEditor> editor;
    std::unique_ptr<EditorTranslation> translation;

    Harness()
    {
        ScreenEditorHost host;
        // Records each screen read and returns the same lines for any index.
        host.loadTextLines = [this](int index) -> std::optional<RecognisedText> {
            loads.push_back(index);
            return RecognisedText{{}, kLines};
        };
        host.saveTextLines = [this](int index, const RecognisedText& text) {
            saves.emplace_back(index, text.lines);
            return true;
        };
        editor = f.editor({f.writeStill("01.png"), f.writeStill("02.png"), f.writeClip("03.mov")}, host);
        editor->setContainerSize({200, 400});
        editor->loadCurrent();
        f.tasks().runAll();
        f.settings().setTranslationLanguage("es");
        // The language is set before the translation is built, and showing is still off, so the
        // first test finds no overlay.
        translation = std::make_unique<EditorTranslation>(*editor, service, nullptr);
    }
    // Points at a line of the fixture (the image rectangle is the 200 × 400 area).
    void pointAt(int line)
    {
        const NormRect& box = kLines[size_t(line)].box;
        editor->setHoverPoint(QPointF((box.x + box.width / 2) * 200, (box.y + box.height / 2) * 400));
    }
    // Completes the request at that position with the text; at throws if no such request exists.
    void answer(size_t request, const QString& text) { service.requests.at(request).done({text, {}, false}); }
    bool waitRequests(size_t count)
    {
        return test::eventually([&] { return service.requests.size() >= count; });
    }
};

QString translationOf(const TextLine& line, const QString& language)
{
    // Empty when a line has no translations, or none for the language.
    return line.translations && line.translations->count(language) ? line.translations->at(language) : QString();
}

}  // namespace

TEST(EditorTranslation, TheOverlayExistsWhileTranslationIsOnOverAStillNotBeingCompared)
{
    Harness h;
    EXPECT_EQ(h.translation->model(), nullptr);

    h.f.settings().setShowTranslation(true);
    TranslationOverlayModel* first = h.translation->model();
    ASSERT_NE(first, nullptr);
    // The overlay reads the same image as the editor and fills the whole 200 × 400 area.
    EXPECT_EQ(first->path(), h.editor->imageURL());
    EXPECT_EQ(first->language(), QString("es"));
    EXPECT_EQ(first->frame(), QRectF(0, 0, 200, 400));
    // Only the current screen, 0, has been read.
    EXPECT_EQ(h.loads, std::vector<int>{0});

    h.editor->setShowOriginal(true);
    EXPECT_EQ(h.translation->model(), nullptr);
    h.editor->setShowOriginal(false);
    // Shown again: a fresh overlay that loads the lines again.
    ASSERT_NE(h.translation->model(), nullptr);
    EXPECT_EQ(h.loads, (std::vector<int>{0, 0}));

    h.editor->setIndex(2);  // the clip
    EXPECT_EQ(h.translation->model(), nullptr);
    h.editor->setIndex(1);
    ASSERT_NE(h.translation->model(), nullptr);
    EXPECT_EQ(h.translation->model()->path(), h.editor->imageURL());
    // Back on a still, index 1 is read rather than 0 again.
    EXPECT_EQ(h.loads, (std::vector<int>{0, 0, 1}));

    h.f.settings().setShowTranslation(false);
    EXPECT_EQ(h.translation->model(), nullptr);
}

TEST(EditorTranslation, FollowsThePointerAndSkipsLinesUnderBlurZones)
{
    Harness h;
    h.f.settings().setShowTranslation(true);
    TranslationOverlayModel& model = *h.translation->model();
    h.pointAt(1);
    EXPECT_EQ(model.hoveredIndex(), 1);
    ASSERT_TRUE(h.waitRequests(1));
    EXPECT_EQ(h.service.requests[0].text, kLines[1].text);

    h.editor->setShapes({zone({0.0, 0.45, 1.0, 0.2})});
    EXPECT_EQ(model.hoveredIndex(), std::nullopt);
    h.editor->setHoverPoint(std::nullopt);
    h.editor->setShapes({});
    h.pointAt(0);
    EXPECT_EQ(model.hoveredIndex(), 0);
}

TEST(EditorTranslation, TranslationsMadeJustBeforeAChangeAreStoredWithTheScreenTheyBelongTo)
{
    struct Case {
        const char* name;
        std::function<void(Harness&)> change;
        int storedAt = 0;  // where the first screen is by then
    };
    // Each change stores the held answer at once. storedAt is the first screen's index after the
    // change, which is 0 unless the screens moved.
    const Case cases[] = {
        {"next screen", [](Harness& h) { h.editor->setIndex(1); }},
        {"another language", [](Harness& h) { h.f.settings().setTranslationLanguage("fr"); }},
        {"translation off", [](Harness& h) { h.f.settings().setShowTranslation(false); }},
        {"comparing", [](Harness& h) { h.editor->setShowOriginal(true); }},
        {"editor gone", [](Harness& h) { h.translation.reset(); }},
        {"the first two swapped elsewhere, then the other screen",
         [](Harness& h) {
             const QStringList urls = h.editor->imageURLs();
             // Screens 0 and 1 swap places, and the editor follows its current screen to index 1.
             h.editor->followScreens({{urls[1], 1, {}}, {urls[0], 0, {}}, {urls[2], 2, {}}});
             ASSERT_EQ(h.editor->index(), 1);
             h.editor->setIndex(0);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.f.settings().setShowTranslation(true);
        h.pointAt(0);
        ASSERT_TRUE(h.waitRequests(1));
        // The pointer moves on: the answer is kept, but not stored before the loop's next idle turn.
        h.pointAt(1);
        h.answer(0, "Bienvenido");
        ASSERT_TRUE(h.saves.empty());

        c.change(h);
        // Exactly one save, made by the change itself and not by the idle turn.
        ASSERT_EQ(h.saves.size(), 1u);
        EXPECT_EQ(h.saves[0].first, c.storedAt);
        EXPECT_EQ(translationOf(h.saves[0].second[0], "es"), QString("Bienvenido"));
    }
}

TEST(EditorTranslation, ASaveThatRewritesThePixelsDropsEveryLineHeldAndReadsTheScreenAgain)
{
    Harness h;
    h.f.settings().setShowTranslation(true);
    h.pointAt(0);
    ASSERT_TRUE(h.waitRequests(1));
    h.pointAt(1);
    h.answer(0, "Bienvenido");  // unsaved: the loop stores it at its next idle turn
    ASSERT_TRUE(h.saves.empty());

    // Line 0 blurred and saved into the file itself.
    h.editor->setShapes({zone({0.0, 0.05, 1.0, 0.15})});
    h.editor->save();
    h.f.tasks().runAll();
    // The save runs in the background, so this waits for working to clear.
    ASSERT_TRUE(test::eventually([&] { return !h.editor->working(); }));
    EXPECT_TRUE(h.saves.empty()) << "translations of the old pixels are never stored";
    EXPECT_EQ(h.loads, (std::vector<int>{0, 0})) << "the screen is read again";
    TranslationOverlayModel& model = *h.translation->model();
    EXPECT_EQ(translationOf(model.lines()[0], "es"), QString());
    EXPECT_FALSE(model.unsaved());
}
