#pragma once

#include "gallery/flow_record_loader.h"
#include "gallery/gallery_scroll_request.h"
#include "storage/file_identity.h"
#include "views/gallery/category_title.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/gallery_parts.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

class QDrag;
class QPropertyAnimation;

namespace zembra {

class BandFigmaControls;
class FlowBandFigmaStates;
class FlowNameDrafts;
class AfterFlowWork;
class PendingScreenDeletes;
class GalleryEmptyState;
class GalleryModel;

// The library's content: a heading per category and under it a band per flow, in one
// vertical scroll. Only the headings and bands near the visible part exist as widgets; they
// are taken from a small pool as the list scrolls, so a library of thousands of flows costs
// no more widgets than a screenful. The heading of the section under the top edge stays
// pinned there; headings are renamed in place. Records are read in the background for the
// bands on show, and the frames of the bands laid out are reported to the model.
class GalleryMain : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int bandGap = 32;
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
    CategoryTitle* pinnedHeading() const { return pinned_; }
    // The headings that exist now, shown or pooled.
    std::vector<CategoryTitle*> headings() const;
    // Covers the bands while the reveal curtain is up.
    QWidget* curtain() const { return curtain_; }
    GalleryEmptyState* emptyNote() const { return empty_; }
    FlowRecordLoader& records() { return *records_; }
    FlowNameDrafts& nameDrafts() { return *drafts_; }
    // Scrolls so the item with this scroll id ("category:" + name, or a folder) is at the top.
    bool scrollToId(const QString& id);
    // Puts the request's point of its target on the same point of the visible area, gliding
    // there when the request is animated. A band asked for at the top goes just under the
    // pinned heading.
    bool scrollTo(const GalleryScrollRequest& request);
    // Moves at once to where a glide to the request would start, so that the glide, when the
    // request comes, covers only the last screenful.
    bool approach(const GalleryScrollRequest& request);
    bool isGliding() const;
    // The heading or band under a point of the viewport.
    const Item* itemAt(int y) const;
    // The bands' Figma state; null when Figma is not offered.
    FlowBandFigmaStates* figmaStates() const { return figma_.get(); }
    // Opens the editor on a screen of a flow (empty: its first), as its card does. While the
    // flow's work is under way the open waits for it, then opens that screen under the name the
    // work left it; a later open takes the place of one still waiting.
    void openScreen(const FlowSummary& flow, const QString& filename);
    // Holds actions on flows with background work under way; the window's other parts share it.
    AfterFlowWork& afterWork() const { return *afterWork_; }

    // Runs a screen drag until it ends; QDrag::exec unless replaced.
    std::function<void(QDrag& drag)> dragRunner;

protected:
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // `all`: every band on show is shown afresh; otherwise only those whose flow or search
    // hits changed.
    void rebuild(bool all = true);
    // What a band was last shown with, of what the list hands it.
    struct Shown {
        FlowSummary flow;
        bool searching = false;
        std::vector<QString> hits;
        bool operator==(const Shown&) const = default;
    };
    Shown shownFor(const Item& item) const;
    void layoutItems();
    void placeLive();
    void showBand(FlowBand& band, const Item& item);
    QWidget* takeWidget(const Item& item);
    void release(const QString& key, QWidget* widget);
    void showMenu(const QPoint& at);
    void buildHandlers();
    void startDrag(ScreenCard& card);
    void dropScreens(const QString& folder, int zone);
    // A drop in the screens' own flow while its work is under way, applied once that is done.
    void holdReorder(const QString& folder, int zone);
    // What follows a drop: the flows' records read again, their pictures reloaded, a failure told.
    void dropped(const std::vector<QString>& folders, const std::optional<QString>& failed);
    void report(const QString& message, const std::optional<QString>& problem);
    void refreshRecord(const QString& folder);
    const FlowSummary* flowOf(const QString& folder) const;
    // The identity of the file a card of the screen shows, as the user sees it.
    std::optional<FileIdentity> seenIdentity(const ScreenID& id) const;
    void showCurtain();
    CategoryTitle::Rename renameCategory();
    // After the work under way in any of the category's flows, each of which it rewrites.
    void renameCategoryAfterWork(const QString& application, const QString& from, const QString& to);
    void tell(const QString& title, const QString& text);
    void openNow(const FlowSummary& flow, const QString& filename);
    void recordChanged(const QString& folder);
    void flowUpdated(const QString& folder);
    void resetRecords();
    int headingHeight() const;
    const Item* itemWithId(const QString& id) const;
    int scrollValueFor(const Item& item, QPointF anchor) const;
    int glideStart(int target) const;
    void prepareGlide();
    void stopGlide();
    static QString keyOf(const Item& item);

    GalleryModel& model_;
    GalleryActions actions_;
    std::unique_ptr<FlowRecordLoader> records_;
    std::vector<Item> items_;
    int total_ = 0;
    std::optional<quint64> listVersion_;  // the model's list that items_ was made from
    bool refreshAll_ = false;
    bool refreshChanged_ = false;
    QHash<QString, Shown> shown_;
    QHash<QString, QWidget*> live_;
    std::vector<FlowBand*> spareBands_;
    std::vector<CategoryTitle*> spareHeadings_;
    CategoryTitle* pinned_;
    GalleryEmptyState* empty_;
    QWidget* curtain_;
    QPropertyAnimation* glide_;
    // A glide waiting for the bands of its way to be built, one a turn, before it moves.
    struct PendingGlide {
        int from = 0;
        int to = 0;
        QElapsedTimer waited;
    };
    std::optional<PendingGlide> pendingGlide_;
    QTimer* prepare_;
    // Content rows whose bands stay built while a glide crosses them.
    std::optional<std::pair<int, int>> held_;
    FlowBand::Handlers handlers_;
    // Actions on flows with background work under way, held until it is done.
    AfterFlowWork* afterWork_ = nullptr;
    PendingScreenDeletes* pendingDeletes_ = nullptr;
    quint64 opens_ = 0;  // opens asked for; a waiting one runs only if it is still the last
    std::unique_ptr<FlowBandFigmaStates> figma_;
    // Last: names still waiting are stored while the rest of the list is still here.
    std::unique_ptr<FlowNameDrafts> drafts_;
};

}  // namespace zembra
