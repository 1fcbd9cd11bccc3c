/*
 * Shows one flow as a band: a header with the editable name, screen count, date and an action bar,
 * an error line for an unreadable record, and a horizontally scrolling row of screen cards.
 * display takes a Content snapshot and rebuilds the row from it, reusing cards and placeholders
 * and hiding spares, and shows skeleton tiles while no record metadata is loaded. Every user
 * action goes through the Handlers table from setHandlers, with the current flow_ as its argument.
 * During a drag, ScreenDrop turns the pointer into a zone, a ghost opens there, and the drop hands
 * flow and zone to the drop handler.
 */
#include "views/gallery/flow_band.h"

#include "views/common/plain_field.h"
#include "views/common/slim_scroll_bar.h"
#include "design/contrast.h"
#include "design/palette.h"
#include "figma/comment_thread_logic.h"
#include "gallery/gallery_screen_filter.h"
#include "gallery/gallery_selection.h"
#include "gallery/screen_drop.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"
#include "views/gallery/drop_ghost.h"
#include "views/gallery/empty_drop_target.h"
#include "views/gallery/phone_thumbnail.h"
#include "views/gallery/skeleton_thumbnail.h"
#include "views/gallery/surface_capsule.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zembra {
namespace {

// Prefix that sets the count and date apart; also measured, with an ellipsis, as the shortest the
// date may shrink to.
const QString middleDot = QStringLiteral("\u00B7 ");

// The capsule behind the action bar's buttons, drawn once per size and scheme: every band
// on show repaints it at each step of a scroll.
class ActionBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme scheme = widgetColorScheme(*this);
        const qreal ratio = devicePixelRatioF();
        // Redrawn only when the size, colour scheme or pixel ratio changed; otherwise the cached
        // image is just copied.
        if (capsule_.isNull() || capsule_.deviceIndependentSize() != QSizeF(size()) || scheme_ != scheme ||
            capsule_.devicePixelRatio() != ratio) {
            capsule_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
            capsule_.setDevicePixelRatio(ratio);
            capsule_.fill(Qt::transparent);
            scheme_ = scheme;
            QPainter p(&capsule_);
            // Inset 1 on each side and 2 at the bottom, inside the bar's barHeight + 2.
            paintSurfaceCapsule(p, QRectF(rect()).adjusted(1, 1, -1, -2), scheme);
        }
        QPainter(this).drawImage(QPointF(0, 0), capsule_);
    }

private:
    QImage capsule_;
    ColorScheme scheme_ = ColorScheme::light;
};

class Divider : public QWidget {
public:
    // A 1 × 16 separator line between buttons in the bar.
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Palette::separator().resolved(widgetColorScheme(*this)));
    }
};

QToolButton* clusterButton(QWidget* parent, const QString& help)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // 38 wide and the full bar height; no focus, so a click leaves the keyboard focus where it
    // was.
    button->setFixedSize(38, FlowBand::barHeight);
    button->setIconSize(QSize(14, 14));
    button->setToolTip(help);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

FlowBand::FlowBand(QWidget* parent)
    : QWidget(parent), name_(new PlainField(this)), count_(new QLabel(this)), date_(new QLabel(this)),
      problem_(new QLabel(this)), scroller_(new QScrollArea(this)), strip_(new QWidget), row_(new QHBoxLayout(strip_))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, bottomInset);
    column->setSpacing(headerGap);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(inset, 0, inset, 0);
    header->setSpacing(8);
    QFont title = name_->font();
    title.setBold(true);
    if (title.pointSizeF() > 0)
        title.setPointSizeF(title.pointSizeF() * 1.35);
    name_->setFont(title);
    name_->setPlaceholderText(QStringLiteral("Flow name"));
    name_->setObjectName(QStringLiteral("flowName"));
    connect(name_, &QLineEdit::textChanged, this, &FlowBand::fitName);
    // Each handler is looked up when the signal fires, so a null table or a missing entry just
    // does nothing.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (handlers_ && handlers_->nameEdited)
            handlers_->nameEdited(flow_, text);
    });
    connect(name_, &QLineEdit::returnPressed, this, [this] {
        if (handlers_ && handlers_->nameSubmitted)
            handlers_->nameSubmitted(flow_);
    });
    connect(name_, &QLineEdit::editingFinished, this, [this] {
        if (handlers_ && handlers_->nameLeft)
            handlers_->nameLeft(flow_);
    });
    // Count and date use the placeholder colour so they read as secondary to the name.
    count_->setForegroundRole(QPalette::PlaceholderText);
    date_->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(name_);
    header->addWidget(count_);
    header->addWidget(date_);
    header->addStretch(1);
    buildBar();
    header->addWidget(bar_);
    column->addLayout(header);

    // Same side insets as the header and row, so the message lines up with them.
    problem_->setContentsMargins(inset, 0, inset, 0);
    problem_->setWordWrap(true);
    problem_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    problem_->setTextFormat(Qt::PlainText);
    problem_->hide();
    column->addWidget(problem_);

    row_->setContentsMargins(inset, 0, inset, 0);
    // Cards sit cardGap apart, packed to the left and top.
    row_->setSpacing(cardGap);
    row_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroller_->setHorizontalScrollBar(new SlimScrollBar(Qt::Horizontal));
    scroller_->setWidget(strip_);
    // The list under the band paints the window colour already.
    scroller_->viewport()->setAutoFillBackground(false);
    strip_->setAutoFillBackground(false);
    // Not resizable: the strip keeps the row's own size, which placeGhost refreshes with
    // adjustSize after each change.
    scroller_->setWidgetResizable(false);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller_->setBackgroundRole(QPalette::Window);
    strip_->setBackgroundRole(QPalette::Window);
    column->addWidget(scroller_, 1);
    setAcceptDrops(true);
}

void FlowBand::buildBar()
{
    bar_ = new ActionBar(this);
    bar_->setObjectName(QStringLiteral("flowActions"));
    bar_->setFixedHeight(barHeight + 2);
    auto* items = new QHBoxLayout(bar_);
    items->setContentsMargins(5, 0, 5, 1);
    items->setSpacing(0);

    // The chip carries its own margins so a hidden chip leaves no gap before the cluster.
    auto* showAllSlot = new QWidget(bar_);
    auto* slotItems = new QHBoxLayout(showAllSlot);
    slotItems->setContentsMargins(6, 0, 6, 0);
    showAll_ = new QToolButton(showAllSlot);
    showAll_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    showAll_->setToolTip(QStringLiteral("Clear the search and filters, and show every screen of this flow"));
    showAll_->setFixedHeight(26);
    showAll_->setIconSize(QSize(12, 12));
    showAll_->setFocusPolicy(Qt::NoFocus);
    QFont chip = showAll_->font();
    chip.setWeight(QFont::Medium);
    if (chip.pointSizeF() > 0)
        chip.setPointSizeF(chip.pointSizeF() * 0.9);
    showAll_->setFont(chip);
    slotItems->addWidget(showAll_);
    items->addWidget(showAllSlot);
    showAllDivider_ = new Divider(bar_);
    items->addWidget(showAllDivider_);

    add_ = clusterButton(bar_, QStringLiteral("Add screens to this flow"));
    reveal_ = clusterButton(bar_, QStringLiteral("Show in file manager"));
    delete_ = clusterButton(bar_, QStringLiteral("Delete this flow…"));
    add_->setObjectName(QStringLiteral("addScreens"));
    reveal_->setObjectName(QStringLiteral("revealFlow"));
    delete_->setObjectName(QStringLiteral("deleteFlow"));
    items->addWidget(add_);
    dividers_.push_back(new Divider(bar_));
    items->addWidget(dividers_.back());
    items->addWidget(reveal_);
    dividers_.push_back(new Divider(bar_));
    items->addWidget(dividers_.back());
    items->addWidget(delete_);

    // Binds a button to a Handlers member; the member is read at each click, so a table set later
    // takes effect.
    const auto wire = [this](QToolButton* button, std::function<void(const FlowSummary&)> Handlers::*member) {
        connect(button, &QToolButton::clicked, this, [this, member] {
            if (handlers_ && handlers_->*member)
                (handlers_->*member)(flow_);
        });
    };
    wire(showAll_, &Handlers::showAll);
    wire(add_, &Handlers::addScreens);
    wire(reveal_, &Handlers::reveal);
    wire(delete_, &Handlers::remove);
    updateIcons();
}

void FlowBand::setHandlers(const Handlers* handlers)
{
    handlers_ = handlers;
    // Each cluster button shows only when its handler exists.
    const bool add = handlers && handlers->addScreens;
    const bool reveal = handlers && handlers->reveal;
    const bool remove = handlers && handlers->remove;
    add_->setVisible(add);
    reveal_->setVisible(reveal);
    delete_->setVisible(remove);
    // A divider shows only between two visible buttons: the first after add when anything follows
    // it, the second only between reveal and delete.
    dividers_[0]->setVisible(add && (reveal || remove));
    dividers_[1]->setVisible(reveal && remove);
    // Editable only when something receives the edits.
    name_->setReadOnly(!handlers || !handlers->nameEdited);
    for (ScreenCard* card : cards_)
        card->setHandlers(handlers ? &handlers->card : nullptr);
}

void FlowBand::setTakesFocus(bool on)
{
    takesFocus_ = on;
    const Qt::FocusPolicy policy = on ? Qt::StrongFocus : Qt::NoFocus;
    name_->setFocusPolicy(policy);
    scroller_->setFocusPolicy(policy);
    for (ScreenCard* card : cards_)
        card->nameField()->setFocusPolicy(policy);
}

void FlowBand::updateIcons()
{
    const ColorScheme scheme = widgetColorScheme(*this);
    const QColor muted = Palette::textSecondary().resolved(scheme);
    add_->setIcon(symbolIcon(Symbol::plusSquare, muted, 14));
    reveal_->setIcon(symbolIcon(Symbol::reveal, muted, 14));
    delete_->setIcon(symbolIcon(Symbol::trash, muted, 14));
    const QColor accent = palette().color(QPalette::Highlight);
    // The accent over its own tint on the action bar, as deep (or as light) as the chip's small
    // text needs.
    QColor tint = accent;
    tint.setAlphaF(0.16f);
    const QColor ink = Contrast::readableOn(accent, Contrast::over(tint, Palette::surface().resolved(scheme)),
                                            Contrast::smallTextRatio);
    showAll_->setIcon(symbolIcon(Symbol::filter, ink, 12));
    // Radius 13 is half the chip's fixed 26 height, so its ends are round; the background is the
    // same 16% tint the ink was checked against.
    showAll_->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: rgba(%2, %3, %4, 0.16);"
                                           " border: none; border-radius: 13px; padding: 0 10px; }")
                                .arg(ink.name())
                                .arg(accent.red())
                                .arg(accent.green())
                                .arg(accent.blue()));
}

void FlowBand::changeEvent(QEvent* event)
{
    // A palette change may switch light and dark, so the icons and chip colours are rebuilt.
    if (event->type() == QEvent::PaletteChange)
        updateIcons();
    QWidget::changeEvent(event);
}

void FlowBand::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitName();
}

void FlowBand::fitName()
{
    const QString shown = name_->text().isEmpty() ? name_->placeholderText() : name_->text();
    // The width the name wants: its text, or the placeholder when empty, plus 12.
    const int wanted = name_->fontMetrics().horizontalAdvance(shown) + 12;
    // On a narrow window the date gives way first (elided), then a long name scrolls inside its
    // field; the count and the buttons keep their width.
    const int gaps = 4 * 8 + 2 * inset;
    const int barWidth = bar_ ? bar_->sizeHint().width() : 0;
    // What the name and date share once the count, the bar and the gaps are taken.
    const int room = width() - count_->sizeHint().width() - barWidth - gaps;
    const QFontMetrics dates = date_->fontMetrics();
    const int dateWanted = dates.horizontalAdvance(dateText_) + 4;
    // The least the date shrinks to: a dot and an ellipsis, or the whole date when that is
    // shorter.
    const int dateLeast = std::min(dateWanted, dates.horizontalAdvance(middleDot + QStringLiteral("\u2026")) + 4);
    const int least = std::min(wanted, name_->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMM")));
    // The name takes what it wants if the shortest date still fits, but never less than six "M"s
    // (or its whole text if shorter): room 300, wanted 200 and date least 40 give 200, leaving 100
    // for the date.
    const int nameWidth = std::max(least, std::min(wanted, room - dateLeast));
    name_->setFixedWidth(nameWidth);
    const int dateRoom = room - nameWidth;
    const QString date =
        dateRoom >= dateWanted ? dateText_ : dates.elidedText(dateText_, Qt::ElideRight, std::max(0, dateRoom - 4));
    if (date_->text() != date)
        date_->setText(date);
}

QString FlowBand::screensText(qint64 n)
{
    // Singular only for exactly one.
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? QStringLiteral("screen") : QStringLiteral("screens"));
}

QString FlowBand::showAllText(qint64 n) { return QStringLiteral("Show all %1").arg(n); }

double FlowBand::thumbWidth(double thumbHeight, qint64 width, qint64 height)
{
    // The record's pixel proportions when both are positive, else the phone aspect: height 200
    // with 1170 × 2532 gives about 92.4.
    if (width >= 1 && height >= 1)
        return thumbHeight * static_cast<double>(width) / static_cast<double>(height);
    return thumbHeight * phoneAspect;
}

// Scaled from a default font as the constructor scales the name, so the height is known before any
// band exists.
int FlowBand::bandHeight(double thumbHeight, const QFontMetrics& metrics)
{
    QFont title;
    title.setBold(true);
    if (title.pointSizeF() > 0)
        title.setPointSizeF(title.pointSizeF() * 1.35);
    // As tall as the tallest of the caption line, the title plus 6, and the action bar.
    const int header = std::max({metrics.height(), QFontMetrics(title).height() + 6, barHeight + 2});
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

int FlowBand::placeholderCount() const
{
    return static_cast<int>(std::count_if(placeholders_.begin(), placeholders_.end(),
                                          [](const QWidget* p) { return !p->isHidden(); }));
}

void FlowBand::display(const Content& c)
{
    // Checked before flow_ changes: a band reused for another flow resets its typed name, drag
    // zone and scroll position.
    const bool otherFlow = flow_.folderName != c.flow.folderName;
    flow_ = c.flow;
    // A name being typed stays as typed while the library reloads under it.
    if ((otherFlow || !name_->hasFocus()) && name_->text() != c.flow.name) {
        name_->setText(c.flow.name);
        name_->setCursorPosition(0);
    }
    // A negative count shows as 0.
    const qint64 screens = std::max<qint64>(c.flow.screenCount, 0);
    count_->setText(middleDot + screensText(screens));
    const QDateTime when = c.flow.date.toDateTime().toLocalTime();
    const QLocale locale;
    dateText_ = middleDot + locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                locale.toString(when.time(), QLocale::ShortFormat);
    fitName();

    // A drag carries its screens out of the band it started in; every band it hovers opens
    // the ghost.
    if (otherFlow)
        targetedZone_.reset();
    // The carried set lists screens hidden from this row; it fills only when the grabbed screen is
    // in this flow, so other bands keep every card and just count.
    carried_.clear();
    carriedCount_ = 0;
    dragging_ = c.selection && c.selection->dragged();
    if (dragging_) {
        const ScreenID& grabbed = *c.selection->dragged();
        // At least 1, even with an empty dragged list.
        carriedCount_ = std::max<int>(1, int(c.selection->draggedIDs().size()));
        if (grabbed.folder == c.flow.folderName) {
            for (const ScreenID& id : c.selection->draggedIDs())
                carried_.insert(id.filename);
            // The grabbed screen is carried even when it is not in the dragged list.
            carried_.insert(grabbed.filename);
        }
    } else {
        // Without a drag no zone stays targeted.
        targetedZone_.reset();
    }

    using State = FlowRecordLoader::State;
    const FlowRecordLoader::Entry* record = c.record;
    // An unreadable record swaps the row for the error line; a record not yet read has no meta and
    // gets placeholders below.
    const bool unreadable = record && record->state == State::unreadable;
    problem_->setVisible(unreadable);
    scroller_->setVisible(!unreadable);
    const FlowMeta* meta = !unreadable && record && record->meta ? &*record->meta : nullptr;

    static const SearchHits noHits;
    const SearchHits& hits = c.searchHits ? *c.searchHits : noHits;
    bool filtered = false;
    // The chip shows only when the search or filters hide some of this flow's screens and a
    // showAll handler exists.
    if (meta && !meta->screens.empty()) {
        const auto shown = GalleryScreenFilter::visible(meta->screens, c.flow.folderName, hits, c.media);
        filtered = shown.size() < meta->screens.size();
    }
    const bool chip = filtered && handlers_ && handlers_->showAll;
    showAll_->setText(showAllText(screens));
    showAll_->setVisible(chip);
    // Its slot hides with it, so the slot's margins leave no gap.
    showAll_->parentWidget()->setVisible(chip);
    // The divider shows only when some cluster button follows it.
    showAllDivider_->setVisible(chip && (add_->isVisibleTo(bar_) || reveal_->isVisibleTo(bar_) ||
                                         delete_->isVisibleTo(bar_)));

    if (unreadable) {
        problem_->setText(QStringLiteral("This flow's record can't be read\n%1").arg(c.flow.folderName));
        clearRow();
        visible_.clear();
        screenTotal_ = 0;
        // With visible_ empty, placeGhost hides the ghost and resizes the strip.
        placeGhost();
        return;
    }
    const double width = meta ? thumbWidth(c.thumbHeight, meta->width, meta->height) : thumbWidth(c.thumbHeight, 0, 0);
    // A new tile height or width means the old tiles are thrown away.
    if (cardHeight_ != c.thumbHeight || cardWidth_ != width) {
        // Tiles have a fixed size, so a new size means new tiles.
        for (ScreenCard* card : cards_)
            delete card;
        cards_.clear();
        for (QWidget* p : placeholders_)
            delete p;
        placeholders_.clear();
        offsets_.clear();
        delete ghost_;
        ghost_ = nullptr;
        delete emptyTarget_;
        emptyTarget_ = nullptr;
        cardHeight_ = c.thumbHeight;
        cardWidth_ = width;
    }
    // Emptiness comes from the record's list when there is one, else from the summary's count.
    const bool empty = meta ? meta->screens.empty() : screens <= 0;
    // 0 without meta; zoneAt passes it to ScreenDrop.
    screenTotal_ = meta ? qint64(meta->screens.size()) : 0;
    if (meta) {
        showCards(c, width);
    } else {
        visible_.clear();
        showPlaceholders(screens, c.thumbHeight, width);
    }
    // Shown after the cards so it follows them in the row; hidden whenever the flow has screens.
    showEmptyTarget(empty, c.thumbHeight, width);
    placeGhost();
    // Only for a new flow, so a reload keeps the user's scroll position.
    if (otherFlow)
        scroller_->horizontalScrollBar()->setValue(0);
}

void FlowBand::showSelection(const GallerySelection& selection)
{
    for (ScreenCard* card : cards_) {
        if (!card->isHidden())
            card->setSelected(selection.ids().contains(card->id()));
    }
}

void FlowBand::showPendingDeletes(const QSet<ScreenID>& ids)
{
    // Hidden cards are always cleared, so a reused card shows no stale mark.
    for (ScreenCard* card : cards_)
        card->setDeletePending(!card->isHidden() && ids.contains(card->id()));
}

void FlowBand::setFigmaControls(QWidget* controls)
{
    // Inserted just before the second divider, so the controls sit after reveal and before
    // delete's divider.
    auto* items = static_cast<QHBoxLayout*>(bar_->layout());
    items->insertWidget(items->indexOf(dividers_[1]), controls);
    figma_ = controls;
}

void FlowBand::clearRow()
{
    // Hides the empty target; the sizes are not used on that path.
    showEmptyTarget(false, cardHeight_, cardWidth_);
    for (QWidget* p : placeholders_)
        p->hide();
    for (ScreenCard* card : cards_)
        card->hide();
}

void FlowBand::showPlaceholders(qint64 count, double height, double width)
{
    for (ScreenCard* card : cards_)
        card->hide();
    // Kept hidden when not needed: recycled bands pass through this state often.
    const auto wanted = static_cast<size_t>(std::min<qint64>(count, maxPlaceholders));
    // The list only grows, up to maxPlaceholders; spares stay hidden.
    while (placeholders_.size() < wanted) {
        // The skeleton takes height and the width-to-height ratio.
        auto* p = new SkeletonThumbnail(height, width / height, strip_);
        row_->addWidget(p);
        placeholders_.push_back(p);
    }
    for (size_t i = 0; i < placeholders_.size(); ++i)
        placeholders_[i]->setVisible(i < wanted);
}

void FlowBand::showCards(const Content& c, double width)
{
    for (QWidget* p : placeholders_)
        p->hide();
    static const SearchHits noHits;
    const SearchHits& hits = c.searchHits ? *c.searchHits : noHits;
    // The screens this band shows, in order, each with its offset into the flow's full list.
    visible_ = GalleryScreenFilter::visible(c.record->meta->screens, c.flow.folderName, hits, c.media);
    const std::vector<VisibleScreen>& shown = visible_;
    while (cards_.size() < shown.size()) {
        auto* card = new ScreenCard(c.thumbHeight, width, strip_);
        card->setHandlers(handlers_ ? &handlers_->card : nullptr);
        if (!takesFocus_)
            card->nameField()->setFocusPolicy(Qt::NoFocus);
        row_->addWidget(card);
        cards_.push_back(card);
    }
    // One offset per card, spares included; zoneAt reads only those of cards on show.
    offsets_.assign(cards_.size(), 0);
    // Cards coming back (after a search is cleared) are shown together under the hidden row:
    // each shown on its own into a row on show makes Qt ask the X server where the pointer
    // is. Not while the row holds the focus, the mouse or a drag, which hiding it would move,
    // nor while a button is held, which may be on one of its cards.
    const auto holds = [this](const QWidget* widget) { return widget && strip_->isAncestorOf(widget); };
    // Hidden cards among those about to be shown.
    const auto returning = std::count_if(cards_.begin(), cards_.begin() + std::ssize(shown),
                                         [](const ScreenCard* card) { return card->isHidden(); });
    const bool together = returning > 1 && strip_->isVisible() && !dragging_ &&
                          QApplication::mouseButtons() == Qt::NoButton && !holds(QApplication::focusWidget()) &&
                          !holds(QWidget::mouseGrabber());
    if (together)
        strip_->hide();
    for (size_t i = 0; i < cards_.size(); ++i) {
        if (i >= shown.size()) {
            cards_[i]->hide();
            continue;
        }
        offsets_[i] = shown[i].offset;
        const ScreenRef& screen = shown[i].screen;
        const ScreenID id{c.flow.folderName, screen.filename};
        int comments = 0;
        // A supplied counter wins; otherwise pins are counted from the screen's own comments and
        // Figma threads, treating absent ones as empty.
        if (c.commentCount)
            comments = c.commentCount(screen);
        else
            comments = CommentThreadLogic::pinCount(screen.comments.value_or(std::vector<ScreenComment>{}),
                                                    screen.figmaThreads.value_or(std::vector<FigmaThread>{}));
        const bool selected = c.selection && c.selection->ids().contains(id);
        cards_[i]->display(id, c.imagePath ? c.imagePath(c.flow.folderName, screen.filename) : QString(),
                           screen.name.value_or(QString()), comments, hits.contains(id), selected);
        cards_[i]->setDeletePending(c.pendingDeletes && c.pendingDeletes->contains(id));
        // Screens carried out of this band are hidden, and the ghost takes their place when the
        // drag targets this row.
        if (carried_.contains(screen.filename))
            cards_[i]->hide();
    }
    if (together)
        strip_->show();
}

void FlowBand::reloadPictures()
{
    for (ScreenCard* card : cards_)
        card->tile()->reload();
}

void FlowBand::showEmptyTarget(bool shown, double height, double width)
{
    if (!shown) {
        if (emptyTarget_)
            emptyTarget_->hide();
        return;
    }
    if (!emptyTarget_) {
        // Two larger than a tile each way, like the ghost, to take in the border.
        emptyTarget_ = new EmptyDropTarget(height + 2, width + 2, strip_);
        row_->addWidget(emptyTarget_, 0, Qt::AlignTop);
    }
    // Targeted when the drag points at zone 0, the only zone of an empty row.
    emptyTarget_->setTargeted(targetedZone_ == 0);
    emptyTarget_->show();
}

void FlowBand::placeGhost()
{
    // Opens only for a targeted zone in a row with screens shown, and never while the empty target
    // is on show.
    const bool open = targetedZone_ && !visible_.empty() && !(emptyTarget_ && emptyTarget_->isVisible());
    if (emptyTarget_)
        emptyTarget_->setTargeted(targetedZone_ == 0);
    if (!open) {
        if (ghost_)
            ghost_->hide();
        // The layout and the strip's size are refreshed either way, so the row gives up the
        // ghost's room.
        row_->activate();
        strip_->adjustSize();
        return;
    }
    if (!ghost_)
        ghost_ = new DropGhost(cardHeight_ + 2, cardWidth_ + 2, strip_);  // a tile's size, border included
    ghost_->setCount(carriedCount_);
    // Taken out first, so it is never in the row twice and isn't counted by the scan.
    row_->removeWidget(ghost_);
    // Before the card of the n-th screen left in the row, or after the last.
    const int n = GalleryScreenFilter::insertionIndex(*targetedZone_, visible_, carried_);
    int seen = 0;
    int at = -1;
    // Counts only visible cards; placeholders, hidden cards and the empty target are skipped.
    for (int i = 0; i < row_->count() && at < 0; ++i) {
        auto* card = qobject_cast<ScreenCard*>(row_->itemAt(i)->widget());
        if (!card || card->isHidden())
            continue;
        if (seen == n)
            at = i;
        ++seen;
    }
    if (at < 0) {
        // After the last card shown; spare cards further on take no room.
        at = 0;
        for (int i = 0; i < row_->count(); ++i) {
            auto* card = qobject_cast<ScreenCard*>(row_->itemAt(i)->widget());
            if (card && !card->isHidden())
                at = i + 1;
        }
    }
    row_->insertWidget(at, ghost_, 0, Qt::AlignTop);
    ghost_->show();
    row_->activate();
    strip_->adjustSize();
}

int FlowBand::zoneAt(const QPoint& at) const
{
    // Strip coordinates, which move with the scroll.
    const QPoint p = strip_->mapFrom(this, at);
    if (ghost_ && ghost_->isVisible() && targetedZone_) {
        const QRect g = ghost_->geometry();
        // Over the ghost, a card gap either side included, the zone stays the same, so opening the
        // ghost and pushing the cards aside doesn't change the target.
        if (p.x() >= g.left() - cardGap && p.x() < g.right() + 1 + cardGap)
            return *targetedZone_;
    }
    std::vector<ScreenDrop::RowCard> row;
    for (size_t i = 0; i < cards_.size(); ++i) {
        const ScreenCard* card = cards_[i];
        if (card->isHidden())
            continue;
        // Each visible card with its offset into the flow and its place on the strip.
        row.push_back({offsets_[i], double(card->x()), double(card->width())});
    }
    // ScreenDrop turns the x into a zone, given the flow's full screen count rather than only the
    // shown ones.
    return ScreenDrop::zoneInRow(row, p.x(), int(screenTotal_), cardGap);
}

bool FlowBand::takesDrop(const QMimeData* data) const
{
    // Both drop handlers must exist, the drag must carry text the handler accepts, and the record
    // must be readable.
    return handlers_ && handlers_->acceptsDrop && handlers_->drop && data && data->hasText() &&
           problem_->isHidden() && handlers_->acceptsDrop(data->text());
}

void FlowBand::target(const std::optional<int>& zone)
{
    // Moves within the same zone change nothing.
    if (zone == targetedZone_)
        return;
    targetedZone_ = zone;
    placeGhost();
}

void FlowBand::dragEnterEvent(QDragEnterEvent* event)
{
    if (!takesDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Handled as a first move, so the ghost opens at once.
    dragMoveEvent(event);
}

void FlowBand::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Only the row takes the drop, not the header over it.
    if (!takesDrop(event->mimeData()) || !scroller_->geometry().contains(at)) {
        // Over the header, or with data the band won't take, the ghost closes and the drop is
        // refused here.
        target(std::nullopt);
        event->ignore();
        return;
    }
    target(zoneAt(at));
    event->acceptProposedAction();
}

void FlowBand::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Leaving the band closes the ghost.
    target(std::nullopt);
    QWidget::dragLeaveEvent(event);
}

void FlowBand::dropEvent(QDropEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (!takesDrop(event->mimeData()) || !scroller_->geometry().contains(at)) {
        target(std::nullopt);
        event->ignore();
        return;
    }
    // Read before target clears the zone, since zoneAt looks at the ghost's place.
    const int zone = zoneAt(at);
    target(std::nullopt);
    event->acceptProposedAction();
    // Copied because the handler may call display and replace flow_.
    const FlowSummary flow = flow_;
    // Last: the drop changes the library, which may show another flow in this band.
    handlers_->drop(flow, zone);
}

}  // namespace zembra
