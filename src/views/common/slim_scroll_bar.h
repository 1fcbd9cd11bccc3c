#pragma once

#include <QScrollBar>

namespace zembra {

// A scroll bar drawn as its handle alone, a thin capsule that thickens under the pointer.
// Rows of a long list each carry one, and the style's full bar costs more to paint than the
// row it scrolls. Gestures are the style's own.
class SlimScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit SlimScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The handle's place, in the bar's coordinates; empty when nothing scrolls.
    QRect handleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zembra
