#pragma once

#include "models/norm_rect.h"
#include "views/redaction/view_scaled_picture.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QRegion>
#include <QUuid>
#include <QWidget>

#include <optional>

namespace zembra {

class ScreenEditor;

// The canvas area of the screen editor: the picture fitted, zoomed and panned, the frosted
// preview shown only inside the zones, the clone patches, outlines, handles, marquee and clone
// region. It keeps no state of its own beyond what it last painted: each change of the editor
// repaints only the places whose drawing changed. Pointer, wheel and pinch go to the editor.
class EditorCanvas : public QWidget {
    Q_OBJECT
public:
    explicit EditorCanvas(ScreenEditor& editor, QWidget* parent = nullptr);

    // The region the last change asked to repaint (for tests and benchmarks).
    const QRegion& lastDirty() const { return lastDirty_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class Outline { idle, hovered, selected };
    // How one object or overlay was drawn: where (view points) and in which look.
    struct Look {
        QRectF rect;
        int kind = 0;
        Outline outline = Outline::idle;
        bool handles = false;
        bool operator==(const Look&) const = default;
    };
    using Scene = QHash<QUuid, Look>;

    Scene scene() const;
    void sceneChanged();
    void repaintAll();
    // The picture scaled to the image rectangle, or null: while it is made in the background
    // (`pending` set) or when a deep zoom would make a huge pixmap.
    const QPixmap& scaled(const QImage& source, ViewScaledPicture& cache, const QSizeF& size, bool& pending);
    // The frosted picture inside the zones and the zone being drawn, over the image rectangle.
    // Made whole when the picture, preview or geometry changes, otherwise only where the
    // drawing changed, so a full repaint blends one image instead of filling every zone.
    const QImage& frostLayer(const QRectF& r, const QPixmap& frost);
    void fillZones(QPainter& p, const QRectF& r, const QBrush& frost, const QRectF& within) const;

    ScreenEditor& editor_;
    Scene painted_;
    QRegion lastDirty_;
    ViewScaledPicture imageScaled_;
    ViewScaledPicture blurredScaled_;
    double pinchScale_ = 1;
    QImage frostLayer_;
    QRectF frostRect_;
    qint64 frostKey_ = 0;
    QRegion frostDirty_;
    bool frostStale_ = true;
};

}  // namespace zembra
