#pragma once

#include "gallery/flow_band_figma.h"

#include <QPointer>
#include <QWidget>

class QMenu;
class QToolButton;

namespace zembra {

class DraggableFigmaChip;
class FigmaChipLabel;
class FigmaLinkPopover;
class PublishToast;

// The Figma part of a band's action bar: the export button, the link menu (a spinner while
// a sync runs) and the export chip, each after a divider; plus the band's result note and
// the link popover. It draws one flow's FlowBandFigma and forwards the user's gestures to
// it; a recycled band is bound to another flow's state.
class BandFigmaControls : public QWidget {
    Q_OBJECT
public:
    // `band` carries the note over its header's top-trailing corner.
    explicit BandFigmaControls(QWidget* band);
    ~BandFigmaControls() override;

    void bind(FlowBandFigma* state);
    FlowBandFigma* state() const { return state_; }

    QToolButton* exportButton() const { return export_; }
    QToolButton* linkButton() const { return link_; }
    QMenu* linkMenu() const { return menu_; }
    QWidget* spinner() const { return spinner_; }
    DraggableFigmaChip* chip() const { return chip_; }
    FigmaChipLabel* chipLabel() const { return chipLabel_; }
    PublishToast* note() const { return note_; }
    FigmaLinkPopover* popover() const { return popover_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void placeNote();
    void updateIcons();

    QWidget* band_;
    QPointer<FlowBandFigma> state_;
    QMetaObject::Connection stateConnection_;
    QMetaObject::Connection chipConnection_;
    bool chipArrived_ = false;
    QToolButton* export_;
    QToolButton* link_;
    QMenu* menu_;
    QWidget* spinner_;
    DraggableFigmaChip* chip_;
    FigmaChipLabel* chipLabel_;
    PublishToast* note_;
    FigmaLinkPopover* popover_;
};

}  // namespace zembra
