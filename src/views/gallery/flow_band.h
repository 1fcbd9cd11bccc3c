#pragma once

#include "gallery/flow_record_loader.h"
#include "gallery/search_hits.h"
#include "models/flow_summary.h"
#include "models/media_filter.h"

#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QHBoxLayout;

namespace zembra {

class ScreenCard;

// One flow of the library: a header with its name and screen count over a horizontally
// scrolling row of its screens. Before its record is read the row shows placeholders; a
// record that can't be read is said so, with the flow's folder. Bands are recycled by the
// list that shows them, so everything shown comes from `display`.
class FlowBand : public QWidget {
    Q_OBJECT
public:
    static constexpr int inset = 28;
    static constexpr int headerGap = 14;
    static constexpr int cardGap = 20;
    static constexpr int bottomInset = 4;
    static constexpr int maxPlaceholders = 24;
    static constexpr double phoneAspect = 6.0 / 13.0;

    struct Content {
        FlowSummary flow;
        const FlowRecordLoader::Entry* record = nullptr;
        const SearchHits* searchHits = nullptr;
        MediaFilter media = MediaFilter::all;
        double thumbHeight = 220;
        std::function<QString(const QString& folder, const QString& file)> imagePath;
    };

    explicit FlowBand(QWidget* parent = nullptr);

    void display(const Content& content);
    const QString& folderName() const { return folder_; }

    QLabel* nameLabel() const { return name_; }
    QLabel* countLabel() const { return count_; }
    QLabel* problemLabel() const { return problem_; }
    // The cards shown, in order (placeholders and hidden spares left out).
    std::vector<ScreenCard*> cards() const;
    int placeholderCount() const;

    // The band's own height (header, row and bottom inset) for a card image `thumbHeight` high.
    static int bandHeight(double thumbHeight, const QFontMetrics& metrics);
    // Width of a card's image: height × the record's proportions, or a phone's without them.
    static double thumbWidth(double thumbHeight, qint64 width, qint64 height);

private:
    void showCards(const Content& content, double width);
    void showPlaceholders(qint64 count, double height, double width);
    void clearRow();

    QString folder_;
    QLabel* name_;
    QLabel* count_;
    QLabel* problem_;
    QScrollArea* scroller_;
    QWidget* strip_;
    QHBoxLayout* row_;
    std::vector<ScreenCard*> cards_;
    std::vector<QWidget*> placeholders_;
    double cardHeight_ = 0;
    double cardWidth_ = 0;
};

}  // namespace zembra
