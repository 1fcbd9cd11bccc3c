#pragma once

#include <QWidget>

namespace zembra {

// A whole placeholder tile for a screen whose flow record is not loaded yet: the loading
// card of a thumbnail and a bar standing for the screen's name.
class SkeletonThumbnail : public QWidget {
    Q_OBJECT
public:
    SkeletonThumbnail(double height, double aspect, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double height_;
    double aspect_;
};

}  // namespace zembra
