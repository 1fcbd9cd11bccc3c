/*
 * Checks how the selected settings tab is stored: read maps an exact raw value to its tab and
 * otherwise falls back to appearance, and write stores rawValue under the key read uses.
 */
#include "shell/settings_tab.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zembra;

TEST(SettingsTab, StoredValueChoosesTheTabAndAnythingElseIsAppearance)
{
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("s.conf")), QSettings::IniFormat);
    EXPECT_EQ(SettingsTabStore::read(store), SettingsTab::appearance);  // absent

    // Only exact raw values match. A changed case, a leading space, an unknown word, an empty
    // string or a string list all read as appearance.
    const std::vector<std::pair<QVariant, SettingsTab>> cases = {
        {QStringLiteral("figma"), SettingsTab::figma},
        {QStringLiteral("storage"), SettingsTab::storage},
        {QStringLiteral("capture"), SettingsTab::capture},
        {QStringLiteral("redaction"), SettingsTab::redaction},
        {QStringLiteral("Figma"), SettingsTab::appearance},  // raw values are exact
        {QStringLiteral(" figma"), SettingsTab::appearance},
        {QStringLiteral("general"), SettingsTab::appearance},
        {QString(), SettingsTab::appearance},
        {QStringList{QStringLiteral("figma")}, SettingsTab::appearance},
    };
    for (const auto& [stored, tab] : cases) {
        SCOPED_TRACE(stored.toString().toStdString());
        store.setValue(SettingsTabStore::key(), stored);
        EXPECT_EQ(SettingsTabStore::read(store), tab);
    }

    // Each tab round-trips, and the stored text is rawValue(tab) under the literal key
    // "settings.selectedTab".
    for (SettingsTab tab : allSettingsTabs) {
        SettingsTabStore::write(store, tab);
        EXPECT_EQ(store.value(QStringLiteral("settings.selectedTab")).toString(), rawValue(tab));
        EXPECT_EQ(SettingsTabStore::read(store), tab);
    }
}
