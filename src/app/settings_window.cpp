#include "app/settings_window.h"

#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zembra {

const QString SettingsWindow::tabKey = QStringLiteral("settings.selectedTab");
const QStringList SettingsWindow::tabNames = {QStringLiteral("appearance"), QStringLiteral("capture"),
                                              QStringLiteral("redaction"), QStringLiteral("storage"),
                                              QStringLiteral("figma")};

SettingsWindow::SettingsWindow(QSettings& store, std::function<QWidget*(QWidget*)> figmaPane, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store), tabs_(new QTabWidget(this))
{
    setWindowTitle(QStringLiteral("Settings"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(tabs_);
    const QStringList labels = {QStringLiteral("Appearance"), QStringLiteral("Capture"), QStringLiteral("Redaction"),
                                QStringLiteral("Storage"), QStringLiteral("Figma")};
    for (qsizetype i = 0; i < tabNames.size(); ++i) {
        QWidget* pane = i == tabNames.size() - 1 && figmaPane ? figmaPane(tabs_) : new QWidget(tabs_);
        pane->setObjectName(tabNames[i]);
        tabs_->addTab(pane, labels[i]);
    }
    resize(560, 420);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0)
            store_.setValue(tabKey, tabNames[index]);
    });
}

int SettingsWindow::tabIndex(const QString& stored)
{
    const qsizetype at = tabNames.indexOf(stored);
    return at < 0 ? 0 : static_cast<int>(at);
}

void SettingsWindow::present()
{
    {
        const QSignalBlocker quiet(tabs_);
        tabs_->setCurrentIndex(tabIndex(store_.value(tabKey).toString()));
    }
    show();
    raise();
    activateWindow();
}

QString SettingsWindow::currentTab() const { return tabNames.value(tabs_->currentIndex()); }

}  // namespace zembra
