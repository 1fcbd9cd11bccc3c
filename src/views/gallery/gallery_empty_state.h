#pragma once

#include <QWidget>

class QLabel;

namespace zembra {

// What the library shows when no category is left to show (an empty library, or a search or
// media filter that hides every flow): a symbol, "No flows" and a hint, centred in whatever
// space it is given, drawn in the palette's colours of the moment.
class GalleryEmptyState : public QWidget {
    Q_OBJECT
public:
    static constexpr int symbolSize = 48;

    explicit GalleryEmptyState(QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    QLabel* message() const { return message_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* symbol_;
    QLabel* title_;
    QLabel* message_;
};

}  // namespace zembra
