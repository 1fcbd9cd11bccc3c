#pragma once

#include "views/gallery/gallery_parts.h"

#include <QAbstractListModel>
#include <QWidget>
#include <vector>

class QLabel;
class QListView;

namespace zembra {

class GalleryModel;

// The rows of the plain content list: a heading per category, a row per flow that passes the
// search and the filter, and under it, while searching, a row per matching screen.
class GalleryContentRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { category, flow, screen };
    enum Role { kindRole = Qt::UserRole + 1, detailRole, folderRole };

    explicit GalleryContentRows(GalleryModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    Kind kind(int row) const { return rows_[static_cast<size_t>(row)].kind; }
    // The flow of a flow or screen row.
    const FlowSummary* flow(int row) const;
    void rebuild();

private:
    struct Row {
        Kind kind;
        QString text;
        QString detail;
        qsizetype flow = -1;  // into flows_
    };

    GalleryModel& model_;
    std::vector<Row> rows_;
    std::vector<FlowSummary> flows_;
};

// The library's content until the flow bands replace it: the rows above in a list, with a
// line of explanation when there is nothing to show.
class GalleryContentList : public QWidget {
    Q_OBJECT
public:
    GalleryContentList(GalleryModel& model, GalleryActions actions, QWidget* parent = nullptr);

    QListView* view() const { return view_; }
    GalleryContentRows* rows() const { return rows_; }
    QLabel* emptyNote() const { return empty_; }

    // What the list says when it has no rows: no flows at all, nothing matching, or "".
    static QString emptyText(bool libraryEmpty, const QString& query);

private:
    void refresh();
    void showMenu(const QPoint& at);
    void openScreen(const QModelIndex& index);

    GalleryModel& model_;
    GalleryActions actions_;
    GalleryContentRows* rows_;
    QListView* view_;
    QLabel* empty_;
};

}  // namespace zembra
