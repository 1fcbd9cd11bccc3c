/*
 * Paints the screen editor's canvas and hands its pointer, wheel and pinch input to the editor. A
 * paint draws, in order, the fitted picture (a clip frame or the still), the clone patches, the
 * frosted preview inside the zones, then outlines, handles, marquee and patch region, and last the
 * rounded card corners. scene() records the look of every object and overlay; sceneChanged diffs
 * that against painted_ so only changed rectangles repaint, while repaintAll redraws everything
 * after picture, view, mode, size or palette changes. Scaled pictures come from background caches,
 * and a frost layer holds the zones pre-blended, rebuilt whole or patched only within frostDirty_.
 */
#include "views/redaction/editor_canvas.h"

#include "design/palette.h"
#include "editor/drag_engine.h"
#include "editor/editor_geometry.h"
#include "editor/editor_hit_test.h"
#include "editor/screen_editor.h"
#include "models/clip_wording.h"
#include "views/common/text_input_focus.h"
#include "views/common/widget_color_scheme.h"
#include "views/redaction/editor_wheel.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace zembra {

namespace {

namespace G = EditorGeometry;

// The platform's named colours the outlines use, the same in both appearances.
const QColor yellow(255, 204, 0);
const QColor green(52, 199, 89);
const QColor orange(255, 149, 0);

// Radius of the card's rounded corners; paintEvent also uses it to tell whether a repaint touches
// a corner.
constexpr double cornerRadius = 16;
// Side of each square handle in view points, drawn centred on its handle point.
constexpr double handleSize = 9;
// How far any outline or handle reaches beyond an object's rectangle.
constexpr double outlineReach = 8;

// Overlays that have no id of their own.
const QUuid draftKey(QStringLiteral("{00000000-0000-0000-0000-0000000000d1}"));
const QUuid marqueeKey(QStringLiteral("{00000000-0000-0000-0000-0000000000d2}"));
const QUuid regionKey(QStringLiteral("{00000000-0000-0000-0000-0000000000d3}"));

// Stored in Look::kind, so a zone turning from rectangle to ellipse, or a draft changing tool,
// counts as a change in the diff.
enum Kind { rectZone, ellipseZone, patchObject, rectDraft, ellipseDraft, marqueeOverlay, regionOverlay };

// Dashes of `dash` points and gaps of as many: Qt measures both in pen widths.
QPen strokePen(const QColor& color, double width, std::optional<double> dash = std::nullopt)
{
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Dividing by the width turns points into pen widths: a dash of 4 at width 2 gives the pattern
    // {2, 2}, i.e. 4-point dashes and 4-point gaps.
    if (dash)
        pen.setDashPattern({*dash / width, *dash / width});
    return pen;
}

void drawZoneShape(QPainter& p, bool ellipse, const QRectF& rect)
{
    if (ellipse)
        p.drawEllipse(rect);
    else
        p.drawRect(rect);
}

// Draws one white rounded square per entry of allHandles, at the point handlePoint gives for the
// normalized rect n inside image rect r.
void drawHandles(QPainter& p, const NormRect& n, const QRectF& r, const QColor& accent)
{
    p.setPen(strokePen(accent, 1.5));
    p.setBrush(Qt::white);
    for (const EditorHandle h : allHandles) {
        const QPointF c = G::handlePoint(h, n, r);
        // Offsetting by half the size centres it: a handle point at (100, 50) gives a square from
        // (95.5, 45.5) to (104.5, 54.5).
        p.drawRoundedRect(QRectF(c.x() - handleSize / 2, c.y() - handleSize / 2, handleSize, handleSize), 2, 2);
    }
}

void drawTintedBox(QPainter& p, const QRectF& rect, const QColor& color, double width)
{
    QColor fill = color;
    // The alpha is set outright, not scaled, so the box is always a faint tint under its dashed
    // 4-point outline.
    fill.setAlphaF(0.08f);
    p.setPen(strokePen(color, width, 4));
    p.setBrush(fill);
    p.drawRect(rect);
}

}  // namespace

EditorCanvas::EditorCanvas(ScreenEditor& editor, QWidget* parent)
    : QWidget(parent), editor_(editor), imageScaled_(editor.taskRunner()), blurredScaled_(editor.taskRunner())
{
    // Without tracking, moves with no button held would not arrive and hover outlines would not
    // follow the pointer.
    setMouseTracking(true);
    // paintEvent fills the dirty rectangle itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMinimumSize(200, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // These can move or replace the picture or change what is shown at all, so the diff cannot
    // bound them: the whole canvas repaints.
    for (auto signal : {&ScreenEditor::imageChanged, &ScreenEditor::blurredChanged, &ScreenEditor::videoChanged,
                        &ScreenEditor::viewChanged, &ScreenEditor::loadStateChanged})
        connect(&editor_, signal, this, &EditorCanvas::repaintAll);
    connect(&editor_, &ScreenEditor::showOriginalChanged, this, &EditorCanvas::repaintAll);
    connect(&editor_, &ScreenEditor::modeChanged, this, &EditorCanvas::repaintAll);
    // These only change objects and overlays, which the scene diff can bound to small rectangles.
    for (auto signal : {&ScreenEditor::shapesChanged, &ScreenEditor::patchesChanged, &ScreenEditor::selectionChanged,
                        &ScreenEditor::overlaysChanged, &ScreenEditor::hoverChanged})
        connect(&editor_, signal, this, &EditorCanvas::sceneChanged);
    // When a smooth scaled picture becomes ready, a full repaint swaps it in for the quick draw.
    for (const ViewScaledPicture* scaled : {&imageScaled_, &blurredScaled_})
        connect(scaled, &ViewScaledPicture::ready, this, &EditorCanvas::repaintAll);
}

// Builds the look of every drawn object keyed by id, plus fixed keys for the draft, marquee and
// patch region. While the original is shown only the patch region can appear, matching what
// paintEvent draws.
EditorCanvas::Scene EditorCanvas::scene() const
{
    Scene s;
    const QRectF r = editor_.imageRect();
    const bool editsShown = !editor_.showOriginal();
    if (editsShown) {
        std::optional<QUuid> hovered;
        if (const auto& hover = editor_.hoverPoint())
            hovered = EditorHitTest::objectID(editor_.shapes(), editor_.patches(), *hover, r);
        const auto outline = [&](const QUuid& id) {
            // Selection wins over hover, so hovering a selected object does not change its look.
            if (editor_.selection().contains(id))
                return Outline::selected;
            return hovered == id ? Outline::hovered : Outline::idle;
        };
        // Handles are only flagged for a shape that is the sole selection; patches never get them.
        const bool oneSelected = editor_.selection().size() == 1;
        for (const RedactShape& z : editor_.shapes())
            s.insert(z.id, {G::toView(z.rect, r), z.kind == RedactShape::Kind::ellipse ? ellipseZone : rectZone,
                            outline(z.id), oneSelected && editor_.selection().contains(z.id)});
        for (const EditorPatch& p : editor_.patches())
            s.insert(p.id, {G::toView(p.rect, r), patchObject, outline(p.id), false});
        if (const auto& d = editor_.draftRect())
            s.insert(draftKey, {G::toView(*d, r), editor_.mode() == ScreenEditor::Tool::ellipse ? ellipseDraft : rectDraft,
                                Outline::hovered, false});
        if (const auto& m = editor_.marquee())
            s.insert(marqueeKey, {G::toView(*m, r), marqueeOverlay, Outline::idle, false});
    }
    // The patch region depends on the tool alone, not on showOriginal, as in paintEvent.
    if (editor_.mode() == ScreenEditor::Tool::patch)
        if (const auto& region = editor_.patchSelection())
            s.insert(regionKey, {G::toView(*region, r), regionOverlay, Outline::idle, true});
    return s;
}

// A key new in the scene dirties its area, a changed one dirties both old and new so the old
// drawing is erased, and a removed one dirties its old area. dirty is a single bounding rectangle:
// a 50-point zone at (10, 10) moving to x 100 dirties (2, 2) to (158, 68).
void EditorCanvas::sceneChanged()
{
    Scene next = scene();
    QRectF dirty;
    const auto reach = [](const Look& l) {
        // Normalized because a rect being dragged out can have negative size; outlineReach covers
        // strokes and handles outside it.
        return l.rect.normalized().adjusted(-outlineReach, -outlineReach, outlineReach, outlineReach);
    };
    for (auto it = next.cbegin(); it != next.cend(); ++it) {
        const auto before = painted_.constFind(it.key());
        if (before == painted_.cend()) {
            dirty |= reach(it.value());
        } else if (!(before.value() == it.value())) {
            dirty |= reach(it.value());
            dirty |= reach(before.value());
        }
    }
    for (auto it = painted_.cbegin(); it != painted_.cend(); ++it)
        if (!next.contains(it.key()))
            dirty |= reach(it.value());
    painted_ = std::move(next);
    // Clipped to the widget; the same region also marks where the frost layer must be redrawn.
    lastDirty_ = QRegion(dirty.toAlignedRect()) & rect();
    frostDirty_ += lastDirty_;
    if (!lastDirty_.isEmpty())
        update(lastDirty_);
}

void EditorCanvas::repaintAll()
{
    // The frost layer is rebuilt whole on the next paint, and painted_ restarts from the current
    // scene so the next diff compares against it.
    frostStale_ = true;
    painted_ = scene();
    lastDirty_ = QRegion(rect());
    update();
}

// Returns the cache's pixmap for source at the target size in device pixels, or a null pixmap when
// the caller must draw the image directly.
const QPixmap& EditorCanvas::scaled(const QImage& source, ViewScaledPicture& cache, const QSizeF& size,
                                    bool& pending)
{
    // A static null pixmap lets a reference be returned when no cached one applies.
    static const QPixmap none;
    const double dpr = devicePixelRatioF();
    const QSize pixels = (size * dpr).toSize();  // as the editor sizes clip frames
    // A deep zoom would make a huge pixmap; such frames draw straight from the picture.
    const qint64 area = qint64(pixels.width()) * pixels.height();
    // The cap is four times the widget's own device-pixel area: 800×600 at ratio 2 allows
    // 7,680,000 pixels, so a 4000×3000 zoomed picture (12,000,000) is not cached.
    const qint64 limit = qint64(width() * dpr) * qint64(height() * dpr) * 4;
    pending = false;
    if (source.isNull() || pixels.isEmpty() || area > limit) {
        cache.clear();
        return none;
    }
    const QPixmap& made = cache.at(source, pixels, dpr);
    // A null result from the cache means it is still being made in the background.
    pending = made.isNull();
    return made;
}

// Fills each zone with the frost brush and no pen, skipping zones outside `within`; empty rects
// never intersect anything, so they are drawn anyway. The draft zone is always filled.
void EditorCanvas::fillZones(QPainter& p, const QRectF& r, const QBrush& frost, const QRectF& within) const
{
    p.setPen(Qt::NoPen);
    p.setBrush(frost);
    for (const RedactShape& z : editor_.shapes()) {
        const QRectF v = G::toView(z.rect, r);
        if (v.intersects(within) || v.isEmpty())
            drawZoneShape(p, z.kind == RedactShape::Kind::ellipse, v);
    }
    if (const auto& d = editor_.draftRect())
        drawZoneShape(p, editor_.mode() == ScreenEditor::Tool::ellipse, G::toView(*d, r));
}

const QImage& EditorCanvas::frostLayer(const QRectF& r, const QPixmap& frost)
{
    QBrush brush(frost);
    // Translating the brush to the image rect's corner aligns the frost pixmap's first pixel with
    // the picture's.
    brush.setTransform(QTransform::fromTranslate(r.left(), r.top()));
    // A rebuild is needed after repaintAll, when the image rect moves or resizes, or when a
    // different or resized frost pixmap arrives.
    if (frostStale_ || frostRect_ != r || frostKey_ != frost.cacheKey() || frostLayer_.size() != frost.size()) {
        frostLayer_ = QImage(frost.size(), QImage::Format_ARGB32_Premultiplied);
        // The layer shares the frost pixmap's size and ratio, so drawing it at r's corner covers
        // exactly the image rect.
        frostLayer_.setDevicePixelRatio(frost.devicePixelRatio());
        frostLayer_.fill(Qt::transparent);
        QPainter lp(&frostLayer_);
        lp.setRenderHint(QPainter::Antialiasing);
        // View coordinates map into the layer, whose origin is the image rect's top-left.
        lp.translate(-r.topLeft());
        fillZones(lp, r, brush, r);
        frostRect_ = r;
        frostKey_ = frost.cacheKey();
        frostStale_ = false;
        frostDirty_ = QRegion();
    } else if (!frostDirty_.isEmpty()) {
        QPainter lp(&frostLayer_);
        lp.translate(-r.topLeft());
        lp.setClipRegion(frostDirty_);
        lp.setCompositionMode(QPainter::CompositionMode_Source);
        lp.fillRect(frostDirty_.boundingRect(), Qt::transparent);
        lp.setCompositionMode(QPainter::CompositionMode_SourceOver);
        lp.setRenderHint(QPainter::Antialiasing);
        fillZones(lp, r, brush, frostDirty_.boundingRect());
        frostDirty_ = QRegion();
    }
    return frostLayer_;
}

// Everything is drawn in the event's dirty rectangle over a surface fill; objects are drawn only
// if they can reach it.
void EditorCanvas::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const ColorScheme scheme = widgetColorScheme(*this);
    const QColor accent = palette().color(QPalette::Highlight);
    const QRectF area(rect());
    const QRectF dirty = event->rect();
    p.fillRect(dirty, Palette::surface().resolved(scheme));

    // A load failure or a clip without picture shows a centred message instead of picture and
    // objects.
    if (const auto& failure = editor_.loadFailure()) {
        p.setPen(Palette::textSecondary().resolved(scheme));
        p.drawText(area.adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, *failure);
    } else if (editor_.clipHasNoPicture()) {
        p.setPen(Palette::textSecondary().resolved(scheme));
        p.drawText(area.adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, ClipWording::noPicture());
    } else {
        const QRectF r = editor_.imageRect();
        const QImage& picture = editor_.isClip() ? editor_.videoFrame() : editor_.image();
        if (!picture.isNull()) {
            bool pending = false;
            const QPixmap& cached = scaled(picture, imageScaled_, r.size(), pending);
            if (!cached.isNull())
                p.drawPixmap(r.topLeft(), cached);
            else {
                // Until the smooth one comes a quick draw stands in: scaling here would stall.
                p.setRenderHint(QPainter::SmoothPixmapTransform, !pending);
                p.drawImage(r, picture);
                // Reset so later drawImage calls for patches are not smoothed by this setting.
                p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            }
            p.setPen(QPen(Palette::thumbnailBorder().resolved(scheme), 1));
            p.setBrush(Qt::NoBrush);
            // A half-point inset puts the 1-point border on the pixels just inside the picture.
            p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        }

        // Widened by outlineReach so an object whose outline or handles reach into the dirty area
        // is drawn even if its rect lies just outside.
        const QRectF reachable = dirty.adjusted(-outlineReach, -outlineReach, outlineReach, outlineReach);
        const auto visible = [&](const QRectF& v) { return v.intersects(reachable) || v.isEmpty(); };
        p.setRenderHint(QPainter::Antialiasing);

        if (!editor_.showOriginal()) {
            for (const EditorPatch& patch : editor_.patches()) {
                const QRectF v = G::toView(patch.rect, r);
                if (visible(v))
                    p.drawImage(v, patch.image);
            }

            const QImage& blurred = editor_.blurred();
            if (!blurred.isNull()) {
                bool pending = false;
                const QPixmap& cached = scaled(blurred, blurredScaled_, r.size(), pending);
                if (!cached.isNull()) {
                    // The pre-blended layer is drawn as one image instead of filling every zone.
                    p.drawImage(r.topLeft(), frostLayer(r, cached));
                } else {
                    // Fallback without a cached pixmap: the full-size blurred image as brush,
                    // scaled to r; a 2000-pixel-wide blur in a 1000-point rect scales by 0.5.
                    QBrush frost(blurred);
                    frost.setTransform(QTransform::fromTranslate(r.left(), r.top())
                                           .scale(r.width() / blurred.width(), r.height() / blurred.height()));
                    fillZones(p, r, frost, reachable);
                }
            }

            p.setBrush(Qt::NoBrush);
            std::optional<NormRect> handlesOf;
            for (const RedactShape& z : editor_.shapes()) {
                // Looks come from painted_, so outlines match what the last diff recorded and
                // repainted.
                const Look& look = painted_.value(z.id);
                if (look.outline == Outline::idle || !visible(look.rect))
                    continue;
                const bool selected = look.outline == Outline::selected;
                // Selected outlines are yellow at 2.5 points; hovered ones use the accent at 1.4.
                p.setPen(strokePen(selected ? yellow : accent, selected ? 2.5 : 1.4));
                drawZoneShape(p, z.kind == RedactShape::Kind::ellipse, G::toView(z.rect, r));
                // Only one shape can carry handles, and they are drawn after everything else so
                // they sit on top.
                if (look.handles)
                    handlesOf = z.rect;
            }
            for (const EditorPatch& patch : editor_.patches()) {
                const Look& look = painted_.value(patch.id);
                if (look.outline == Outline::idle || !visible(look.rect))
                    continue;
                const bool selected = look.outline == Outline::selected;
                // Patch outlines are dashed, green when hovered and yellow when selected.
                p.setPen(strokePen(selected ? yellow : green, selected ? 2.5 : 1, 4));
                p.drawRect(G::toView(patch.rect, r));
            }
            if (const auto& d = editor_.draftRect()) {
                p.setPen(strokePen(accent, 1.4, 5));
                drawZoneShape(p, editor_.mode() == ScreenEditor::Tool::ellipse, G::toView(*d, r));
            }
            if (const auto& m = editor_.marquee())
                drawTintedBox(p, G::toView(*m, r), accent, 1);
            if (handlesOf)
                drawHandles(p, *handlesOf, r, accent);
        }
        // The patch region is drawn even while the original is shown.
        if (editor_.mode() == ScreenEditor::Tool::patch)
            if (const auto& region = editor_.patchSelection()) {
                drawTintedBox(p, G::toView(*region, r), orange, 1.5);
                drawHandles(p, *region, r, accent);
            }
    }

    // The area is a rounded card on the window's background.
    QPainterPath outside;
    outside.addRect(area);
    QPainterPath card;
    card.addRoundedRect(area, cornerRadius, cornerRadius);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::windowBackground().resolved(scheme));
    // Repaints that stay clear of every edge by more than cornerRadius skip the corner mask, which
    // only covers the edges.
    if (dirty.left() < cornerRadius || dirty.top() < cornerRadius || dirty.right() > area.right() - cornerRadius ||
        dirty.bottom() > area.bottom() - cornerRadius)
        p.drawPath(outside.subtracted(card));
}

void EditorCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The editor is told the pixel ratio and the new size before the full repaint.
    editor_.setDevicePixelRatio(devicePixelRatioF());
    editor_.setContainerSize(QSizeF(size()));
    repaintAll();
}

void EditorCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Only the left button drives the drag engine; other buttons are ignored.
    editor_.drag().press(event->position());
}

void EditorCanvas::mouseMoveEvent(QMouseEvent* event)
{
    // Hover follows every move, including during a drag.
    editor_.setHoverPoint(event->position());
    if (event->buttons() & Qt::LeftButton)
        editor_.drag().move(event->position(), event->modifiers());
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    editor_.drag().release(event->position(), event->modifiers());
}

void EditorCanvas::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    editor_.setHoverPoint(std::nullopt);
}

void EditorCanvas::wheelEvent(QWheelEvent* event)
{
    // While a field is being typed into, the wheel is not the editor's.
    if (textInputFocused(*this)) {
        event->ignore();
        return;
    }
    editor_.setHoverPoint(event->position());
    // Zoom or pan from the wheel is left to the editor's wheel handling.
    scrollEditor(editor_, *event);
    event->accept();
}

bool EditorCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            // A pinch restarts at scale 1; each zoom event's value is relative, so values 0.1 then
            // 0.1 give a running scale of 1.21.
            pinchScale_ = 1;
            editor_.pinchBegan();
            return true;
        case Qt::ZoomNativeGesture:
            pinchScale_ *= 1 + gesture->value();
            editor_.pinchChanged(pinchScale_);
            return true;
        case Qt::EndNativeGesture:
            editor_.pinchEnded();
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void EditorCanvas::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours are resolved from the palette and scheme at paint time, so a palette change repaints
    // everything.
    if (event->type() == QEvent::PaletteChange)
        repaintAll();
}

}  // namespace zembra
