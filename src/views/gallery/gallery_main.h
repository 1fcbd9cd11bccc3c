#pragma once

#include "gallery/flow_record_loader.h"
#include "views/gallery/gallery_parts.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <memory>
#include <vector>

class QLabel;

namespace zembra {

class FlowBand;
class GalleryModel;

// The library's content: a heading per category and under it a band per flow, in one
// vertical scroll. Only the headings and bands near the visible part exist as widgets; they
// are taken from a small pool as the list scrolls, so a library of thousands of flows costs
// no more widgets than a screenful. The heading of the section under the top edge stays
// pinned there. Records are read in the background for the bands on show.
class GalleryMain : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int bandGap = 32;
    static constexpr int headingTop = 8;
    static constexpr int headingBottom = 16;
    static constexpr int endPadding = 24;

    struct Item {
        bool heading = false;
        QString category;  // the section's name
        FlowSummary flow;  // bands only
        int top = 0;
        int height = 0;
        int padTop = 0;  // inside `height`, above the band
    };

    GalleryMain(GalleryModel& model, GalleryActions actions, QWidget* parent = nullptr);
    ~GalleryMain() override;

    const std::vector<Item>& items() const { return items_; }
    // Headings and flow names in display order.
    QStringList texts() const;
    // The bands that exist now, shown or pooled.
    std::vector<FlowBand*> bands() const;
    FlowBand* liveBand(const QString& folder) const;
    QLabel* pinnedHeading() const { return pinned_; }
    QLabel* emptyNote() const { return empty_; }
    FlowRecordLoader& records() { return *records_; }
    // Scrolls so the item with this scroll id ("category:" + name, or a folder) is at the top.
    bool scrollToId(const QString& id);
    // The heading or band under a point of the viewport.
    const Item* itemAt(int y) const;

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void rebuild();
    void layoutItems();
    void placeLive();
    void showBand(FlowBand& band, const Item& item);
    QWidget* takeWidget(const Item& item);
    void release(const QString& key, QWidget* widget);
    void showMenu(const QPoint& at);
    void recordChanged(const QString& folder);
    void resetRecords();
    int headingHeight() const;
    static QString keyOf(const Item& item);

    GalleryModel& model_;
    GalleryActions actions_;
    std::unique_ptr<FlowRecordLoader> records_;
    std::vector<Item> items_;
    int total_ = 0;
    bool refreshAll_ = false;
    QHash<QString, QWidget*> live_;
    std::vector<FlowBand*> spareBands_;
    std::vector<QLabel*> spareHeadings_;
    QLabel* pinned_;
    QLabel* empty_;
};

}  // namespace zembra
