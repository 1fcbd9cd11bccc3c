/*
 * Sidebar listing the library's application names, with the selected one highlighted and a line of
 * flow and screen totals below. A click asks the model to select that application. Changes to the
 * library's application list and to the selected application in the settings both trigger a
 * refill. The model's category changes redraw the totals.
 */
#include "views/gallery/application_chooser.h"

#include "design/palette.h"
#include "gallery/gallery_model.h"
#include "views/common/widget_color_scheme.h"
#include "library/flow_library.h"
#include "storage/app_settings.h"

#include <QPainter>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace zembra {

ApplicationChooser::ApplicationChooser(GalleryModel& model, QWidget* parent)
    : QWidget(parent), model_(model), list_(new QListWidget(this)), totals_(new QLabel(this))
{
    // With both backgrounds off, the sidebar fill drawn by paintEvent shows through the list.
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 10, 8, 10);
    column->setSpacing(6);
    auto* heading = new QLabel(QStringLiteral("Applications"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    column->addWidget(list_, 1);
    totals_->setForegroundRole(QPalette::PlaceholderText);
    totals_->setWordWrap(true);
    column->addWidget(totals_);

    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        model_.selectApp(item->text());
    });
    connect(&model_.library(), &FlowLibrary::applicationsChanged, this, &ApplicationChooser::refill);
    connect(&model_.settings(), &AppSettings::selectedAppChanged, this, &ApplicationChooser::refill);
    connect(&model_, &GalleryModel::categoriesChanged, this, &ApplicationChooser::showTotals);
    refill();
    showTotals();
}

void ApplicationChooser::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The color is resolved for the light or dark scheme read from this widget's own palette, so
    // it follows theme changes.
    painter.fillRect(rect(), Palette::sidebarBackground().resolved(widgetColorScheme(*this)));
}

void ApplicationChooser::refill()
{
    // Blocks the list's signals so that rebuilding and reselecting the items emit nothing.
    const QSignalBlocker quiet(list_);
    const QStringList& apps = model_.library().applications();
    QStringList shown;
    for (int i = 0; i < list_->count(); ++i)
        shown << list_->item(i)->text();
    // Items are replaced only when the list changed: a click's own item must outlive its signal.
    if (shown != apps) {
        list_->clear();
        list_->addItems(apps);
    }
    // An empty optional equals no item's text, so with no selected application nothing is
    // highlighted.
    const std::optional<QString> selected = model_.settings().selectedApp();
    for (int i = 0; i < list_->count(); ++i)
        list_->item(i)->setSelected(selected == list_->item(i)->text());
}

void ApplicationChooser::showTotals()
{
    // The noun is singular only for exactly one, e.g. "1 flow, 0 screens".
    const qint64 flows = model_.totalCount();
    const qint64 screens = model_.totalScreens();
    totals_->setText(QStringLiteral("%1 %2, %3 %4")
                         .arg(flows)
                         .arg(flows == 1 ? QStringLiteral("flow") : QStringLiteral("flows"))
                         .arg(screens)
                         .arg(screens == 1 ? QStringLiteral("screen") : QStringLiteral("screens")));
}

}  // namespace zembra
