#pragma once

#include "gallery/flow_record_loader.h"
#include "gallery/search_hits.h"
#include "gallery/visible_screen.h"
#include "models/flow_summary.h"
#include "models/media_filter.h"
#include "views/gallery/screen_card.h"

#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMimeData;
class QLineEdit;
class QScrollArea;
class QHBoxLayout;
class QToolButton;

namespace zembra {

class DropGhost;
class EmptyDropTarget;
class GallerySelection;
struct ScreenRef;

// One flow of the library: a header with its editable name, screen count, date and action
// bar over a horizontally scrolling row of its screens. Before its record is read the row
// shows placeholders; a record that can't be read is said so, with the flow's folder. Bands
// are recycled by the list that shows them, so everything shown comes from `display`.
class FlowBand : public QWidget {
    Q_OBJECT
public:
    static constexpr int inset = 28;
    static constexpr int headerGap = 14;
    static constexpr int cardGap = 20;
    static constexpr int bottomInset = 4;
    static constexpr int maxPlaceholders = 24;
    static constexpr int barHeight = 32;
    static constexpr double phoneAspect = 6.0 / 13.0;

    // What the header's controls do; the list sets one set for all its bands. A missing
    // handler hides its control.
    struct Handlers {
        std::function<void(const FlowSummary&, const QString& name)> nameEdited;
        std::function<void(const FlowSummary&)> nameSubmitted;
        // The name field lost the focus.
        std::function<void(const FlowSummary&)> nameLeft;
        std::function<void(const FlowSummary&)> showAll;
        std::function<void(const FlowSummary&)> addScreens;
        std::function<void(const FlowSummary&)> reveal;
        std::function<void(const FlowSummary&)> remove;
        // Whether a dragged text is the library's own screen drag; absent: the row takes no drops.
        std::function<bool(const QString& text)> acceptsDrop;
        // The dragged screens dropped at a zone of the flow (a boundary in its full screen list).
        std::function<void(const FlowSummary&, int zone)> drop;
        ScreenCard::Handlers card;
    };

    struct Content {
        FlowSummary flow;
        const FlowRecordLoader::Entry* record = nullptr;
        const SearchHits* searchHits = nullptr;
        const GallerySelection* selection = nullptr;
        const QSet<ScreenID>* pendingDeletes = nullptr;  // shown veiled
        MediaFilter media = MediaFilter::all;
        double thumbHeight = 220;
        std::function<QString(const QString& folder, const QString& file)> imagePath;
        std::function<int(const ScreenRef&)> commentCount;
    };

    explicit FlowBand(QWidget* parent = nullptr);

    void setHandlers(const Handlers* handlers);
    // Whether its fields can take the focus; a band set aside by the list takes none.
    void setTakesFocus(bool on);
    void display(const Content& content);
    // Redraws the selection rings of the cards.
    void showSelection(const GallerySelection& selection);
    void showPendingDeletes(const QSet<ScreenID>& ids);
    // Places the Figma controls in the action bar, before its delete button.
    void setFigmaControls(QWidget* controls);
    QWidget* figmaControls() const { return figma_; }
    const QString& folderName() const { return flow_.folderName; }
    const FlowSummary& flow() const { return flow_; }

    QLineEdit* nameField() const { return name_; }
    QLabel* countLabel() const { return count_; }
    QLabel* dateLabel() const { return date_; }
    QLabel* problemLabel() const { return problem_; }
    QWidget* actionBar() const { return bar_; }
    QToolButton* showAllButton() const { return showAll_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* revealButton() const { return reveal_; }
    QToolButton* deleteButton() const { return delete_; }
    // The cards shown, in order (placeholders and hidden spares left out).
    std::vector<ScreenCard*> cards() const;
    int placeholderCount() const;
    // The zone a screen drag hovers over, while it does.
    const std::optional<int>& targetedZone() const { return targetedZone_; }
    // Shown where the dragged screens would land, and in a flow without screens.
    DropGhost* ghost() const { return ghost_; }
    EmptyDropTarget* emptyTarget() const { return emptyTarget_; }
    // The zone under a point of the band: the ghost keeps the zone it stands for, cards and
    // the gaps after them follow the card rule, the rest of the row is the end of the flow.
    int zoneAt(const QPoint& at) const;
    // Every card takes its picture again, as after its file was rewritten or renamed.
    void reloadPictures();

    // The band's own height (header, row and bottom inset) for a card image `thumbHeight` high.
    static int bandHeight(double thumbHeight, const QFontMetrics& metrics);
    // Width of a card's image: height × the record's proportions, or a phone's without them.
    static double thumbWidth(double thumbHeight, qint64 width, qint64 height);
    static QString screensText(qint64 count);
    static QString showAllText(qint64 count);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildBar();
    void updateIcons();
    void fitName();
    void showCards(const Content& content, double width);
    void showPlaceholders(qint64 count, double height, double width);
    void clearRow();
    void showEmptyTarget(bool shown, double height, double width);
    void placeGhost();
    void target(const std::optional<int>& zone);
    bool takesDrop(const QMimeData* data) const;

    const Handlers* handlers_ = nullptr;
    FlowSummary flow_;
    QLineEdit* name_;
    QLabel* count_;
    QLabel* date_;
    // The whole date; the label shows it elided where the header is short of room.
    QString dateText_;
    QWidget* bar_ = nullptr;
    QToolButton* showAll_ = nullptr;
    QWidget* showAllDivider_ = nullptr;
    QToolButton* add_ = nullptr;
    QToolButton* reveal_ = nullptr;
    QToolButton* delete_ = nullptr;
    std::vector<QWidget*> dividers_;
    QWidget* figma_ = nullptr;
    QLabel* problem_;
    QScrollArea* scroller_;
    QWidget* strip_;
    QHBoxLayout* row_;
    std::vector<ScreenCard*> cards_;
    std::vector<QWidget*> placeholders_;
    bool takesFocus_ = true;
    double cardHeight_ = 0;
    double cardWidth_ = 0;
    // The screens the row shows, and of those the ones a drag carries out of this band.
    std::vector<VisibleScreen> visible_;
    std::vector<int> offsets_;  // of each card, parallel to cards_
    QSet<QString> carried_;
    int carriedCount_ = 0;
    qint64 screenTotal_ = 0;
    bool dragging_ = false;
    std::optional<int> targetedZone_;
    DropGhost* ghost_ = nullptr;
    EmptyDropTarget* emptyTarget_ = nullptr;
};

}  // namespace zembra
