/*
 * Turns the gallery model's filtered groups into one flat list model and shows it in a list view,
 * with a label in its place when nothing is left. GalleryContentRows::rebuild resets the model. It
 * copies each flow into flows_ and emits rows for a category heading, a flow, and (while a query
 * is set) each matching screen. Flow and screen rows find their flow through an index into flows_.
 * GalleryContentList rebuilds on every resultsChanged signal. It sends double clicks and context
 * menu requests through the row's flow to the caller's actions.
 */
#include "views/gallery/gallery_content_list.h"

#include "gallery/gallery_model.h"
#include "gallery/gallery_screen_filter.h"
#include "library/flow_library.h"
#include "storage/app_settings.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace zembra {
namespace {

// The singular word is used only when n is exactly 1. For example, (0, "screen", "screens") gives
// "0 screens" and (1, ...) gives "1 screen".
QString counted(qint64 n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// Headings, flows and screens drawn as plain text rows of three weights.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Heights follow the font's line height. With a 16 px line, a heading is 42 high, a two-line
    // flow row is 44 and a screen row is 24. The width of 200 is only a nominal hint.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int line = option.fontMetrics.height();
        switch (kindOf(index)) {
        case GalleryContentRows::Kind::category:
            return {200, line * 2 + 10};
        case GalleryContentRows::Kind::flow:
            return {200, line * 2 + 12};
        case GalleryContentRows::Kind::screen:
            break;
        }
        // Screen rows, and any kind value the switch does not name, get the one-line height.
        return {200, line + 8};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPalette& pal = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        // The save here and the restore at the end keep this row's font and pen from leaking into
        // the next row painted with the same painter.
        p->save();
        if (selected)
            p->fillRect(option.rect, pal.color(QPalette::Highlight));
        const QColor ink = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
        const QColor muted = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::PlaceholderText);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QString detail = index.data(GalleryContentRows::detailRole).toString();
        QFont font = option.font;
        // Every row is inset 16 px on both sides. Flow rows indent 12 px more and screen rows 36
        // px more, so screens sit under their flow.
        QRect r = option.rect.adjusted(16, 0, -16, 0);
        switch (kindOf(index)) {
        case GalleryContentRows::Kind::category: {
            font.setBold(true);
            // A font set in pixels reports a point size of -1. It is scaled through pixelSize
            // instead, in integer steps: 15 px becomes 18.
            if (font.pointSizeF() > 0)
                font.setPointSizeF(font.pointSizeF() * 1.2);
            else
                font.setPixelSize(font.pixelSize() * 6 / 5);
            p->setFont(font);
            p->setPen(ink);
            const QRect textRect = r.adjusted(0, 6, 0, 0);
            p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
            break;
        }
        case GalleryContentRows::Kind::flow: {
            r.adjust(12, 0, 0, 0);
            // The row is split in halves. The name is bottom-aligned in the upper half and the
            // screen count is top-aligned in the lower half, with a few pixels kept clear around
            // the middle.
            const int half = r.height() / 2;
            font.setWeight(QFont::DemiBold);
            p->setFont(font);
            p->setPen(ink);
            p->drawText(QRect(r.left(), r.top() + 4, r.width(), half - 2), Qt::AlignLeft | Qt::AlignBottom,
                        QFontMetrics(font).elidedText(text, Qt::ElideRight, r.width()));
            p->setFont(option.font);
            p->setPen(muted);
            p->drawText(QRect(r.left(), r.top() + half + 2, r.width(), half - 4), Qt::AlignLeft | Qt::AlignTop,
                        option.fontMetrics.elidedText(detail, Qt::ElideRight, r.width()));
            p->setPen(pal.color(QPalette::Mid));
            // A separator runs along the row's bottom edge, from the indented left to 16 px short
            // of the right edge.
            p->drawLine(r.left(), option.rect.bottom(), option.rect.right() - 16, option.rect.bottom());
            break;
        }
        case GalleryContentRows::Kind::screen: {
            r.adjust(36, 0, 0, 0);
            p->setFont(option.font);
            p->setPen(muted);
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, option.fontMetrics.elidedText(text, Qt::ElideRight, r.width()));
            break;
        }
        }
        p->restore();
    }

private:
    static GalleryContentRows::Kind kindOf(const QModelIndex& index)
    {
        // The kind travels as an int through kindRole. An index that returns no data converts to
        // 0, which reads as category.
        return static_cast<GalleryContentRows::Kind>(index.data(GalleryContentRows::kindRole).toInt());
    }
};

}  // namespace

GalleryContentRows::GalleryContentRows(GalleryModel& model, QObject* parent) : QAbstractListModel(parent), model_(model)
{
    rebuild();
}

int GalleryContentRows::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant GalleryContentRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.text;
    case detailRole:
        return row.detail;
    case kindRole:
        return static_cast<int>(row.kind);
    case folderRole:
        // Category rows carry flow -1, so they report an empty folder.
        return row.flow >= 0 ? flows_[static_cast<size_t>(row.flow)].folderName : QString();
    default:
        return {};
    }
}

const FlowSummary* GalleryContentRows::flow(int row) const
{
    // The row is not bounds-checked. Callers pass the row of an index the view handed them.
    const qsizetype at = rows_[static_cast<size_t>(row)].flow;
    return at >= 0 ? &flows_[static_cast<size_t>(at)] : nullptr;
}

void GalleryContentRows::rebuild()
{
    // The reset brackets the clearing, so views never read rows_ halfway through the rebuild.
    // endResetModel makes them read every row again.
    beginResetModel();
    rows_.clear();
    flows_.clear();
    const MediaFilter media = model_.settings().mediaFilter();
    const bool searching = !model_.query().isEmpty();
    for (const CategoryGroup& group : model_.filtered()) {
        rows_.push_back(Row{Kind::category, group.name, {}, -1});
        for (const FlowSummary& flow : group.flows) {
            // The index is taken before the push, so it names the copy about to be stored.
            const auto at = static_cast<qsizetype>(flows_.size());
            flows_.push_back(flow);
            std::vector<QString> matching;
            // Hits are gathered only while a query is set, and each file must pass the current
            // media filter. A flow with no passing hits still gets its row, reading "0 matches".
            if (searching) {
                if (const std::vector<QString>* hits = model_.searchHits().forFolder(flow.folderName)) {
                    for (const QString& file : *hits) {
                        if (GalleryScreenFilter::passesMedia(file, media))
                            matching.push_back(file);
                    }
                }
            }
            // For example, a flow of 5 screens with 2 passing hits shows "5 screens · 2 matches".
            QString detail = counted(flow.screenCount, "screen", "screens");
            if (searching)
                detail += QStringLiteral(" · ") + counted(static_cast<qint64>(matching.size()), "match", "matches");
            // Screen rows share their flow's index, so flow() returns the parent flow for them
            // too.
            rows_.push_back(Row{Kind::flow, flow.name, detail, at});
            for (const QString& file : matching)
                rows_.push_back(Row{Kind::screen, file, {}, at});
        }
    }
    endResetModel();
}

GalleryContentList::GalleryContentList(GalleryModel& model, GalleryActions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)), rows_(new GalleryContentRows(model, this)),
      view_(new QListView(this)), empty_(new QLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    view_->setModel(rows_);
    view_->setItemDelegate(new RowDelegate(view_));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With a custom policy, right clicks emit customContextMenuRequested with a position in
    // viewport coordinates, which showMenu maps back.
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(view_, 1);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    // The view and the label both take the full stretch. refresh shows only one of them at a time.
    column->addWidget(empty_, 1);

    connect(&model_, &GalleryModel::resultsChanged, this, &GalleryContentList::refresh);
    connect(view_, &QListView::customContextMenuRequested, this, &GalleryContentList::showMenu);
    connect(view_, &QListView::doubleClicked, this, &GalleryContentList::openScreen);
    // The rows were already built in their constructor. This call rebuilds them again and sets the
    // label's text and which widget is visible.
    refresh();
}

QString GalleryContentList::emptyText(bool libraryEmpty, const QString& query)
{
    // The order is an empty library first, then a query with no matches, then a filter hiding
    // everything. The query text is inserted as typed.
    if (libraryEmpty)
        return QStringLiteral("No flows yet. Capture a flow or import an application to begin.");
    if (!query.isEmpty())
        return QStringLiteral("No screens match “%1”.").arg(query);
    return QStringLiteral("No flows to show with this filter.");
}

void GalleryContentList::refresh()
{
    rows_->rebuild();
    const bool none = rows_->rowCount() == 0;
    // The library-empty check looks at all summaries, not the filtered groups, so an active filter
    // never reads as an empty library.
    empty_->setText(none ? emptyText(model_.library().summaries().empty(), model_.query()) : QString());
    empty_->setVisible(none);
    view_->setVisible(!none);
}

void GalleryContentList::openScreen(const QModelIndex& index)
{
    if (!actions_.onOpenScreen || !index.isValid())
        return;
    const FlowSummary* flow = rows_->flow(index.row());
    // Category rows have no flow and open nothing.
    if (!flow)
        return;
    const bool screen = rows_->kind(index.row()) == GalleryContentRows::Kind::screen;
    // A flow row opens with an empty file name. A screen row passes its display text, which is the
    // file name.
    actions_.onOpenScreen(*flow, screen ? index.data().toString() : QString());
}

void GalleryContentList::showMenu(const QPoint& at)
{
    const QModelIndex index = view_->indexAt(at);
    if (!index.isValid() || !actions_.onAddScreens)
        return;
    const FlowSummary* flow = rows_->flow(index.row());
    if (!flow)
        return;
    QMenu menu(this);
    // The flow is copied because the pointer aims into flows_, which a rebuild during the menu's
    // own event loop would clear.
    const FlowSummary chosen = *flow;
    menu.addAction(QStringLiteral("Add Screens…"), this, [this, chosen] { actions_.onAddScreens(chosen); });
    // exec blocks in a nested loop until the menu closes. The position arrives relative to the
    // viewport, so it is mapped from there.
    menu.exec(view_->viewport()->mapToGlobal(at));
}

}  // namespace zembra
