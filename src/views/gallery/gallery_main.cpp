#include "views/gallery/gallery_main.h"

#include "gallery/gallery_model.h"
#include "library/flow_library.h"
#include "storage/app_settings.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/screen_card.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

namespace zembra {
namespace {

const QString categoryPrefix = QStringLiteral("category:");

QString headingText(const QString& category)
{
    return category.isEmpty() ? QStringLiteral("Category") : category;
}

QFont headingFont(const QFont& base)
{
    QFont font = base;
    font.setBold(true);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 2);
    else
        font.setPixelSize(font.pixelSize() * 2);
    return font;
}

}  // namespace

GalleryMain::GalleryMain(GalleryModel& model, GalleryActions actions, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), actions_(std::move(actions)), pinned_(new QLabel(viewport())),
      empty_(new QLabel(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    pinned_->setFont(headingFont(font()));
    pinned_->setContentsMargins(FlowBand::inset, headingTop, FlowBand::inset, headingBottom);
    pinned_->setAutoFillBackground(true);
    pinned_->setBackgroundRole(QPalette::Window);
    pinned_->setObjectName(QStringLiteral("pinnedCategory"));
    pinned_->hide();
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setText(QStringLiteral("<p style='font-size:large'>No flows</p>"
                                   "<p>Capture a flow, or adjust your search.</p>"));
    empty_->hide();
    resetRecords();

    connect(&model_, &GalleryModel::resultsChanged, this, &GalleryMain::rebuild);
    connect(&model_.settings(), &AppSettings::thumbnailHeightChanged, this, &GalleryMain::rebuild);
    connect(&model_.settings(), &AppSettings::mediaFilterChanged, this, &GalleryMain::rebuild);
    connect(&model_, &GalleryModel::scrollTargetChanged, this, [this] {
        if (const std::optional<GalleryScrollRequest> request = model_.scrollTarget()) {
            scrollToId(request->id);
            model_.setScrollTarget(std::nullopt);
        }
    });
    viewport()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(viewport(), &QWidget::customContextMenuRequested, this, &GalleryMain::showMenu);
    connect(&model_.settings(), &AppSettings::rootFolderPathChanged, this, [this] {
        resetRecords();
        rebuild();
    });
    rebuild();
}

GalleryMain::~GalleryMain() = default;

void GalleryMain::resetRecords()
{
    records_ = std::make_unique<FlowRecordLoader>(model_.settings().rootFolderPath());
    connect(records_.get(), &FlowRecordLoader::recordChanged, this, &GalleryMain::recordChanged);
}

QString GalleryMain::keyOf(const Item& item)
{
    return item.heading ? categoryPrefix + item.category : item.flow.folderName;
}

int GalleryMain::headingHeight() const
{
    return headingTop + QFontMetrics(headingFont(font())).height() + headingBottom;
}

QStringList GalleryMain::texts() const
{
    QStringList out;
    for (const Item& item : items_)
        out << (item.heading ? item.category : item.flow.name);
    return out;
}

std::vector<FlowBand*> GalleryMain::bands() const
{
    const QList<FlowBand*> found = viewport()->findChildren<FlowBand*>(Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

FlowBand* GalleryMain::liveBand(const QString& folder) const
{
    return qobject_cast<FlowBand*>(live_.value(folder));
}

void GalleryMain::rebuild()
{
    items_.clear();
    const int heading = headingHeight();
    const int band = FlowBand::bandHeight(model_.settings().thumbnailHeight(), fontMetrics());
    int y = 0;
    for (const CategoryGroup& group : model_.filtered()) {
        items_.push_back(Item{true, group.name, {}, y, heading, 0});
        y += heading;
        const auto n = group.flows.size();
        for (size_t i = 0; i < n; ++i) {
            const int padTop = i == 0 ? 0 : bandGap;
            const int padBottom = i + 1 == n ? bandGap : 0;
            items_.push_back(Item{false, group.name, group.flows[i], y, padTop + band + padBottom, padTop});
            y += items_.back().height;
        }
    }
    total_ = items_.empty() ? 0 : y + endPadding;
    // Widgets still on show are shown afresh: hits, filter or size may have changed.
    refreshAll_ = true;
    const bool none = items_.empty();
    empty_->setVisible(none);
    viewport()->setVisible(!none);
    verticalScrollBar()->setVisible(!none);
    layoutItems();
}

void GalleryMain::layoutItems()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(40);
    bar->setRange(0, std::max(0, total_ - viewport()->height()));
    placeLive();
}

void GalleryMain::release(const QString& key, QWidget* widget)
{
    Q_UNUSED(key);
    widget->hide();
    if (auto* band = qobject_cast<FlowBand*>(widget))
        spareBands_.push_back(band);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        spareHeadings_.push_back(label);
}

QWidget* GalleryMain::takeWidget(const Item& item)
{
    if (item.heading) {
        QLabel* label = nullptr;
        if (!spareHeadings_.empty()) {
            label = spareHeadings_.back();
            spareHeadings_.pop_back();
        } else {
            label = new QLabel(viewport());
            label->setFont(headingFont(font()));
            label->setContentsMargins(FlowBand::inset, headingTop, FlowBand::inset, headingBottom);
            label->setTextFormat(Qt::PlainText);
        }
        return label;
    }
    FlowBand* band = nullptr;
    if (!spareBands_.empty()) {
        band = spareBands_.back();
        spareBands_.pop_back();
    } else {
        band = new FlowBand(viewport());
    }
    return band;
}

void GalleryMain::showBand(FlowBand& band, const Item& item)
{
    FlowBand::Content content;
    content.flow = item.flow;
    content.record = &records_->entry(item.flow.folderName);
    content.searchHits = model_.query().isEmpty() ? nullptr : &model_.searchHits();
    content.media = model_.settings().mediaFilter();
    content.thumbHeight = model_.settings().thumbnailHeight();
    FlowLibrary& library = model_.library();
    content.imagePath = [&library](const QString& folder, const QString& file) {
        return library.imageURL(folder, file);
    };
    band.display(content);
}

void GalleryMain::placeLive()
{
    if (items_.empty()) {
        pinned_->hide();
        return;
    }
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    // One band's worth above and below, so a short scroll shows no empty edge.
    const int bandHeight = FlowBand::bandHeight(model_.settings().thumbnailHeight(), fontMetrics());
    const int margin = bandHeight;
    const int from = top - margin;
    const int to = top + height + margin;
    auto first = std::upper_bound(items_.begin(), items_.end(), from,
                                  [](int y, const Item& item) { return y < item.top + item.height; });
    QHash<QString, QWidget*> keep;
    std::vector<FlowRecordLoader::Wish> wishes;
    FlowLibrary& library = model_.library();
    for (auto it = first; it != items_.end() && it->top < to; ++it) {
        const QString key = keyOf(*it);
        QWidget* widget = live_.take(key);
        const bool fresh = widget == nullptr;
        if (fresh)
            widget = takeWidget(*it);
        keep.insert(key, widget);
        const int width = viewport()->width();
        if (it->heading) {
            if (fresh || refreshAll_)
                static_cast<QLabel*>(widget)->setText(headingText(it->category));
            widget->setGeometry(0, it->top - top, width, it->height);
        } else {
            const QString& folder = it->flow.folderName;
            if (const std::optional<FlowMeta> cached = library.cachedMeta(folder))
                records_->seed(folder, it->flow.screenCount, *cached);
            wishes.push_back({folder, it->flow.screenCount});
            auto* band = static_cast<FlowBand*>(widget);
            if (fresh)
                showBand(*band, *it);
            else if (refreshAll_)
                showBand(*band, *it);
            band->setGeometry(0, it->top - top + it->padTop, width, bandHeight);
        }
        widget->show();
    }
    for (auto it = live_.cbegin(); it != live_.cend(); ++it)
        release(it.key(), it.value());
    live_ = std::move(keep);
    refreshAll_ = false;
    records_->want(wishes);

    // The heading of the section under the top edge, pushed up by the next section's heading.
    auto under = std::upper_bound(items_.begin(), items_.end(), top,
                                  [](int y, const Item& item) { return y < item.top + item.height; });
    if (under == items_.end() || (under->heading && under->top >= top)) {
        pinned_->hide();
        return;
    }
    int pinnedY = 0;
    const int headHeight = headingHeight();
    auto next = std::find_if(under + 1, items_.end(), [](const Item& item) { return item.heading; });
    if (next != items_.end())
        pinnedY = std::min(0, next->top - top - headHeight);
    pinned_->setText(headingText(under->category));
    pinned_->setGeometry(0, pinnedY, viewport()->width(), headHeight);
    pinned_->show();
    pinned_->raise();
}

void GalleryMain::recordChanged(const QString& folder)
{
    FlowBand* band = liveBand(folder);
    if (!band)
        return;
    for (const Item& item : items_) {
        if (!item.heading && item.flow.folderName == folder) {
            showBand(*band, item);
            return;
        }
    }
}

bool GalleryMain::scrollToId(const QString& id)
{
    for (const Item& item : items_) {
        if (keyOf(item) == id) {
            verticalScrollBar()->setValue(item.top);
            return true;
        }
    }
    return false;
}

const GalleryMain::Item* GalleryMain::itemAt(int y) const
{
    const int at = verticalScrollBar()->value() + y;
    auto it = std::upper_bound(items_.begin(), items_.end(), at,
                               [](int v, const Item& item) { return v < item.top + item.height; });
    return it == items_.end() ? nullptr : &*it;
}

void GalleryMain::showMenu(const QPoint& at)
{
    const Item* item = itemAt(at.y());
    if (!item || item->heading || !actions_.onAddScreens)
        return;
    QMenu menu(this);
    const FlowSummary chosen = item->flow;
    menu.addAction(QStringLiteral("Add Screens…"), this, [this, chosen] { actions_.onAddScreens(chosen); });
    menu.exec(viewport()->mapToGlobal(at));
}

void GalleryMain::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint at = viewport()->mapFrom(this, event->position().toPoint());
    const Item* item = itemAt(at.y());
    if (!actions_.onOpenScreen || !item || item->heading) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // A card opens its own screen; elsewhere on the band, the flow's first one.
    QString filename;
    for (QWidget* w = viewport()->childAt(at); w && w != viewport(); w = w->parentWidget()) {
        if (auto* card = qobject_cast<ScreenCard*>(w)) {
            filename = card->id().filename;
            break;
        }
    }
    actions_.onOpenScreen(item->flow, filename);
}

void GalleryMain::scrollContentsBy(int, int) { placeLive(); }

void GalleryMain::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    empty_->setGeometry(rect());
    layoutItems();
}

bool GalleryMain::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        rebuild();
    return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace zembra
