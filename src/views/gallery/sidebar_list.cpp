/*
 * Lays out and paints the gallery sidebar as a single widget holding a stack of painted rows: a
 * header, "All flows", a divider, a heading per category followed by its flows unless that
 * category is collapsed, and an end strip. setContent and toggleCollapsed both end in rebuild,
 * which recomputes every row's top and height and fixes the widget's height to their sum. A left
 * press becomes a click on release, or a QDrag once the pointer moves past the drag distance.
 * While the drag runs, drag_ holds its state. dragMoveEvent asks SidebarReorder for an indicator
 * string that paintRow matches against each row, and dropEvent asks it for a Drop that goes out
 * through the Actions callbacks.
 */
#include "views/gallery/sidebar_list.h"

#include "design/contrast.h"
#include "design/palette.h"
#include "library/library_grouping.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace zembra {
namespace {

// Row heights in pixels. rebuild stacks the rows in order, so each row's top is the sum of the
// heights above it.
constexpr int headerHeight = 24;
constexpr int allFlowsHeight = 32;
constexpr int dividerHeight = 13;
// Twice the upper zones, so the zones are the rows' upper halves.
constexpr int categoryHeight = 2 * SidebarReorder::categoryUpperZone;
constexpr int flowHeight = 2 * SidebarReorder::flowUpperZone;
constexpr int endHeight = 18;
// Horizontal padding inside every row. mouseReleaseEvent also uses it to bound the chevron's click
// zone.
constexpr int sideInset = 10;
// Left indent of a flow's name, so flows sit further right than their category heading.
constexpr int flowInset = 30;
constexpr double cornerRadius = 7;

// Returns the font at 85% of its point size, for example 12 pt becomes 10.2 pt, for counts and the
// header.
QFont caption(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

// Takes the colour by value and returns the copy with its alpha replaced. alpha runs from 0 to 1.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

}  // namespace

// Drops are accepted so the list can be the target of its own drags. With mouse tracking off, move
// events arrive only while a button is held. rebuild lays out the fixed rows before any content is
// set.
SidebarList::SidebarList(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions))
{
    setAcceptDrops(true);
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    rebuild();
}

// Only exactly 1 takes the singular, so 0 gives "0 FLOWS".
QString SidebarList::headerText(qint64 flows)
{
    return flows == 1 ? QStringLiteral("1 FLOW") : QStringLiteral("%1 FLOWS").arg(flows);
}

// Each half picks singular or plural on its own, so 1 flow with 3 screens reads "1 flow · 3
// screens".
QString SidebarList::allFlowsTip(qint64 flows, qint64 screens)
{
    return (flows == 1 ? QStringLiteral("1 flow") : QStringLiteral("%1 flows").arg(flows)) + QStringLiteral(" · ") +
           (screens == 1 ? QStringLiteral("1 screen") : QStringLiteral("%1 screens").arg(screens));
}

// Copies the groups, because rebuild and paintRow read them later. collapsed_ is left as it is, so
// collapsed categories stay collapsed across reloads, including names that no longer appear.
void SidebarList::setContent(const std::vector<CategoryGroup>& categories, qint64 totalCount, qint64 totalScreens,
                             const std::optional<QString>& selectedCategory)
{
    categories_ = categories;
    totalCount_ = totalCount;
    totalScreens_ = totalScreens;
    selectedCategory_ = selectedCategory;
    rebuild();
}

void SidebarList::toggleCollapsed(const QString& name)
{
    // QSet::remove returns whether the name was present, so one call both tests and removes, and
    // only absent names get inserted.
    if (!collapsed_.remove(name))
        collapsed_.insert(name);
    rebuild();
}

// Replaces every row. Any Row pointer taken earlier from rowAt, categoryRow or flowRow dangles
// afterwards.
void SidebarList::rebuild()
{
    rows_.clear();
    int y = 0;
    // Each added row starts where the previous one ended. For example, the header spans 0–24, "All
    // flows" 24–56, the divider 56–69, and the first category starts at 69.
    const auto add = [&](Row row, int height) {
        row.top = y;
        row.height = height;
        y += height;
        rows_.push_back(std::move(row));
    };
    const auto plain = [](Row::Kind kind) {
        Row row;
        row.kind = kind;
        return row;
    };
    add(plain(Row::Kind::header), headerHeight);
    add(plain(Row::Kind::allFlows), allFlowsHeight);
    add(plain(Row::Kind::divider), dividerHeight);
    for (size_t i = 0; i < categories_.size(); ++i) {
        const CategoryGroup& group = categories_[i];
        Row heading = plain(Row::Kind::category);
        heading.category = group.name;
        heading.count = qint64(group.flows.size());
        // The last category gets no next, and neither does the last flow in each category.
        // SidebarReorder receives next as the neighbour a drop can go before.
        if (i + 1 < categories_.size())
            heading.next = categories_[i + 1].name;
        add(heading, categoryHeight);
        // A collapsed category keeps its heading and its flow count, but none of its flow rows are
        // added.
        if (collapsed_.contains(group.name))
            continue;
        for (size_t f = 0; f < group.flows.size(); ++f) {
            Row row = plain(Row::Kind::flow);
            row.category = group.name;
            row.flow = group.flows[f];
            if (f + 1 < group.flows.size())
                row.next = group.flows[f + 1].folderName;
            add(row, flowHeight);
        }
    }
    add(plain(Row::Kind::end), endHeight);
    // The height is fixed at the total, so a scroll area holding this list scrolls rather than
    // squeezes it.
    setFixedHeight(y);
    updateGeometry();
    update();
}

// The width is a nominal 200. The height matches the bottom of the end row, as set by
// setFixedHeight.
QSize SidebarList::sizeHint() const { return QSize(200, rows_.empty() ? 0 : rows_.back().top + rows_.back().height); }

const SidebarList::Row* SidebarList::rowAt(int y) const
{
    // This is a linear scan over half-open ranges, so a y on a boundary belongs to the lower row.
    // A negative y returns null.
    for (const Row& row : rows_) {
        if (y >= row.top && y < row.top + row.height)
            return &row;
    }
    // Everything below the last category counts as the end strip.
    if (!rows_.empty() && y >= rows_.back().top)
        return &rows_.back();
    return nullptr;
}

const SidebarList::Row* SidebarList::categoryRow(const QString& name) const
{
    // Only shown rows are found, so a flow of a collapsed category yields null from flowRow.
    for (const Row& row : rows_) {
        if (row.kind == Row::Kind::category && row.category == name)
            return &row;
    }
    return nullptr;
}

const SidebarList::Row* SidebarList::flowRow(const QString& folder) const
{
    for (const Row& row : rows_) {
        if (row.kind == Row::Kind::flow && row.flow.folderName == folder)
            return &row;
    }
    return nullptr;
}

// The last row after any rebuild is the end strip, and the constructor has already rebuilt once.
const SidebarList::Row* SidebarList::endRow() const { return rows_.empty() ? nullptr : &rows_.back(); }

bool SidebarList::beginDrag(const Row& row)
{
    // SidebarReorder may refuse to start a category drag, in which case nothing is stored and
    // startDrag aborts.
    if (row.kind == Row::Kind::category) {
        const std::optional<SidebarDrag> drag = SidebarReorder::startCategory(row.category);
        if (!drag)
            return false;
        drag_ = *drag;
        return true;
    }
    if (row.kind == Row::Kind::flow) {
        // A flow drag always starts and carries the category the flow is listed under.
        drag_ = SidebarReorder::startFlow(row.flow.folderName, row.category);
        return true;
    }
    // Header, "All flows", divider and end rows are not draggable.
    return false;
}

void SidebarList::endDrag()
{
    // Resets drag_ to a default-constructed value and removes any drop line.
    drag_ = {};
    setIndicator(std::nullopt);
}

void SidebarList::setIndicator(const std::optional<QString>& value)
{
    // dragMoveEvent calls this on every pointer move, so a repaint happens only when the indicator
    // actually changes.
    if (value == indicator_)
        return;
    indicator_ = value;
    update();
}

// y is relative to the row's top, which the reorder rules compare against the row's upper zone.
std::optional<QString> SidebarList::indicatorAt(const Row& row, double y) const
{
    switch (row.kind) {
    case Row::Kind::category:
        return SidebarReorder::categoryIndicator(drag_, row.category, row.next, y);
    case Row::Kind::flow:
        return SidebarReorder::flowIndicator(drag_, row.flow.folderName, row.next, y);
    case Row::Kind::end:
        return SidebarReorder::endIndicator(drag_);
    // Header, "All flows" and divider rows give no indicator, so dragMoveEvent refuses drops
    // there.
    default:
        return std::nullopt;
    }
}

SidebarReorder::Drop SidebarList::dropAt(const Row& row, double y) const
{
    switch (row.kind) {
    case Row::Kind::category:
        return SidebarReorder::dropOnCategory(drag_, row.category, row.next, y);
    case Row::Kind::flow:
        return SidebarReorder::dropOnFlow(drag_, row.flow.folderName, row.category, row.next, y);
    case Row::Kind::end:
        return SidebarReorder::dropOnEnd(drag_);
    default:
        // A default Drop, which dropEvent treats as no drop.
        return {};
    }
}

void SidebarList::mousePressEvent(QMouseEvent* event)
{
    // Only a left press is remembered, and the base handler still sees every press.
    if (event->button() == Qt::LeftButton)
        pressAt_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void SidebarList::mouseMoveEvent(QMouseEvent* event)
{
    // A drag needs a remembered left press with the left button still down.
    if (!pressAt_ || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - *pressAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    // The row comes from the press point, not the current one, so the drag carries the row the
    // user grabbed.
    const Row* row = rowAt(pressAt_->y());
    // Clearing the press lets each press start at most one drag, and keeps mouseReleaseEvent from
    // treating the release after a drag as a click.
    pressAt_.reset();
    if (row)
        startDrag(*row);
}

void SidebarList::startDrag(const Row& row)
{
    const Row copy = row;  // rows are rebuilt by a drop's reload
    if (!beginDrag(copy))
        return;
    auto* data = new QMimeData;
    // The text is the category name or the flow's folder name. Drops here rely on drag_, not on
    // this text.
    data->setText(copy.kind == Row::Kind::category ? copy.category : copy.flow.folderName);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // exec blocks, running its own event loop, until the drag ends. dropEvent on this same list
    // may run inside it.
    drag->exec(Qt::MoveAction);
    // The drag is over, dropped here, elsewhere or cancelled.
    endDrag();
}

void SidebarList::mouseReleaseEvent(QMouseEvent* event)
{
    // Nothing happens when the press was consumed by a drag or the release is not the left button.
    if (!pressAt_ || event->button() != Qt::LeftButton)
        return;
    pressAt_.reset();
    const Row* row = rowAt(event->position().toPoint().y());
    if (!row)
        return;
    switch (row->kind) {
    case Row::Kind::allFlows:
        if (actions_.onAllFlows)
            actions_.onAllFlows();
        break;
    case Row::Kind::category:
        // The chevron zone is everything left of 10 + 14 + 2 = 26 pixels. A click there toggles
        // collapse, and a click further right opens the category.
        if (event->position().x() < sideInset + chevronWidth + 2) {
            toggleCollapsed(row->category);
        } else if (actions_.onOpenCategory) {
            // The name is copied before the callback, because the callback may call setContent,
            // which rebuilds rows_ and leaves row dangling.
            const QString name = row->category;
            actions_.onOpenCategory(name);
        }
        break;
    case Row::Kind::flow:
        if (actions_.onOpenFlow) {
            // The flow is copied before the callback for the same reason as the category name.
            const FlowSummary flow = row->flow;
            actions_.onOpenFlow(flow);
        }
        break;
    default:
        break;
    }
}

void SidebarList::dragEnterEvent(QDragEnterEvent* event)
{
    // Only this list's own drags: a screen card's or another program's text finds no drag state.
    if (!drag_.active()) {
        event->ignore();
        return;
    }
    // Accepting here is what lets dragMoveEvent and dropEvent follow.
    event->acceptProposedAction();
}

void SidebarList::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint at = event->position().toPoint();
    const Row* row = rowAt(at.y());
    // The row's y offset decides between positions such as before, into or after. No row gives no
    // indicator.
    const std::optional<QString> value = row ? indicatorAt(*row, at.y() - row->top) : std::nullopt;
    setIndicator(value);
    if (!value) {
        // An empty rect makes Qt send the next move event instead of caching the answer for an
        // area.
        event->ignore(QRect());
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept(QRect());
}

void SidebarList::dragLeaveEvent(QDragLeaveEvent*) { setIndicator(std::nullopt); }

void SidebarList::dropEvent(QDropEvent* event)
{
    const QPoint at = event->position().toPoint();
    const Row* row = rowAt(at.y());
    // The drop is computed before endDrag, because endDrag clears drag_ and dropAt reads it.
    const SidebarReorder::Drop drop = row ? dropAt(*row, at.y() - row->top) : SidebarReorder::Drop{};
    endDrag();
    if (drop.kind == SidebarReorder::Drop::Kind::none) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // Category drops report name and before. Every other non-none drop is a flow move that also
    // reports the target category.
    if (drop.kind == SidebarReorder::Drop::Kind::category) {
        if (actions_.onReorderCategory)
            actions_.onReorderCategory(drop.name, drop.before);
    } else if (actions_.onReorderFlow) {
        actions_.onReorderFlow(drop.name, drop.before, drop.category);
    }
}

void SidebarList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the rows in sight: the list holds a row per flow, thousands of them, and text laid
    // out for each would hold up every repaint by tens of milliseconds.
    const QRect exposed = event->rect();
    // Rows are sorted by top because rebuild stacks them, so partition_point finds the first row
    // whose bottom reaches the exposed area.
    auto row = std::partition_point(rows_.begin(), rows_.end(),
                                     [&](const Row& r) { return r.top + r.height <= exposed.top(); });
    for (; row != rows_.end() && row->top <= exposed.bottom(); ++row)
        paintRow(painter, *row);
}

void SidebarList::paintRow(QPainter& painter, const Row& row) const
{
    // Colours are resolved on every row paint, so a colour scheme change shows on the next
    // repaint.
    const ColorScheme scheme = widgetColorScheme(*this);
    const QColor primary = Palette::textPrimary().resolved(scheme);
    const QColor secondary = Palette::textSecondary().resolved(scheme);
    const QColor accent = palette().color(QPalette::Highlight);
    // Texts in the accent or the secondary grey, deepened or lightened as far as they need to
    // read on what lies under them: the sidebar, or a row tinted with the accent.
    const QColor ground = Palette::sidebarBackground().resolved(scheme);
    // The accent at 15% opacity marks the current "All flows" row and a category hovered for a
    // drop into it.
    const QColor tint = withAlpha(accent, 0.15);
    const QColor tinted = Contrast::over(tint, ground);
    const auto inkOn = [](const QColor& ink, const QColor& under) { return Contrast::readableOn(ink, under); };
    const auto smallInkOn = [](const QColor& ink, const QColor& under) {
        return Contrast::readableOn(ink, under, Contrast::smallTextRatio);
    };
    const QRect box(0, row.top, width(), row.height);
    const QRect inner = box.adjusted(sideInset, 0, -sideInset, 0);
    const QFont small = caption(font());
    // Draws a 2-pixel accent bar inset 6 pixels from each side. This is the drop position line.
    const auto line = [&](int y) { painter.fillRect(QRect(6, y, width() - 12, 2), accent); };

    switch (row.kind) {
    case Row::Kind::header: {
        QFont bold = small;
        bold.setWeight(QFont::DemiBold);
        painter.setFont(bold);
        painter.setPen(smallInkOn(secondary, ground));
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, headerText(totalCount_));
        break;
    }
    case Row::Kind::allFlows: {
        // "All flows" counts as current exactly when no category is selected.
        const bool current = !selectedCategory_;
        if (current) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawRoundedRect(QRectF(box).adjusted(0, 0, 0, 0), cornerRadius, cornerRadius);
        }
        // The ink is chosen against the tinted ground when the row is highlighted, and against the
        // plain sidebar otherwise.
        const QColor under = current ? tinted : ground;
        const QColor ink = current ? inkOn(accent, under) : primary;
        symbolIcon(Symbol::grid, ink, 16).paint(&painter, QRect(inner.left(), box.center().y() - 8, 16, 16));
        QFont title = font();
        title.setWeight(QFont::Medium);
        painter.setFont(title);
        painter.setPen(ink);
        painter.drawText(inner.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("All flows"));
        painter.setFont(small);
        painter.setPen(smallInkOn(secondary, under));
        // Right-aligned "flows/screens" totals, for example "12/87".
        painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1/%2").arg(totalCount_).arg(totalScreens_));
        break;
    }
    case Row::Kind::divider:
        // A one-pixel separator across the full width at the row's vertical middle.
        painter.fillRect(QRect(0, box.center().y(), width(), 1), Palette::separator().resolved(scheme));
        break;
    case Row::Kind::category: {
        // The tint appears only while the drag points into this category, as shown by the into
        // marker.
        const bool dropInto = indicator_ == SidebarReorder::intoMarker(row.category);
        if (dropInto) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawRoundedRect(QRectF(box), cornerRadius, cornerRadius);
        }
        const QColor under = dropInto ? tinted : ground;
        // The chevron: pointing right when collapsed, down when open.
        const QPointF c(inner.left() + chevronWidth / 2.0, box.center().y() + 0.5);
        QPen pen(secondary, 1.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (collapsed_.contains(row.category))
            painter.drawPolyline(QPolygonF({c + QPointF(-1.5, -4), c + QPointF(2.5, 0), c + QPointF(-1.5, 4)}));
        else
            painter.drawPolyline(QPolygonF({c + QPointF(-4, -1.5), c + QPointF(0, 2.5), c + QPointF(4, -1.5)}));
        // The count is drawn first so its width can be reserved. nameBox is shortened by that
        // width plus 8, and the name is elided to what remains.
        const QString count = QString::number(row.count);
        painter.setFont(small);
        painter.setPen(smallInkOn(secondary, under));
        painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, count);
        QFont name = font();
        name.setWeight(QFont::DemiBold);
        painter.setFont(name);
        // Only the selected category's name takes the accent ink.
        painter.setPen(selectedCategory_ == row.category ? inkOn(accent, under) : primary);
        const QRect nameBox = inner.adjusted(chevronWidth + 4, 0, -QFontMetrics(small).horizontalAdvance(count) - 8, 0);
        painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(name).elidedText(row.category, Qt::ElideRight, nameBox.width()));
        // An indicator equal to the category name means a drop before this category, shown as a
        // line at its top.
        if (indicator_ == row.category)
            line(box.top());
        break;
    }
    case Row::Kind::flow: {
        const QString count = QString::number(row.flow.screenCount);
        painter.setFont(small);
        painter.setPen(smallInkOn(secondary, ground));
        painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, count);
        painter.setFont(font());
        painter.setPen(primary);
        // Flow names start at flowInset and stop short of the right-aligned screen count.
        const QRect nameBox =
            box.adjusted(flowInset, 0, -sideInset - QFontMetrics(small).horizontalAdvance(count) - 8, 0);
        painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(row.flow.name, Qt::ElideRight, nameBox.width()));
        // The bare folder name marks a drop before this flow. The after marker, checked below,
        // marks a drop after it.
        if (indicator_ == row.flow.folderName)
            line(box.top());
        if (indicator_ == SidebarReorder::afterMarker(row.flow.folderName))
            line(box.bottom() - 1);
        break;
    }
    case Row::Kind::end:
        // The end strip shows a line only for the end marker, which is a drop after everything
        // else.
        if (indicator_ == SidebarReorder::endMarker())
            line(box.top());
        break;
    }
}

bool SidebarList::event(QEvent* event)
{
    // Tooltips are handled here rather than in the base class so that only the "All flows" row
    // shows one.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Row* row = rowAt(help->pos().y());
        if (row && row->kind == Row::Kind::allFlows) {
            QToolTip::showText(help->globalPos(),
                               allFlowsTip(totalCount_, totalScreens_), this);
        } else {
            // Anywhere else, any shown tooltip is hidden and the event is ignored. Returning true
            // still keeps the base class from handling it.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

}  // namespace zembra
