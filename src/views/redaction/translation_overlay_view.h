#pragma once

#include "views/common/soft_shadow.h"

#include <QWidget>
#include <optional>

class QVariantAnimation;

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

    // An outline or the bubble is still easing in or out.
    bool animating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void modelChanged();
    // The fade's value while it runs, else `resting`.
    static double level(const QVariantAnimation& fade, double resting);
    void drawZone(QPainter& painter, int index, bool active, double level) const;

    TranslationOverlayModel& model_;
    bool watching_ = false;
    QVariantAnimation* hoverFade_;
    QVariantAnimation* revealFade_;
    std::optional<int> shownHover_;
    bool shownReveal_ = false;
    SoftShadowCache shadow_;
};

}  // namespace zembra
