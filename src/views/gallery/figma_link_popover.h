#pragma once

#include <QFrame>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zembra {

class FlowBandFigma;

// The popover in which a flow's Figma file link is typed or pasted. A click outside closes
// it and keeps the typed text; Return or "Link" stores a valid link.
class FigmaLinkPopover : public QFrame {
    Q_OBJECT
public:
    explicit FigmaLinkPopover(QWidget* parent = nullptr);

    void bind(FlowBandFigma* state);
    // Shows it under `anchor`, or refreshes it when shown.
    void present(QWidget* anchor);
    void refresh();

    QLineEdit* field() const { return field_; }
    QLabel* problem() const { return problem_; }
    QPushButton* linkButton() const { return link_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // Bands drop idle states when scrolled away, possibly while this is shown.
    QPointer<FlowBandFigma> state_;
    QLineEdit* field_;
    QLabel* problem_;
    QPushButton* link_;
};

}  // namespace zembra
