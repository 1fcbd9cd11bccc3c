/*
 * Shows the library as a tree of application, category and flow rows, with a status line giving
 * the flow count and the library root. The whole tree is rebuilt from the library once at
 * construction and again whenever its summaries or its media index change.
 */
#include "app/library_outline_window.h"

#include "library/flow_library.h"

#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTreeWidget>

namespace zembra {

LibraryOutlineWindow::LibraryOutlineWindow(FlowLibrary& library, QWidget* parent)
    : QMainWindow(parent), library_(library), tree_(new QTreeWidget(this)), status_(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Zembra"));
    tree_->setHeaderLabels({QStringLiteral("Flow"), QStringLiteral("Screens")});
    // The name column takes the spare width; the count column keeps its own size.
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    setCentralWidget(tree_);
    statusBar()->addWidget(status_, 1);
    resize(720, 520);

    connect(&library_, &FlowLibrary::summariesChanged, this, &LibraryOutlineWindow::rebuild);
    connect(&library_, &FlowLibrary::mediaIndexChanged, this, &LibraryOutlineWindow::rebuild);
    rebuild();
}

void LibraryOutlineWindow::rebuild()
{
    // Every row is dropped, so each rebuild opens every branch again.
    tree_->clear();
    const auto& media = library_.mediaIndex();
    for (const QString& app : library_.applications()) {
        auto* appItem = new QTreeWidgetItem(tree_, {app});
        appItem->setExpanded(true);
        for (const CategoryGroup& group : library_.categories(app)) {
            auto* catItem = new QTreeWidgetItem(appItem, {group.name});
            catItem->setExpanded(true);
            for (const FlowSummary& flow : group.flows) {
                QString count = QString::number(flow.screenCount);
                // Until the index has a flow's folder, the count is the summary's screen count;
                // after that it reads, for example, "4 stills, 1 clips".
                if (const auto it = media.find(flow.folderName); it != media.end())
                    count = QStringLiteral("%1 stills, %2 clips").arg(it->second.images).arg(it->second.videos);
                new QTreeWidgetItem(catItem, {flow.name, count});
            }
        }
    }
    status_->setText(QStringLiteral("%1 flows in %2").arg(library_.summaries().size()).arg(library_.store().root()));
}

}  // namespace zembra
