/*
 * Tests TranslationLanguageMenu against a plain Host whose five callbacks read and write its own
 * fields. Until show() the menu offers only the current code. After show() it lists the host's
 * supported codes, each under its own language name, with the current one checked. A code that has
 * no name comes first as the bare code. A font check requires that every listable name, and the
 * whole alphabets of three non-Latin languages, have a glyph in some installed font.
 */
#include "views/redaction/translation_language_menu.h"

#include "platform/apertium_catalog.h"
#include "translation/translation_languages.h"

#include <QFontDatabase>
#include <QMenu>
#include <QRawFont>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace zembra;

namespace {

// Holds the state the menu reads and writes. The lambdas capture this, so a Host must outlive any
// menu built from its actions().
struct Host {
    bool armed = false;
    QString language = "es";
    QStringList supported = {"de", "en", "es", "fr"};

    TranslationLanguageMenu::Actions actions()
    {
        // Listed in the order the Actions aggregate takes them: armed getter, armed setter,
        // language getter, language setter, then the supported-list getter.
        return {[this] { return armed; }, [this](bool on) { armed = on; }, [this] { return language; },
                [this](const QString& code) { language = code; }, [this] { return supported; }};
    }
};

// Flattens the menu into its visible texts, skipping separators and marking the checked entry with
// a trailing '*'. For example, Español checked gives "Español*".
QStringList entries(const TranslationLanguageMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.menu()->actions())
        if (!action->isSeparator())
            texts.append(action->text() + (action->isChecked() ? "*" : ""));
    return texts;
}

// The characters of `text` that no installed font has a glyph for: they show as empty boxes.
QString undrawable(const QString& text)
{
    // Built once per process on the first call, with one raw font per installed family.
    static const std::vector<QRawFont> fonts = [] {
        std::vector<QRawFont> found;
        for (const QString& family : QFontDatabase::families())
            found.push_back(QRawFont::fromFont(QFont(family)));
        return found;
    }();
    QString missing;
    // Walks UCS-4 code points, so a character outside the BMP is checked whole rather than as two
    // surrogate halves.
    for (const char32_t c : text.toUcs4()) {
        // A character counts as missing only if no family supports it. One covering font is
        // enough.
        if (std::none_of(fonts.begin(), fonts.end(), [c](const QRawFont& font) { return font.supportsCharacter(c); }))
            missing += QString::fromUcs4(&c, 1);
    }
    return missing;
}

}  // namespace

TEST(TranslationLanguageMenu, OffersTheCurrentLanguageAloneUntilTheListLoads)
{
    Host host;
    TranslationLanguageMenu menu(host.actions());
    // Before show() the supported list is not consulted, so only the current code is offered.
    EXPECT_EQ(menu.options(), QStringList({"es"}));
    EXPECT_EQ(entries(menu), QStringList({"Español*"}));
    menu.show();
    EXPECT_EQ(menu.options(), host.supported);
    EXPECT_EQ(entries(menu), QStringList({"Deutsch", "English", "Español*", "Français"}));
}

TEST(TranslationLanguageMenu, AnUnlistedOrUnnamedCodeComesFirstAsItself)
{
    Host host;
    // This code is neither in the supported list nor has a language name, so it must appear as
    // itself.
    host.language = "zzx";
    TranslationLanguageMenu menu(host.actions());
    menu.show();
    EXPECT_EQ(menu.options().first(), QString("zzx"));
    EXPECT_EQ(entries(menu).first(), QString("zzx*"));
    EXPECT_EQ(menu.toggleButton()->text(), QString("zzx"));
    EXPECT_EQ(menu.toggleButton()->toolTip(), QString("Point at text on this screen to read it in zzx"));
}

TEST(TranslationLanguageMenu, TheToggleAndTheEntriesWriteThroughTheHost)
{
    Host host;
    TranslationLanguageMenu menu(host.actions());
    menu.show();
    EXPECT_EQ(menu.toggleButton()->toolTip(), QString("Point at text on this screen to read it in Español"));
    EXPECT_EQ(menu.menuButton()->toolTip(), QString("Read this screen in another language"));
    // Clicking the toggle reaches the host only through the armed setter callback.
    menu.toggleButton()->click();
    EXPECT_TRUE(host.armed);
    // Entries carry their code in data(), so French is found by code rather than by its shown
    // name.
    for (QAction* action : menu.menu()->actions())
        if (action->data().toString() == "fr")
            action->trigger();
    EXPECT_EQ(host.language, QString("fr"));
    EXPECT_EQ(menu.toggleButton()->text(), QString("Français"));
    EXPECT_EQ(entries(menu), QStringList({"Deutsch", "English", "Español", "Français*"}));
}

// Every language the menu can list (the pairs installed here and those of every Debian
// package it names) is drawn in its own name, in its own script, with the fonts installed.
TEST(TranslationLanguageMenu, EveryLanguageItCanListIsDrawnInItsOwnScript)
{
    Host host;
    // Reads the Apertium mode files installed on this machine, so the list depends on the system's
    // packages. The assertion below requires that it reaches Devanagari, Cyrillic and Arabic
    // scripts.
    host.supported =
        TranslationLanguages::ordered(ApertiumCatalog::scan(QStringLiteral("/usr/share/apertium/modes")).languages());
    ASSERT_TRUE(host.supported.contains(QStringLiteral("hi")) && host.supported.contains(QStringLiteral("ru")) &&
                host.supported.contains(QStringLiteral("ur")))
        << "the list reaches past the Latin script";
    TranslationLanguageMenu menu(host.actions());
    menu.show();
    QStringList boxed;
    int named = 0;
    for (QAction* action : menu.menu()->actions()) {
        // Separators and actions without a code in data() are not language entries, so they are
        // neither counted nor font-checked.
        if (action->isSeparator() || action->data().toString().isEmpty())
            continue;
        ++named;
        if (const QString missing = undrawable(action->text()); !missing.isEmpty())
            boxed << QStringLiteral("%1 (%2): no font for %3").arg(action->text(), action->data().toString(), missing);
    }
    // One entry per supported code: no code is dropped or listed twice.
    EXPECT_EQ(named, host.supported.size());

    // A translation into a listed language is drawn in its whole alphabet, not just its name.
    const std::vector<std::pair<QString, QString>> alphabets = {
        {QStringLiteral("ur"), QStringLiteral("ابپتٹثجچحخدڈذرڑزژسشصضطظعغفقکگلمنںوہھءیے")},
        {QStringLiteral("hi"), QStringLiteral("अआइईउऊएऐओऔकखगघङचछजझञटठडढणतथदधनपफबभमयरलवशषसहािीुूेैोौंः्")},
        {QStringLiteral("ru"), QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ")},
    };
    for (const auto& [language, alphabet] : alphabets) {
        // A language the system does not list cannot be translated into here, so its alphabet is
        // not required.
        if (!host.supported.contains(language))
            continue;
        if (const QString missing = undrawable(alphabet); !missing.isEmpty())
            boxed << QStringLiteral("%1: no font for %2").arg(language, missing);
    }
    // All failures are gathered first and reported together, one per line, instead of stopping at
    // the first.
    EXPECT_TRUE(boxed.isEmpty()) << boxed.join(QLatin1Char('\n')).toStdString();
}
