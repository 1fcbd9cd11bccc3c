#pragma once

#include "settings/capture_settings_pane.h"
#include "settings/redaction_settings_pane.h"
#include "settings/storage_settings_pane.h"
#include "shell/settings_tab.h"

#include <QWidget>
#include <functional>

class QTabWidget;

namespace zembra {

class AppSettings;

// The one Settings window: a tab per group of preferences, every control bound to the
// preferences and stored at once. The tab shown is kept under "settings.selectedTab"; callers
// write a tab's name there and then call present().
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 660;
    static constexpr int contentHeight = 440;

    struct Environment {
        std::function<QWidget*(QWidget* parent)> figmaPane;  // none leaves the tab empty
        StorageSettingsPane::Actions storage;
        CaptureSettingsPane::Services capture;
        RedactionSettingsPane::ColorPicker pickColor;  // the desktop's colour dialog when null
    };

    SettingsWindow(AppSettings& settings, Environment environment, QWidget* parent = nullptr);

    // Shows the stored tab (Appearance when the key holds no tab name) and brings the window forward.
    void present();
    QTabWidget* tabs() const { return tabs_; }
    SettingsTab currentTab() const;
    QWidget* pane(SettingsTab tab) const;
    void setCurrentTab(SettingsTab tab);

private:
    AppSettings& settings_;
    QTabWidget* tabs_;
};

}  // namespace zembra
