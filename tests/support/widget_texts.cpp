/*
 * Collects what a widget tree shows a user, for tests. paintedTexts renders the widget onto a
 * paint device whose engine draws nothing and only records each text run with its pen colour,
 * opacity and transformed box. unreadableTexts renders the same widget a second time into a real
 * image. For each recorded run, it takes the commonest pixel in the run's box as the background
 * and scores both the pen colour and the strongest drawn pixels against it. Because boxes from one
 * pass index into the image of the other, the widget must lay out alike in both renders. userTexts
 * adds the painted runs to the text properties of every widget, item model and action under the
 * root, shown or not.
 */
#include "support/widget_texts.h"

#include "design/contrast.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <iterator>
#include <numeric>
#include <vector>

namespace zembra::test {
namespace {

// Keeps the text runs painted on it and draws nothing else.
class TextRecordingEngine : public QPaintEngine {
public:
    // Claiming every feature lets QPainter hand operations, text included, straight to this engine
    // instead of emulating them through other calls.
    TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    // Runs in painting order. begin never clears this, so the runs of every painter opened on the
    // device add up.
    std::vector<PaintedText> texts;

    // Each new painter starts from a default transform, pen and opacity, so state left by an
    // earlier painter on the device does not colour or move the next one's text.
    bool begin(QPaintDevice*) override
    {
        transform_ = QTransform();
        pen_ = QPen();
        opacity_ = 1;
        return true;
    }
    bool end() override { return true; }
    // Only the transform, pen and opacity are tracked. Brush, font and clip changes are ignored,
    // so a run that is clipped away is still recorded.
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyTransform)
            transform_ = state.transform();
        if (state.state() & DirtyPen)
            pen_ = state.pen();
        if (state.state() & DirtyOpacity)
            opacity_ = state.opacity();
    }
    // Builds the box from the baseline point, then maps it to device coordinates. Example: p =
    // (10, 20), ascent 12, descent 3, width 40 gives (10, 8, 40×15) before the transform. Ink
    // alpha is the pen's alpha times the opacity: a pen at alpha 1.0 under opacity 0.5 records
    // alpha 0.5.
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        QColor ink = pen_.color();
        ink.setAlphaF(float(ink.alphaF() * opacity_));
        const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        texts.push_back(PaintedText{item.text(), ink, transform_.mapRect(box)});
    }
    // Everything but text is dropped; backgrounds and images are only seen in the image that
    // unreadableTexts renders separately.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}
    // User keeps this engine from being taken for any built-in engine type.
    Type type() const override { return QPaintEngine::User; }

private:
    // Last state reported by updateState, read when each text item arrives.
    QTransform transform_;
    QPen pen_;
    qreal opacity_ = 1;
};

// A device of the widget's size that only records text.
class TextRecordingDevice : public QPaintDevice {
public:
    // The size reported as PdmWidth and PdmHeight, so the painting is laid out as the widget would
    // be.
    explicit TextRecordingDevice(QSize size) : size_(size) {}
    // Handing out the engine from a const method is why engine_ is mutable.
    QPaintEngine* paintEngine() const override { return &engine_; }
    // Returns a copy of the recorded runs.
    std::vector<PaintedText> texts() const { return engine_.texts; }

protected:
    // A plain 96 dpi, ratio 1 surface, so boxes come out in the widget's own pixels. Millimetres
    // follow from 96 dpi: a width of 360 gives 360 × 25.4 / 96 = 95.25, rounded to 95.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmWidthMM: return int(std::lround(size_.width() * 25.4 / 96));
        case PdmHeightMM: return int(std::lround(size_.height() * 25.4 / 96));
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        // Any metric not listed reads as 0.
        return 0;
    }

private:
    QSize size_;
    mutable TextRecordingEngine engine_;
};

// The commonest colour of the image inside `box`: what the text there is drawn on.
QColor commonestColor(const QImage& image, const QRect& box)
{
    // Ties go to the colour that first reached the winning count in row-major order. In a 2×2 box
    // of white, black, black, white, black reaches 2 first and wins.
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int bestCount = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int n = ++counts[pixel];
            if (n > bestCount) {
                bestCount = n;
                best = pixel;
            }
        }
    }
    return QColor::fromRgb(best);
}

// How the text in `box` is seen against `ground`: the mean contrast of the five pixels that
// stand out most. Small text smoothed to thin strokes never reaches its own colour, and one dark
// pixel where two strokes meet is not what is read.
double seenContrast(const QImage& image, const QRect& box, const QColor& ground)
{
    // One ratio per pixel of the box, against the chosen background.
    std::vector<double> ratios;
    ratios.reserve(size_t(box.width()) * size_t(box.height()));
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            ratios.push_back(Contrast::ratio(QColor::fromRgb(image.pixel(x, y)), ground));
    }
    // The caller skips empty boxes, so this is between 1 and 5; a 2×2 box averages its 4 pixels.
    const auto strongest = std::min<std::ptrdiff_t>(5, std::ssize(ratios));
    // Only the top `strongest` ratios are ordered, descending; the rest stay unsorted.
    std::partial_sort(ratios.begin(), ratios.begin() + strongest, ratios.end(), std::greater<>());
    return std::accumulate(ratios.begin(), ratios.begin() + strongest, 0.0) / double(strongest);
}

// Adds the display and tooltip text of every cell, recursing into each cell that has children.
// Empty strings go in too and are removed by userTexts.
void addItemTexts(QStringList& texts, const QAbstractItemModel& model, const QModelIndex& parent)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QModelIndex index = model.index(row, column, parent);
            texts << model.data(index, Qt::DisplayRole).toString() << model.data(index, Qt::ToolTipRole).toString();
            if (model.hasChildren(index))
                addItemTexts(texts, model, index);
        }
    }
}

// The shortcut is added in the platform's native form and is empty when there is none.
void addActionTexts(QStringList& texts, const QAction& action)
{
    texts << action.text() << action.iconText() << action.toolTip() << action.statusTip()
          << action.shortcut().toString(QKeySequence::NativeText);
}

// The casts are independent checks, so a widget matching several types contributes the texts of
// each. Its actions are appended last.
void addWidgetTexts(QStringList& texts, QWidget& widget)
{
    texts << widget.windowTitle() << widget.toolTip() << widget.statusTip() << widget.whatsThis();
    if (auto* label = qobject_cast<QLabel*>(&widget))
        texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(&widget))
        texts << button->text();
    if (auto* line = qobject_cast<QLineEdit*>(&widget))
        texts << line->text() << line->placeholderText();
    if (auto* edit = qobject_cast<QTextEdit*>(&widget))
        texts << edit->toPlainText() << edit->placeholderText();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(&widget))
        texts << edit->toPlainText() << edit->placeholderText();
    if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
        texts << combo->placeholderText();
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
    }
    if (auto* tabs = qobject_cast<QTabBar*>(&widget)) {
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i) << tabs->tabToolTip(i);
    }
    if (auto* group = qobject_cast<QGroupBox*>(&widget))
        texts << group->title();
    if (auto* menu = qobject_cast<QMenu*>(&widget))
        texts << menu->title();
    // Items are walked from the view's root index, so rows above it are not listed.
    if (auto* view = qobject_cast<QAbstractItemView*>(&widget); view && view->model())
        addItemTexts(texts, *view->model(), view->rootIndex());
    for (const QAction* action : widget.actions())
        addActionTexts(texts, *action);
}

}  // namespace

std::vector<PaintedText> paintedTexts(QWidget& root)
{
    // The recording device gets the root's size so the layout matches the image render.
    TextRecordingDevice device(root.size());
    root.render(&device);
    return device.texts();
}

std::vector<ContrastMiss> unreadableTexts(QWidget& root, double minimum)
{
    // Filled black first, so any area the render leaves untouched reads as black rather than
    // undefined memory.
    QImage image(root.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    root.render(&image);
    std::vector<ContrastMiss> misses;
    for (const PaintedText& text : paintedTexts(root)) {
        // The box is clipped to the image; runs wholly outside it, or with only blank text, are
        // skipped.
        const QRect box = text.box.toAlignedRect() & image.rect();
        if (text.text.trimmed().isEmpty() || box.isEmpty())
            continue;
        // The deepest child under the box centre decides whether the text belongs to a disabled
        // control. It is null over the root itself, and then the run is kept.
        const QWidget* painter = root.childAt(box.center());
        if (painter && !painter->isEnabled())
            continue;
        const QColor ground = commonestColor(image, box);
        // The lower of the two scores counts, so text passes only if both its pen colour and its
        // drawn pixels reach the minimum.
        const double ratio = std::min(Contrast::ratio(text.ink, ground), seenContrast(image, box, ground));
        if (ratio < minimum)
            misses.push_back(ContrastMiss{text.text, text.ink, ground, ratio});
    }
    return misses;
}

QStringList userTexts(QWidget& root)
{
    QStringList texts;
    // Painted runs come first, then properties. Duplicates are kept, so one label can appear both
    // as painted and as its text.
    for (const PaintedText& text : paintedTexts(root))
        texts << text.text;
    addWidgetTexts(texts, root);
    // findChildren searches recursively and includes hidden widgets.
    for (QWidget* child : root.findChildren<QWidget*>())
        addWidgetTexts(texts, *child);
    // Actions owned by any object under root are added here as well, even when already listed
    // through a widget's actions().
    for (const QAction* action : root.findChildren<QAction*>())
        addActionTexts(texts, *action);
    // Drops the empty strings that unset properties and cells contributed.
    texts.removeAll(QString());
    return texts;
}

}  // namespace zembra::test
