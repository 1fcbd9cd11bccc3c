#pragma once

#include <QWidget>

namespace zembra {

// Where dragged screens would land in a band's row: a dashed accent card the size of a tile,
// with the number carried ("×N") when the drag carries several screens.
class DropGhost : public QWidget {
    Q_OBJECT
public:
    DropGhost(double height, double width, QWidget* parent = nullptr);

    void setCount(int count);
    int count() const { return count_; }
    // "×N", or nothing for a single screen.
    static QString countText(int count);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize size_;
    int count_ = 1;
};

}  // namespace zembra
