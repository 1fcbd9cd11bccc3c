#pragma once

#include "gallery/sidebar_reorder.h"
#include "library/category_group.h"

#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace zembra {

// The sidebar's rows under the application chooser: the flow count, "All flows", one row per
// category with its flows below it unless collapsed, and an end strip. Rows are painted, not
// widgets. Category and flow rows are dragged to reorder; what a drop means comes from
// SidebarReorder, and the list only reports it.
class SidebarList : public QWidget {
    Q_OBJECT
public:
    struct Row {
        enum class Kind { header, allFlows, divider, category, flow, end };
        Kind kind = Kind::header;
        QString category;             // category rows, and the category a flow row is listed under
        FlowSummary flow;             // flow rows
        qint64 count = 0;             // flows of a category
        std::optional<QString> next;  // the next category, or the next flow of the same category
        int top = 0;
        int height = 0;
    };

    struct Actions {
        std::function<void()> onAllFlows;
        std::function<void(const QString& name)> onOpenCategory;
        std::function<void(const FlowSummary& flow)> onOpenFlow;
        std::function<void(const QString& name, const std::optional<QString>& before)> onReorderCategory;
        std::function<void(const QString& folder, const std::optional<QString>& before, const QString& category)>
            onReorderFlow;
    };

    static constexpr int chevronWidth = 14;

    // "1 FLOW", "12 FLOWS": the header over the list.
    static QString headerText(qint64 flows);
    // "1 flow · 1 screen", "12 flows · 87 screens": the tooltip of the "All flows" row.
    static QString allFlowsTip(qint64 flows, qint64 screens);

    explicit SidebarList(Actions actions, QWidget* parent = nullptr);

    void setContent(const std::vector<CategoryGroup>& categories, qint64 totalCount, qint64 totalScreens,
                    const std::optional<QString>& selectedCategory);
    const std::vector<Row>& rows() const { return rows_; }
    // The row of a category, or of a flow (by folder); null when not shown.
    const Row* categoryRow(const QString& name) const;
    const Row* flowRow(const QString& folder) const;
    const Row* endRow() const;

    const QSet<QString>& collapsed() const { return collapsed_; }
    void toggleCollapsed(const QString& name);

    const SidebarDrag& drag() const { return drag_; }
    const std::optional<QString>& dropIndicator() const { return indicator_; }
    // What pressing and moving on a row starts (the drag itself runs in startDrag); false when
    // the row can't be dragged.
    bool beginDrag(const Row& row);
    // The drag ended, dropped here or elsewhere.
    void endDrag();

    QSize sizeHint() const override;
    bool event(QEvent* event) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuild();
    const Row* rowAt(int y) const;
    void setIndicator(const std::optional<QString>& value);
    std::optional<QString> indicatorAt(const Row& row, double y) const;
    SidebarReorder::Drop dropAt(const Row& row, double y) const;
    void paintRow(QPainter& painter, const Row& row) const;
    void startDrag(const Row& row);

    Actions actions_;
    std::vector<CategoryGroup> categories_;
    qint64 totalCount_ = 0;
    qint64 totalScreens_ = 0;
    std::optional<QString> selectedCategory_;
    QSet<QString> collapsed_;
    std::vector<Row> rows_;
    SidebarDrag drag_;
    std::optional<QString> indicator_;
    std::optional<QPoint> pressAt_;
};

}  // namespace zembra
