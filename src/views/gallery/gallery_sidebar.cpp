/*
 * Builds the library's left column: a scrolling stack holding the application chooser and a
 * SidebarList, over a footer with the thumbnail-size slider. User gestures go straight to the
 * model or its library, and the model's and settings' change signals refill the chooser and the
 * list, so the widgets only mirror model state. The slider and the settings' thumbnail height
 * mirror each other through a scaled integer value. A dropped flow moves through the AfterFlowWork
 * runner when one is set, and any problem is reported by tell() through the host's report or a
 * warning box.
 */
#include "views/gallery/gallery_sidebar.h"

#include "design/palette.h"
#include "gallery/after_flow_work.h"
#include "gallery/gallery_model.h"
#include "gallery/gallery_operations.h"
#include "library/flow_library.h"
#include "library/store_outcome.h"
#include "storage/app_settings.h"
#include "views/common/guarded_message.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"
#include "views/gallery/sidebar_list.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace zembra {

// Widgets are created and connected first; the three calls at the end then fill them once, because
// the signals only cover later changes.
GallerySidebar::GallerySidebar(GalleryModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    scroller_ = new QScrollArea(this);
    scroller_->setObjectName(QStringLiteral("sidebarScroller"));
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setWidgetResizable(true);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroller_);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(8, 8, 8, 8);
    stack->setSpacing(2);

    apps_ = new QComboBox(content);
    apps_->setObjectName(QStringLiteral("appChooser"));
    apps_->setFixedHeight(28);
    apps_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* chooserBox = new QHBoxLayout;
    chooserBox->setContentsMargins(4, 4, 4, 6);
    chooserBox->addWidget(apps_);
    stack->addLayout(chooserBox);
    // Only a choice of the user's selects: a refill or a programmatic change moves nothing.
    connect(apps_, &QComboBox::activated, this, [this](int index) {
        const QString title = apps_->itemText(index);
        if (!title.isEmpty())
            model_.selectApp(title);
    });

    SidebarList::Actions actions;
    // No category means every flow of the application is shown.
    actions.onAllFlows = [this] { model_.setSelectedCategory(std::nullopt); };
    actions.onOpenCategory = [this](const QString& name) { model_.openCategory(name); };
    actions.onOpenFlow = [this](const FlowSummary& flow) { model_.openFlow(flow.folderName); };
    actions.onReorderCategory = [this](const QString& name, const std::optional<QString>& before) {
        model_.library().moveCategory(name, before);
    };
    actions.onReorderFlow = [this](const QString& folder, const std::optional<QString>& before,
                                   const QString& category) { moveFlow(folder, before, category); };
    list_ = new SidebarList(std::move(actions), content);
    list_->setObjectName(QStringLiteral("sidebarList"));
    stack->addWidget(list_);
    stack->addStretch(1);
    scroller_->setWidget(content);
    // setWidget() has the content fill itself with the window's colour; the sidebar's own
    // colour, painted below it, is the one its rows are drawn on.
    content->setAutoFillBackground(false);
    column->addWidget(scroller_, 1);

    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("sidebarFooter"));
    auto* row = new QHBoxLayout(footer_);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    auto* small = new QLabel(footer_);
    small->setObjectName(QStringLiteral("smallPhoto"));
    slider_ = new QSlider(Qt::Horizontal, footer_);
    slider_->setObjectName(QStringLiteral("thumbSizeSlider"));
    // With sliderScale 10 the range is 1500 to 3000, i.e. heights 150.0 to 300.0 points.
    slider_->setRange(int(minThumbHeight * sliderScale), int(maxThumbHeight * sliderScale));
    // One arrow-key step is 10 slider units (one point); a page step is 100 units (ten points).
    slider_->setSingleStep(sliderScale);
    slider_->setPageStep(10 * sliderScale);
    auto* large = new QLabel(footer_);
    large->setObjectName(QStringLiteral("largePhoto"));
    row->addWidget(small);
    row->addWidget(slider_, 1);
    row->addWidget(large);
    column->addWidget(footer_);

    // Blocking the slider's signals keeps the settings-to-slider write from emitting valueChanged
    // back into setThumbnailHeight. Without the block, 212.34 would round to 2123 and be stored
    // again as 212.3.
    const auto showHeight = [this](double height) {
        const QSignalBlocker quiet(slider_);
        slider_->setValue(int(std::lround(height * sliderScale)));
    };
    showHeight(model_.settings().thumbnailHeight());
    connect(slider_, &QSlider::valueChanged, this,
            [this](int value) { model_.settings().setThumbnailHeight(double(value) / sliderScale); });
    connect(&model_.settings(), &AppSettings::thumbnailHeightChanged, this, showHeight);

    connect(&model_.library(), &FlowLibrary::applicationsChanged, this, &GallerySidebar::refillApps);
    connect(&model_.settings(), &AppSettings::selectedAppChanged, this, &GallerySidebar::refillApps);
    connect(&model_, &GalleryModel::categoriesChanged, this, &GallerySidebar::refillList);
    connect(&model_, &GalleryModel::flowUpdated, this, &GallerySidebar::refillList);
    connect(&model_, &GalleryModel::selectedCategoryChanged, this, &GallerySidebar::refillList);
    refillApps();
    refillList();
    restyle();
}

// Moves a dropped flow, but only once any work on it has finished. Because that work may rename
// the folder, the flow is followed by its id rather than by its folder name.
void GallerySidebar::moveFlow(const QString& folder, const std::optional<QString>& before, const QString& category)
{
    FlowLibrary& library = model_.library();
    // Maps a folder name to the id of the first summary with that folder, or nullopt when none has
    // it.
    const auto idAt = [&library](const QString& at) -> std::optional<QString> {
        for (const FlowSummary& flow : library.summaries()) {
            if (flow.folderName == at)
                return flow.id;
        }
        return std::nullopt;
    };
    // The id is looked up once, at drop time. The callback gets the folder name as it stands after
    // the work, and moves that folder only if it still holds the same id.
    const auto move = [this, &library, idAt, before, category, id = idAt(folder)](
                          const QString& now, const std::vector<std::optional<ScreenID>>&) {
        // Only the flow that was dropped, wherever its work left its folder.
        if (idAt(now) == id)
            tell(QStringLiteral("The flow couldn't be moved."), GalleryOperations::moveFlow(library, now, before, category));
    };
    // Without a runner the move runs right away, with the folder as dropped and an empty screen
    // list.
    if (afterWork_)
        afterWork_->run(folder, {}, move);
    else
        move(folder, {});
}

// A nullopt problem means the operation succeeded, and nothing is shown.
void GallerySidebar::tell(const QString& message, const std::optional<QString>& problem)
{
    if (!problem)
        return;
    // A change that stands is not told under a title that says it failed.
    const QString title = StoreOutcome::titleFor(message, *problem);
    if (report_)
        report_(title, *problem);
    else
        warn(window(), title + QStringLiteral("\n\n") + *problem);
}

// An empty list gives the single item "No application"; a non-empty list is returned as it is.
QStringList GallerySidebar::chooserItems(const QStringList& applications)
{
    return applications.isEmpty() ? QStringList{QStringLiteral("No application")} : applications;
}

// Signals stay blocked while the items and the current index change, so these writes never reach
// the activated handler. The items are rebuilt only when their texts differ, which keeps the
// current index when nothing changed. A selected app that is not among the items leaves the index
// wherever the refill put it.
void GallerySidebar::refillApps()
{
    const QSignalBlocker quiet(apps_);
    const QStringList items = chooserItems(model_.library().applications());
    QStringList shown;
    for (int i = 0; i < apps_->count(); ++i)
        shown << apps_->itemText(i);
    if (shown != items) {
        apps_->clear();
        apps_->addItems(items);
    }
    const std::optional<QString> selected = model_.settings().selectedApp();
    if (selected) {
        const int at = items.indexOf(*selected);
        if (at >= 0)
            apps_->setCurrentIndex(at);
    }
}

// Passes the model's whole current state each time, whichever signal triggered the refill.
void GallerySidebar::refillList()
{
    list_->setContent(model_.categories(), model_.totalCount(), model_.totalScreens(), model_.selectedCategory());
}

// Finds the footer labels by the object names set in the constructor, so renaming them breaks this
// lookup. The small end gets an 11-pixel photo glyph and the large end a 16-pixel one, both in the
// secondary text colour for the current scheme.
void GallerySidebar::restyle()
{
    const QColor muted = Palette::textSecondary().resolved(widgetColorScheme(*this));
    footer_->findChild<QLabel*>(QStringLiteral("smallPhoto"))->setPixmap(symbolIcon(Symbol::photo, muted, 11).pixmap(11, 11));
    footer_->findChild<QLabel*>(QStringLiteral("largePhoto"))->setPixmap(symbolIcon(Symbol::photo, muted, 16).pixmap(16, 16));
    update();
}

void GallerySidebar::changeEvent(QEvent* event)
{
    // A palette change can switch between light and dark, so the icon colours are resolved again.
    if (event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}

// The scroll area, its viewport and its content do not fill their backgrounds, so this fill is
// what shows behind the rows. A 1-pixel separator is drawn along the footer's top edge.
void GallerySidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ColorScheme scheme = widgetColorScheme(*this);
    painter.fillRect(rect(), Palette::sidebarBackground().resolved(scheme));
    painter.fillRect(QRect(0, footer_->y(), width(), 1), Palette::separator().resolved(scheme));
}

}  // namespace zembra
