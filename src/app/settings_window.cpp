/*
 * Builds the Settings window: a tab widget with one pane per entry of allSettingsTabs, added in
 * that order. A tab's position in the widget therefore equals int(tab), which setCurrentTab, pane
 * and updateIcons rely on. Switching tabs writes the new tab to the settings store; present()
 * reads it back with signals blocked, then raises the window. Icons are redrawn in the palette's
 * text colour whenever the palette changes.
 */
#include "app/settings_window.h"

#include "settings/appearance_settings_pane.h"
#include "storage/app_settings.h"
#include "views/common/symbol_icon.h"

#include <QEvent>

#include <QSettings>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zembra {

SettingsWindow::SettingsWindow(AppSettings& settings, Environment environment, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings), tabs_(new QTabWidget(this))
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Settings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->addWidget(tabs_);
    for (SettingsTab tab : allSettingsTabs) {
        QWidget* pane = nullptr;
        switch (tab) {
        case SettingsTab::appearance: pane = new AppearanceSettingsPane(settings_, tabs_); break;
        case SettingsTab::capture: pane = new CaptureSettingsPane(settings_, environment.capture, tabs_); break;
        case SettingsTab::redaction: pane = new RedactionSettingsPane(settings_, environment.pickColor, tabs_); break;
        case SettingsTab::storage: pane = new StorageSettingsPane(settings_, environment.storage, tabs_); break;
        case SettingsTab::figma:
            // Without a figmaPane factory the Figma tab holds an empty widget, so every tab still
            // gets a pane.
            pane = environment.figmaPane ? environment.figmaPane(tabs_) : new QWidget(tabs_);
            break;
        }
        pane->setObjectName(rawValue(tab));
        tabs_->addTab(pane, settingsTabLabel(tab));
    }
    tabs_->setFixedSize(contentWidth, contentHeight);
    // No frame filled in the style's button shade: the panes sit on the window's background,
    // light or dark.
    tabs_->setDocumentMode(true);
    tabs_->setIconSize(QSize(16, 16));
    updateIcons();
    // Escape (the desktop's Cancel keys) closes the window, as for any preferences window.
    auto* cancel = new QShortcut(QKeySequence::Cancel, this);
    connect(cancel, &QShortcut::activated, this, &QWidget::close);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // currentChanged reports -1 when there is no current tab; the range check keeps such
        // indexes out of the store.
        if (index >= 0 && index < int(allSettingsTabs.size()))
            SettingsTabStore::write(settings_.store(), allSettingsTabs[size_t(index)]);
    });
}

void SettingsWindow::updateIcons()
{
    const QColor ink = palette().color(QPalette::WindowText);
    // One symbol per tab, in allSettingsTabs order, looked up by int(tab).
    const Symbol symbols[] = {Symbol::palette, Symbol::camera, Symbol::eyeSlash, Symbol::folder, Symbol::bubble};
    for (SettingsTab tab : allSettingsTabs)
        tabs_->setTabIcon(int(tab), symbolIcon(symbols[int(tab)], ink));
}

void SettingsWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The symbols follow the light or dark palette.
    if (event->type() == QEvent::PaletteChange)
        updateIcons();
}

void SettingsWindow::setCurrentTab(SettingsTab tab) { tabs_->setCurrentIndex(int(tab)); }

void SettingsWindow::present()
{
    {
        // Blocking currentChanged keeps the restored tab from being written back to the store as
        // if the user had picked it.
        const QSignalBlocker quiet(tabs_);
        setCurrentTab(SettingsTabStore::read(settings_.store()));
    }
    show();
    raise();
    activateWindow();
}

// currentIndex() is -1 when there is no current tab; clamping to 0 then reports the first tab.
SettingsTab SettingsWindow::currentTab() const { return allSettingsTabs[size_t(std::max(0, tabs_->currentIndex()))]; }

QWidget* SettingsWindow::pane(SettingsTab tab) const { return tabs_->widget(int(tab)); }

}  // namespace zembra
