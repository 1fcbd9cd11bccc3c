#include "views/redaction/translation_language_menu.h"

#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zembra;

namespace {

struct Host {
    bool armed = false;
    QString language = "es";
    QStringList supported = {"de", "en", "es", "fr"};

    TranslationLanguageMenu::Actions actions()
    {
        return {[this] { return armed; }, [this](bool on) { armed = on; }, [this] { return language; },
                [this](const QString& code) { language = code; }, [this] { return supported; }};
    }
};

QStringList entries(const TranslationLanguageMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.menu()->actions())
        if (!action->isSeparator())
            texts.append(action->text() + (action->isChecked() ? "*" : ""));
    return texts;
}

}  // namespace

TEST(TranslationLanguageMenu, OffersTheCurrentLanguageAloneUntilTheListLoads)
{
    Host host;
    TranslationLanguageMenu menu(host.actions());
    EXPECT_EQ(menu.options(), QStringList({"es"}));
    EXPECT_EQ(entries(menu), QStringList({"Español*"}));
    menu.show();
    EXPECT_EQ(menu.options(), host.supported);
    EXPECT_EQ(entries(menu), QStringList({"Deutsch", "English", "Español*", "Français"}));
}

TEST(TranslationLanguageMenu, AnUnlistedOrUnnamedCodeComesFirstAsItself)
{
    Host host;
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
    menu.toggleButton()->click();
    EXPECT_TRUE(host.armed);
    for (QAction* action : menu.menu()->actions())
        if (action->data().toString() == "fr")
            action->trigger();
    EXPECT_EQ(host.language, QString("fr"));
    EXPECT_EQ(menu.toggleButton()->text(), QString("Français"));
    EXPECT_EQ(entries(menu), QStringList({"Deutsch", "English", "Español", "Français*"}));
}
