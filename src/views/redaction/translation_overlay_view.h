#pragma once

#include <QWidget>

namespace zembra {

class TranslationOverlayModel;

// Draws the translation overlay's outlines, bubble and note over the editor canvas. Takes no
// pointer events: the canvas passes the pointer, the image rectangle and the blur zones to the
// model. Follows the Shift key while shown.
class TranslationOverlayView : public QWidget {
    Q_OBJECT
public:
    TranslationOverlayView(TranslationOverlayModel& model, QWidget* parent = nullptr);
    ~TranslationOverlayView() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawZone(QPainter& painter, int index, bool active) const;

    TranslationOverlayModel& model_;
    bool watching_ = false;
};

}  // namespace zembra
