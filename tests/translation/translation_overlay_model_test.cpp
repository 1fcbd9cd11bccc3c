/*
 * Tests the model that finds the recognised text line under the pointer, asks a translation
 * service for it and hands finished translations to the screen's save callback. Each test drives a
 * Harness: it sets hover points, then completes the fake service's recorded requests by index, so
 * the first request sent is answered with index 0. Unsaved translations are stored once no line is
 * wanted any more, or when the screen or the language changes, and always through the callback of
 * the screen they were made on. The model gets two short durations, and eventually and qWait poll
 * for anything it does later.
 */
#include "platform/translation_service.h"
#include "support/fake_translation.h"
#include "translation/translation_overlay_model.h"
#include "support/future_wait.h"

#include <QTest>
#include <gtest/gtest.h>
#include <map>

using namespace zembra;
using zembra::test::eventually;
using namespace std::chrono_literals;

namespace {

using FakeService = test::FakeTranslationService;

// Three English lines, each in its own band of the unit frame and with no translations yet;
// together they are long enough for the source to be found as "en".
const std::vector<TextLine> kEnglish = {
    {"Welcome back to your account", {0.1, 0.1, 0.8, 0.05}, std::nullopt},
    {"Sign in with your email address", {0.1, 0.3, 0.8, 0.05}, std::nullopt},
    {"Forgot your password? Reset it here", {0.1, 0.5, 0.8, 0.05}, std::nullopt},
};

struct Harness {
    FakeService service;
    std::vector<std::vector<TextLine>> saves;  // outlives the model, which stores on its way out
    // Built from service by reference, so it must be declared after service; being declared last,
    // it is also destroyed first.
    TranslationOverlayModel model{service, nullptr, {5ms, 30ms}};

    // The frame is set before the screen, so lineRect and at() have a size to work with from the
    // start.
    explicit Harness(std::vector<TextLine> lines = kEnglish, QString language = "es")
    {
        model.setFrame({0, 0, 100, 100});
        model.setLanguage(language);
        // The lines are captured by value because the constructor's argument is gone when the
        // loader runs; the save callback captures this and pushes each stored set of lines into
        // saves.
        model.setScreen("/screens/a.png", [lines] { return RecognisedText{{}, lines}; },
                        [this](const RecognisedText& t) { saves.push_back(t.lines); });
    }
    // The centre of a line's box in the frame's space.
    QPointF at(int index) const
    {
        // With the 100 × 100 frame, kEnglish[0] (box 10, 10, 80, 5) grows by 2 across and 5 up and
        // down to 8, 5, 84, 15, so the point is (50, 12.5).
        return model.lineRect(index).center();
    }
    // A reply with text and no error; at() throws if that request was never sent.
    void answer(size_t request, const QString& text) { service.requests.at(request).done({text, {}, false}); }
    // Requests go out after a hover, not during setHoverPoint, so their count is polled.
    void waitRequests(size_t count) { EXPECT_TRUE(eventually([&] { return service.requests.size() >= count; })); }
};

QString translationOf(const TextLine& line, const QString& language)
{
    // Gives an empty string both for a line without a map and for a missing language.
    return line.translations && line.translations->count(language) ? line.translations->at(language) : QString();
}

}  // namespace

TEST(TranslationOverlayModel, TranslatesThePointedLineAndSavesInBatches)
{
    Harness h;
    // The source language is looked up once, when the screen is set, before any pointing.
    ASSERT_EQ(h.service.sources, (std::vector<std::optional<QString>>{QString("en")}));
    EXPECT_EQ(h.model.note(), QString("Point at text to translate it"));

    h.model.setHoverPoint(h.at(0));
    h.waitRequests(1);
    EXPECT_EQ(h.service.requests[0].text, kEnglish[0].text);
    EXPECT_EQ(h.model.inFlight(), 0);

    // The pointer moves on before the answer: the next line goes out at once, nothing is saved yet.
    h.model.setHoverPoint(h.at(1));
    h.answer(0, "Bienvenido");
    ASSERT_EQ(h.service.requests.size(), 2u);
    EXPECT_EQ(h.service.requests[1].text, kEnglish[1].text);
    EXPECT_TRUE(h.saves.empty());
    EXPECT_TRUE(h.model.unsaved());
    EXPECT_EQ(h.model.note(), std::nullopt);

    // This answer leaves no wanted line, so both translations go out in a single save.
    h.answer(1, "Inicia sesión");
    // Nothing is wanted any more: one save with both translations.
    ASSERT_EQ(h.saves.size(), 1u);
    EXPECT_EQ(translationOf(h.saves[0][0], "es"), QString("Bienvenido"));
    EXPECT_EQ(translationOf(h.saves[0][1], "es"), QString("Inicia sesión"));
    EXPECT_EQ(h.model.hoveredTranslation(), QString("Inicia sesión"));
    EXPECT_FALSE(h.model.inFlight());

    // A translated line is shown without a new request.
    h.model.setHoverPoint(h.at(0));
    QTest::qWait(30);
    EXPECT_EQ(h.service.requests.size(), 2u);
    EXPECT_EQ(h.model.hoveredTranslation(), QString("Bienvenido"));
    EXPECT_EQ(h.saves.size(), 1u);
}

TEST(TranslationOverlayModel, TranslationsMadeJustBeforeASwitchAreStoredWithTheirScreen)
{
    Harness h;
    h.model.setHoverPoint(h.at(0));
    h.waitRequests(1);
    h.model.setHoverPoint(h.at(1));
    h.answer(0, "Bienvenido");  // line 1 is now in flight, line 0 unsaved

    std::vector<std::vector<TextLine>> secondSaves;
    h.model.setScreen("/screens/b.png", [] { return RecognisedText{{}, kEnglish}; },
                      [&](const RecognisedText& t) { secondSaves.push_back(t.lines); });
    ASSERT_EQ(h.saves.size(), 1u);
    EXPECT_EQ(translationOf(h.saves[0][0], "es"), QString("Bienvenido"));
    EXPECT_EQ(h.model.generation(), 2);

    // The answer for the old screen arrives late and is dropped.
    h.answer(1, "Inicia sesión");
    EXPECT_TRUE(secondSaves.empty());
    EXPECT_EQ(h.saves.size(), 1u);
    EXPECT_EQ(translationOf(h.model.lines()[1], "es"), QString());
}

TEST(TranslationOverlayModel, ALanguageSwitchStoresPendingLinesAndRequestsAgain)
{
    Harness h;
    h.model.setHoverPoint(h.at(0));
    h.waitRequests(1);
    h.model.setHoverPoint(h.at(1));
    h.answer(0, "Bienvenido");

    h.model.setLanguage("fr");
    ASSERT_EQ(h.saves.size(), 1u);
    EXPECT_EQ(translationOf(h.saves[0][0], "es"), QString("Bienvenido"));
    // The pointer still rests on the second line: it is asked for in French.
    h.waitRequests(3);
    EXPECT_EQ(h.service.requests[2].text, kEnglish[1].text);
    h.answer(2, "Connectez-vous");
    EXPECT_EQ(translationOf(h.model.lines()[1], "fr"), QString("Connectez-vous"));
}

TEST(TranslationOverlayModel, AFailureIsShownAndTheLineTriedAgainAfterAPause)
{
    Harness h;
    h.model.setHoverPoint(h.at(0));
    h.waitRequests(1);
    // A reply with no text and an error message: the message is shown in the note and no request
    // goes out right away.
    h.service.requests[0].done({std::nullopt, "Apertium didn't answer in time", false});
    EXPECT_EQ(h.model.note(), QString("Translation unavailable — Apertium didn't answer in time"));
    EXPECT_EQ(h.service.requests.size(), 1u);  // backing off
    // After a pause the same line is asked for again; a success then clears the note.
    h.waitRequests(2);
    EXPECT_EQ(h.service.requests[1].text, kEnglish[0].text);
    h.answer(1, "Bienvenido");
    EXPECT_EQ(h.model.note(), std::nullopt);
}

TEST(TranslationOverlayModel, StatusNotesOfAScan)
{
    const std::vector<TextLine> korean = {{"계정에 다시 오신 것을 환영합니다", {0, 0, 1, 0.1}, std::nullopt},
                                          {"이메일 주소로 로그인하세요", {0, 0.2, 1, 0.1}, std::nullopt}};
    const std::vector<TextLine> french = {{"Bienvenue sur votre compte", {0, 0, 1, 0.1}, std::nullopt},
                                          {"Connectez-vous avec votre adresse", {0, 0.2, 1, 0.1}, std::nullopt}};
    {
        // Target and source are both English, so no source lookup is made at all.
        Harness h(kEnglish, "en");
        EXPECT_EQ(h.model.note(), QString("Already in English"));
        EXPECT_TRUE(h.service.sources.empty());
    }
    {
        FakeService service;
        service.availability["ko"] = TranslationAvailability::unsupported;
        TranslationOverlayModel model(service, nullptr);
        model.setLanguage("en");
        model.setScreen("/k.png", [&] { return RecognisedText{{}, korean}; }, nullptr);
        // The note names the source language by its own name and the target by its own.
        EXPECT_EQ(model.note(), QString("한국어 can't be translated into English on this computer"));
        EXPECT_TRUE(service.sources.empty());
    }
    {
        FakeService service;
        service.availability["fr"] = TranslationAvailability::supported;
        service.prepareFailure = QString("install the package apertium-fra-deu");
        TranslationOverlayModel model(service, nullptr);
        model.setLanguage("de");
        model.setScreen("/f.png", [&] { return RecognisedText{{}, french}; }, nullptr);
        // The preparation failure's message ends the note; downloadPair names both languages for
        // the download offer.
        EXPECT_EQ(model.note(), QString("Français and Deutsch aren't downloaded yet — install the package apertium-fra-deu"));
        EXPECT_EQ(model.downloadPair(), QString("Français and Deutsch"));
    }
    {
        FakeService service;
        TranslationOverlayModel model(service, nullptr);
        model.setLanguage("es");
        model.setScreen("/empty.png", [] { return RecognisedText{}; }, nullptr);
        EXPECT_EQ(model.note(), QString("No text recognized on this screen"));
    }
    {
        // Letterless lines: nothing to translate, no loop, the hint stays.
        FakeService service;
        TranslationOverlayModel model(service, nullptr);
        model.setLanguage("es");
        // A single letterless line: the source is never looked up, and the pointing hint stays.
        model.setScreen("/clock.png", [] { return RecognisedText{{}, {{"9:41", {0, 0, 1, 1}, std::nullopt}}}; }, nullptr);
        EXPECT_EQ(model.note(), QString("Point at text to translate it"));
        EXPECT_TRUE(service.sources.empty());
    }
}

TEST(TranslationOverlayModel, ScreensWithStoredTranslationsNeedNoLoop)
{
    std::vector<TextLine> lines = kEnglish;
    for (TextLine& line : lines)
        line.setTranslation(line.text == kEnglish[1].text ? line.text : "traducido", "es");
    Harness h(lines);
    // Every line already holds a Spanish translation, so no source lookup and no note.
    EXPECT_TRUE(h.service.sources.empty());
    EXPECT_EQ(h.model.note(), std::nullopt);
    h.model.setHoverPoint(h.at(0));
    EXPECT_EQ(h.model.hoveredTranslation(), QString("traducido"));
    // A translation equal to its text gets an outline but no bubble.
    h.model.setHoverPoint(h.at(1));
    EXPECT_EQ(h.model.hoveredIndex(), 1);
    EXPECT_EQ(h.model.hoveredTranslation(), std::nullopt);
    // No bubble and no request, although the line counts as hovered.
    EXPECT_EQ(h.model.hoverRequest(), std::nullopt);
}

TEST(TranslationOverlayModel, PointingSkipsBlurredLinesAndNeedsAFrame)
{
    const std::vector<TextLine> lines = {
        {"Card number", {0.1, 0.1, 0.8, 0.1}, std::nullopt},
        {"Card holder name", {0.1, 0.14, 0.8, 0.2}, std::nullopt},  // overlaps the first
        {"12:30", {0.1, 0.5, 0.8, 0.1}, std::nullopt},
    };
    Harness h(lines);
    const QPointF onBoth(50, 15);
    h.model.setHoverPoint(onBoth);
    EXPECT_EQ(h.model.hoveredIndex(), 0);  // the earlier line wins
    h.model.setBlurZones({{0.5, 0.10, 0.1, 0.02}});
    EXPECT_EQ(h.model.hoveredIndex(), 1);  // the first is under a blur zone
    // Covers both letter lines down to 0.45, leaving only the letterless "12:30".
    h.model.setBlurZones({{0.0, 0.0, 1.0, 0.45}});
    EXPECT_EQ(h.model.hoveredIndex(), std::nullopt);
    h.model.setHoverPoint(QPointF(50, 55));
    EXPECT_EQ(h.model.hoveredIndex(), std::nullopt);  // no letters
    h.model.setBlurZones({});
    h.model.setHoverPoint(onBoth);
    // A zero-width frame gives no hovered and no wanted line, even with the pointer on two lines.
    h.model.setFrame({0, 0, 0, 100});
    EXPECT_EQ(h.model.hoveredIndex(), std::nullopt);
    EXPECT_EQ(h.model.wantedIndex(), std::nullopt);

    h.model.setFrame({0, 0, 100, 100});
    // Box 10, 10, 80, 10 in the 100 × 100 frame.
    EXPECT_EQ(h.model.lineRect(0), QRectF(8, 5, 84, 20));  // grown 2 across and 5 up and down
    EXPECT_TRUE(h.model.revealedZones().empty());
    h.model.setRevealAll(true);
    // The letterless third line is never revealed.
    EXPECT_EQ(h.model.revealedZones(), (std::vector<int>{0, 1}));
}
