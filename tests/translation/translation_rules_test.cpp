/*
 * Table-driven tests of the pure rules behind the translation overlay: which lines hold letters,
 * which stored translation may be painted, when two language tags count as one language, how a
 * screen's source language is judged, which lines get zones, and how languages are named and
 * ordered. Each case is run through the function directly, with no model or service involved.
 */
#include "platform/language_tags.h"
#include "translation/translation_box_style.h"
#include "translation/translation_languages.h"

#include <gtest/gtest.h>

using namespace zembra;
namespace Style = zembra::TranslationBoxStyle;
using Kind = Style::Source::Kind;

namespace {

// A line with a default box and, unless given, no translations.
TextLine line(const QString& text, NormRect box = {0.1, 0.1, 0.5, 0.05},
              std::optional<std::map<QString, QString>> translations = std::nullopt)
{
    return TextLine{text, box, std::move(translations)};
}

}  // namespace

TEST(TranslationBoxStyle, TranslatableLinesHoldALetter)
{
    // Digits, punctuation, an empty string and emoji hold no letter; a single letter is enough,
    // including one outside the BMP that QString stores as a surrogate pair.
    const std::pair<const char*, bool> cases[] = {
        {"9:41", false}, {"2024", false}, {"+33 (0) 1-23", false}, {"", false}, {"😀 👍", false},
        {"12 km", true}, {"Settings", true}, {"설정", true}, {"é", true}, {"𝐀", true},  // a letter outside the BMP
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Style::isTranslatable(line(QString::fromUtf8(text))), expected) << text;
}

TEST(TranslationBoxStyle, PaintableIsAStoredTranslationThatDiffersFromTheText)
{
    using Map = std::map<QString, QString>;
    struct Case {
        std::optional<Map> translations;
        std::optional<QString> expected;
    };
    // Only a Spanish translation that differs from "Settings" is painted; a missing map, an empty
    // map or another language give nothing.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {Map{}, std::nullopt},
        {Map{{"fr", "Réglages"}}, std::nullopt},
        {Map{{"es", "Settings"}}, std::nullopt},  // the same as the line's own text
        {Map{{"es", "Ajustes"}, {"fr", "Réglages"}}, QString("Ajustes")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Style::paintable(line("Settings", {}, c.translations), "es"), c.expected);
}

TEST(TranslationBoxStyle, SameLanguageIgnoresRegionsButNotScripts)
{
    // Regions are ignored and a bare "zh" matches "zh-Hans", but different scripts differ.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"en", "en-GB", true},   {"pt", "pt-BR", true},  {"en-US", "en-GB", true}, {"zh", "zh-Hans", true},
        {"zh-Hans", "zh-Hant", false}, {"en", "es", false}, {"sr-Latn", "sr-Cyrl", false},
    };
    for (const auto& [a, b, expected] : cases) {
        // Each pair is checked both ways round, so the comparison must be symmetric.
        EXPECT_EQ(Style::isSameLanguage(a, b), expected) << a << " / " << b;
        EXPECT_EQ(Style::isSameLanguage(b, a), expected) << b << " / " << a;
    }
}

TEST(TranslationBoxStyle, SourceOfAScreen)
{
    const std::vector<TextLine> english = {line("Welcome back to your account"), line("Sign in with your email address"),
                                           line("Forgot your password? Reset it here")};
    const std::vector<TextLine> french = {line("Bienvenue sur votre compte"), line("Connectez-vous avec votre adresse"),
                                          line("Mot de passe oublié ? Réinitialisez-le ici")};
    const std::vector<TextLine> korean = {line("계정에 다시 오신 것을 환영합니다"), line("이메일 주소로 로그인하세요"),
                                          line("비밀번호를 잊으셨나요? 여기에서 재설정하세요")};

    // No lines, or too little text, leaves the source unknown.
    EXPECT_EQ(Style::source({}, "en").kind, Kind::unknown);
    EXPECT_EQ(Style::source({line("a"), line("b")}, "en").kind, Kind::unknown);  // 3 characters
    EXPECT_EQ(Style::source(english, "es"), (Style::Source{Kind::language, "en"}));
    EXPECT_EQ(Style::source(english, "en").kind, Kind::matchesTarget);
    // A target that differs only by region still matches English text.
    EXPECT_EQ(Style::source(english, "en-GB").kind, Kind::matchesTarget);
    EXPECT_EQ(Style::source(french, "en"), (Style::Source{Kind::language, "fr"}));
    EXPECT_EQ(Style::source(korean, "en"), (Style::Source{Kind::language, "ko"}));
}

TEST(TranslationBoxStyle, ZonesSkipBlurredAndLetterlessLines)
{
    const std::vector<TextLine> lines = {
        line("Account", {0.1, 0.10, 0.4, 0.05}),
        line("9:41", {0.1, 0.20, 0.4, 0.05}),
        line("Card number", {0.1, 0.30, 0.4, 0.05}),   // partly under the blur
        line("Pay now", {0.1, 0.40, 0.4, 0.05}),       // touches the blur's edge only
    };
    // The zone spans y 0.33 to 0.40: it overlaps "Card number" (0.30 to 0.35) and ends exactly
    // where "Pay now" begins, which is not counted as an overlap.
    const std::vector<NormRect> blur = {{0.3, 0.33, 0.5, 0.07}};
    EXPECT_EQ(Style::zones(lines, blur), (std::vector<int>{0, 3}));
    // Without blur only the letterless "9:41" is left out; a zone over the whole frame leaves
    // nothing.
    EXPECT_EQ(Style::zones(lines, {}), (std::vector<int>{0, 2, 3}));
    EXPECT_TRUE(Style::zones(lines, {{0, 0, 1, 1}}).empty());
}

TEST(TranslationLanguages, OwnNamesAndPairNames)
{
    EXPECT_EQ(LanguageTags::ownName("es"), QString("Español"));
    EXPECT_EQ(LanguageTags::ownName("fr"), QString("Français"));
    EXPECT_EQ(LanguageTags::ownName("ko"), QString("한국어"));
    EXPECT_EQ(LanguageTags::ownName("zzx"), QString("zzx"));  // no name: the code itself
    EXPECT_EQ(TranslationLanguages::pairName("en", "es"), QString("English and Español"));
    // The same tag twice gives one name; "en" and "en-US" differ, so both are named.
    EXPECT_EQ(TranslationLanguages::pairName("es", "es"), QString("Español"));
    EXPECT_EQ(TranslationLanguages::pairName("en", "en-US"), QString("English and English (United States)"));
}

TEST(TranslationLanguages, OrderedKeepsOneMinimalIdentifierSortedByOwnName)
{
    // "en-Latn-US" and "en" reduce to the same identifier; the first one seen stays.
    EXPECT_EQ(TranslationLanguages::ordered({"fr", "en-Latn-US", "es", "en", "de", "zzx"}),
              QStringList({"de", "en", "es", "fr", "zzx"}));
}
