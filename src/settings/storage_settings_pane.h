#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace zembra {

class AppSettings;

// Where the library lives: reveal it, or choose another folder (the library follows at once).
class StorageSettingsPane : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // A folder picked by the user, starting at `start`; none when cancelled.
        std::function<std::optional<QString>(QWidget* parent, const QString& start)> chooseFolder;
        std::function<void(const QString& path)> reveal;
    };

    StorageSettingsPane(AppSettings& settings, Actions actions, QWidget* parent = nullptr);

    static QString footerText();

    void revealRootFolder();
    void chooseRootFolder();

    QPushButton* revealButton() const { return reveal_; }
    QPushButton* changeButton() const { return change_; }
    QLabel* pathLabel() const { return path_; }
    // The path as the row shows it: on one line, elided in the middle to the row's width.
    QString shownPath() const;

private:
    void refresh();

    AppSettings& settings_;
    Actions actions_;
    QPushButton* reveal_;
    QPushButton* change_;
    QLabel* path_;
};

}  // namespace zembra
