#pragma once

#include <QWidget>

class QLabel;
class QListWidget;

namespace zembra {

class GalleryModel;

// A plain sidebar: the library's applications, the selected one highlighted, with the number
// of flows and screens of the selected one.
class ApplicationChooser : public QWidget {
    Q_OBJECT
public:
    explicit ApplicationChooser(GalleryModel& model, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refill();
    void showTotals();

    GalleryModel& model_;
    QListWidget* list_;
    QLabel* totals_;
};

}  // namespace zembra
