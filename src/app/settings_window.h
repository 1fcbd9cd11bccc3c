#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QSettings;
class QTabWidget;

namespace zembra {

// The one Settings window: a tab per group of preferences. The tab shown is kept under
// "settings.selectedTab"; callers write a tab's name there and then call present().
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static const QString tabKey;  // "settings.selectedTab"
    // "appearance", "capture", "redaction", "storage", "figma", in tab order.
    static const QStringList tabNames;

    // `figmaPane` builds the Figma tab's content; none leaves it empty.
    explicit SettingsWindow(QSettings& store, std::function<QWidget*(QWidget* parent)> figmaPane = {},
                            QWidget* parent = nullptr);

    // Shows the stored tab (Appearance when the key holds no tab name) and brings the window forward.
    void present();
    QTabWidget* tabs() const { return tabs_; }
    QString currentTab() const;

    static int tabIndex(const QString& stored);

private:
    QSettings& store_;
    QTabWidget* tabs_;
};

}  // namespace zembra
