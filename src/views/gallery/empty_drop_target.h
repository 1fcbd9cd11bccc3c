#pragma once

#include <QWidget>

namespace zembra {

// The row of a flow without screens: a dashed card saying "Drop screens here", in the accent
// colour while screens are dragged over it.
class EmptyDropTarget : public QWidget {
    Q_OBJECT
public:
    EmptyDropTarget(double height, double width, QWidget* parent = nullptr);

    void setTargeted(bool targeted);
    bool isTargeted() const { return targeted_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize size_;
    bool targeted_ = false;
};

}  // namespace zembra
