#pragma once

#include "gallery/gallery_batch.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QFutureWatcherBase;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace zembra {

class GalleryModel;
class ThumbnailCache;

// The floating bar over the bottom of the library while screens are selected: how many, and
// moving them to another flow, duplicating them, deleting them (after asking) and clearing
// the selection. A store failure is told to the user.
class SelectionBar : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Asks before something is erased: true when the user chose `action`. Without it a
        // warning box asks.
        std::function<bool(const QString& message, const QString& action)> confirm;
        // Tells the user an operation failed. Without it a warning box does.
        std::function<void(const QString& message, const QString& informative)> report;
    };

    static constexpr int bottomPadding = 20;

    SelectionBar(GalleryModel& model, ThumbnailCache& cache, Hooks hooks, QWidget* parent = nullptr);

    static QString countText(qsizetype count);
    static QString deleteQuestion(qsizetype count);

    QLabel* countLabel() const { return count_; }
    QToolButton* moveButton() const { return move_; }
    QMenu* moveMenu() const { return menu_; }
    QPushButton* duplicateButton() const { return duplicate_; }
    QPushButton* deleteButton() const { return delete_; }
    QToolButton* deselectButton() const { return deselect_; }
    // Shown beside the disabled actions while a move or duplicate runs past `progressDelayMs`.
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool isBusy() const { return busy_; }

    static constexpr int progressDelayMs = 200;

    // Keeps the bar centred at the bottom of its parent, shown while screens are selected.
    void place();
    void fillMoveMenu();
    void moveTo(const QString& folder);
    void duplicateSelection();
    void askToDelete();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void restyle();
    void tell(const QString& message, const std::optional<QString>& failure);
    void setBusy(bool busy);
    // Moves the groups into `target` one after another, then empties the selection and tells
    // the first failure. A cancel stops before the next group.
    void moveGroups(std::vector<GalleryBatch::ChosenScreens> groups, const QString& target, bool movedAny,
                    const std::optional<QString>& failure);
    // Shows the work of `watcher` as busy until it finishes; `cancel` is what Cancel asks.
    void track(QFutureWatcherBase* watcher, std::function<void()> cancel);

    GalleryModel& model_;
    ThumbnailCache& cache_;
    Hooks hooks_;
    QLabel* count_;
    QToolButton* move_;
    QMenu* menu_;
    QPushButton* duplicate_;
    QPushButton* delete_;
    QToolButton* deselect_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    bool busy_ = false;
    std::function<void()> cancelWork_;
};

}  // namespace zembra
