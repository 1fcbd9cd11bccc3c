#include "views/gallery/flow_band.h"

#include "figma/comment_thread_logic.h"
#include "gallery/gallery_screen_filter.h"
#include "views/gallery/screen_card.h"
#include "views/gallery/skeleton_thumbnail.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace zembra {
namespace {

QString screensText(qint64 n) { return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? "screen" : "screens"); }

}  // namespace

FlowBand::FlowBand(QWidget* parent)
    : QWidget(parent), name_(new QLabel(this)), count_(new QLabel(this)), problem_(new QLabel(this)),
      scroller_(new QScrollArea(this)), strip_(new QWidget), row_(new QHBoxLayout(strip_))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, bottomInset);
    column->setSpacing(headerGap);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(inset, 0, inset, 0);
    header->setSpacing(8);
    QFont title = name_->font();
    title.setWeight(QFont::DemiBold);
    if (title.pointSizeF() > 0)
        title.setPointSizeF(title.pointSizeF() * 1.15);
    name_->setFont(title);
    count_->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(name_);
    header->addWidget(count_);
    header->addStretch(1);
    column->addLayout(header);

    problem_->setContentsMargins(inset, 0, inset, 0);
    problem_->setWordWrap(true);
    problem_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    problem_->setTextFormat(Qt::PlainText);
    problem_->hide();
    column->addWidget(problem_);

    row_->setContentsMargins(inset, 0, inset, 0);
    row_->setSpacing(cardGap);
    row_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroller_->setWidget(strip_);
    scroller_->setWidgetResizable(false);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller_->setBackgroundRole(QPalette::Window);
    strip_->setBackgroundRole(QPalette::Window);
    column->addWidget(scroller_, 1);
}

double FlowBand::thumbWidth(double thumbHeight, qint64 width, qint64 height)
{
    if (width >= 1 && height >= 1)
        return thumbHeight * static_cast<double>(width) / static_cast<double>(height);
    return thumbHeight * phoneAspect;
}

int FlowBand::bandHeight(double thumbHeight, const QFontMetrics& metrics)
{
    QFont title;
    const int header = std::max(metrics.height(), QFontMetrics(title).height()) + 6;
    // Room for the row's scroll bar, so a long flow never covers its names.
    const int bar = 14;
    return header + headerGap + ScreenCard::cardHeight(thumbHeight, metrics) + bar + bottomInset;
}

std::vector<ScreenCard*> FlowBand::cards() const
{
    std::vector<ScreenCard*> out;
    for (ScreenCard* card : cards_) {
        if (!card->isHidden())
            out.push_back(card);
    }
    return out;
}

int FlowBand::placeholderCount() const { return static_cast<int>(placeholders_.size()); }

void FlowBand::display(const Content& c)
{
    const bool otherFlow = folder_ != c.flow.folderName;
    folder_ = c.flow.folderName;
    name_->setText(c.flow.name);
    count_->setText(screensText(std::max<qint64>(c.flow.screenCount, 0)));

    using State = FlowRecordLoader::State;
    const FlowRecordLoader::Entry* record = c.record;
    const bool unreadable = record && record->state == State::unreadable;
    problem_->setVisible(unreadable);
    scroller_->setVisible(!unreadable);
    if (unreadable) {
        problem_->setText(QStringLiteral("This flow's record can't be read\n%1").arg(c.flow.folderName));
        clearRow();
        return;
    }
    const FlowMeta* meta = record && record->meta ? &*record->meta : nullptr;
    const double width = meta ? thumbWidth(c.thumbHeight, meta->width, meta->height) : thumbWidth(c.thumbHeight, 0, 0);
    if (cardHeight_ != c.thumbHeight || cardWidth_ != width) {
        // Tiles have a fixed size, so a new size means new tiles.
        for (ScreenCard* card : cards_)
            delete card;
        cards_.clear();
        cardHeight_ = c.thumbHeight;
        cardWidth_ = width;
    }
    if (meta)
        showCards(c, width);
    else
        showPlaceholders(std::max<qint64>(c.flow.screenCount, 0), c.thumbHeight, width);
    strip_->adjustSize();
    if (otherFlow)
        scroller_->horizontalScrollBar()->setValue(0);
}

void FlowBand::clearRow()
{
    for (QWidget* p : placeholders_)
        delete p;
    placeholders_.clear();
    for (ScreenCard* card : cards_)
        card->hide();
}

void FlowBand::showPlaceholders(qint64 count, double height, double width)
{
    for (ScreenCard* card : cards_)
        card->hide();
    const auto wanted = static_cast<size_t>(std::min<qint64>(count, maxPlaceholders));
    while (placeholders_.size() > wanted) {
        delete placeholders_.back();
        placeholders_.pop_back();
    }
    while (placeholders_.size() < wanted) {
        auto* p = new SkeletonThumbnail(height, width / height, strip_);
        row_->addWidget(p);
        p->show();
        placeholders_.push_back(p);
    }
}

void FlowBand::showCards(const Content& c, double width)
{
    for (QWidget* p : placeholders_)
        delete p;
    placeholders_.clear();
    static const SearchHits noHits;
    const SearchHits& hits = c.searchHits ? *c.searchHits : noHits;
    const std::vector<VisibleScreen> shown =
        GalleryScreenFilter::visible(c.record->meta->screens, c.flow.folderName, hits, c.media);
    while (cards_.size() < shown.size()) {
        auto* card = new ScreenCard(c.thumbHeight, width, strip_);
        row_->addWidget(card);
        cards_.push_back(card);
    }
    for (size_t i = 0; i < cards_.size(); ++i) {
        if (i >= shown.size()) {
            cards_[i]->hide();
            continue;
        }
        const ScreenRef& screen = shown[i].screen;
        const ScreenID id{c.flow.folderName, screen.filename};
        const int comments = CommentThreadLogic::pinCount(screen.comments.value_or(std::vector<ScreenComment>{}),
                                                          screen.figmaThreads.value_or(std::vector<FigmaThread>{}));
        cards_[i]->display(id, c.imagePath ? c.imagePath(c.flow.folderName, screen.filename) : QString(),
                           screen.name.value_or(QString()), comments, hits.contains(id));
    }
}

}  // namespace zembra
