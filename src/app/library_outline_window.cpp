#include "app/library_outline_window.h"

#include "models/app_error.h"
#include "library/library_grouping.h"
#include "storage/flow_store.h"

#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QStatusBar>
#include <QTreeWidget>

namespace zembra {

LibraryOutlineWindow::LibraryOutlineWindow(QString root, QWidget* parent)
    : QMainWindow(parent), root_(std::move(root)), tree_(new QTreeWidget(this)), status_(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Zembra"));
    tree_->setHeaderLabels({QStringLiteral("Flow"), QStringLiteral("Screens")});
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    setCentralWidget(tree_);
    statusBar()->addWidget(status_, 1);
    resize(720, 520);
    reload();
}

void LibraryOutlineWindow::reload()
{
    tree_->clear();
    LibraryIndex index;
    try {
        index = FlowStore(root_).loadIndexSnapshotForMutation().index;
    } catch (const AppError& e) {
        status_->setText(QStringLiteral("Couldn’t read the library index: %1").arg(e.text()));
        return;
    }

    // Applications in first-seen order, categories by the index's global order.
    QMap<QString, QTreeWidgetItem*> apps;
    QMap<QString, QTreeWidgetItem*> categories;
    for (const auto& flow : index.flows) {
        const QString app = flow.application.value_or(QString());
        const QString appLabel = app.isEmpty() ? LibraryGrouping::sansApplication() : app;
        QTreeWidgetItem*& appItem = apps[app];
        if (!appItem) {
            appItem = new QTreeWidgetItem(tree_, {appLabel});
            appItem->setExpanded(true);
        }
        const QString category = flow.categoryL1.value_or(QString());
        QTreeWidgetItem*& catItem = categories[app + QChar(0) + category];
        if (!catItem) {
            catItem = new QTreeWidgetItem(appItem, {category.isEmpty() ? LibraryGrouping::uncategorized() : category});
            catItem->setExpanded(true);
        }
        new QTreeWidgetItem(catItem, {flow.name, QString::number(flow.screenCount)});
    }
    status_->setText(QStringLiteral("%1 flows in %2").arg(index.flows.size()).arg(root_));
}

}  // namespace zembra
