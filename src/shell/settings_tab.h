#pragma once

#include <QString>
#include <array>

class QSettings;

namespace zembra {

// The tabs of the Settings window, in order. The raw value of the tab shown is kept under
// "settings.selectedTab"; other windows open Settings on a tab by writing it there first.
enum class SettingsTab { appearance, capture, redaction, storage, figma };

inline constexpr std::array<SettingsTab, 5> allSettingsTabs{SettingsTab::appearance, SettingsTab::capture,
                                                             SettingsTab::redaction, SettingsTab::storage,
                                                             SettingsTab::figma};

QString rawValue(SettingsTab tab);
// Absent or unknown values give Appearance.
SettingsTab settingsTabFromRaw(const QString& raw);
QString settingsTabLabel(SettingsTab tab);

namespace SettingsTabStore {
QString key();  // "settings.selectedTab"
SettingsTab read(const QSettings& store);
void write(QSettings& store, SettingsTab tab);
}  // namespace SettingsTabStore

}  // namespace zembra
