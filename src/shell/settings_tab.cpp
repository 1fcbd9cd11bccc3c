/*
 * Names each settings tab for storage and for display, and reads and writes the selected tab in a
 * QSettings store. Reading gives appearance whenever the stored value is absent, not text, or
 * unknown.
 */
#include "shell/settings_tab.h"

#include <QSettings>

namespace zembra {

QString rawValue(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::appearance: return QStringLiteral("appearance");
    case SettingsTab::capture: return QStringLiteral("capture");
    case SettingsTab::redaction: return QStringLiteral("redaction");
    case SettingsTab::storage: return QStringLiteral("storage");
    case SettingsTab::figma: return QStringLiteral("figma");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("appearance");
}

SettingsTab settingsTabFromRaw(const QString& raw)
{
    // Tries each tab's raw value in turn; the match is exact and case-sensitive, so "Capture"
    // gives appearance.
    for (SettingsTab tab : allSettingsTabs) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return SettingsTab::appearance;
}

QString settingsTabLabel(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::appearance: return QStringLiteral("Appearance");
    case SettingsTab::capture: return QStringLiteral("Capture");
    case SettingsTab::redaction: return QStringLiteral("Redaction");
    case SettingsTab::storage: return QStringLiteral("Storage");
    case SettingsTab::figma: return QStringLiteral("Figma");
    }
    return {};
}

namespace SettingsTabStore {

QString key() { return QStringLiteral("settings.selectedTab"); }

SettingsTab read(const QSettings& store)
{
    const QVariant value = store.value(key());
    // Only a stored string names a tab; anything else is as good as absent.
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray)
        return SettingsTab::appearance;
    // A byte-array value is converted to text here as well, so it can match a raw value.
    return settingsTabFromRaw(value.toString());
}

// Writes the raw value, which read turns back into the same tab.
void write(QSettings& store, SettingsTab tab) { store.setValue(key(), rawValue(tab)); }

}  // namespace SettingsTabStore
}  // namespace zembra
