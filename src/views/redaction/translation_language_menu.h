#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QMenu;
class QToolButton;

namespace zembra {

// Switches the translation overlay on and off and picks the language screens are read in.
// Stores nothing: the host connects it to the preferences.
class TranslationLanguageMenu : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<bool()> armed;
        std::function<void(bool)> setArmed;
        std::function<QString()> language;
        std::function<void(const QString&)> setLanguage;
        std::function<QStringList()> supportedLanguages;  // asked each time the row is shown
    };

    explicit TranslationLanguageMenu(Actions actions, QWidget* parent = nullptr);

    // The current language first when the loaded list lacks it.
    QStringList options() const;
    // Rereads the armed state and the language from the host.
    void refresh();

    QToolButton* toggleButton() const { return toggle_; }
    QToolButton* menuButton() const { return chevron_; }
    QMenu* menu() const { return menu_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applySymbols();
    void rebuildMenu();

    Actions actions_;
    QStringList codes_;
    QToolButton* toggle_;
    QToolButton* chevron_;
    QMenu* menu_;
};

}  // namespace zembra
