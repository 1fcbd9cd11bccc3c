#include "views/redaction/editor_filmstrip.h"

#include "editor/screen_editor.h"
#include "views/common/plain_text.h"
#include "views/gallery/phone_thumbnail.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace zembra {

namespace {

// The accent ring over the current screen's thumbnail, inside its edge.
class Ring : public QWidget {
public:
    explicit Ring(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
};

// One screen of the strip: its thumbnail, the accent ring when current, dimmed otherwise
// unless the pointer is over it.
class FilmstripItem : public QWidget {
public:
    FilmstripItem(ScreenEditor& editor, int index, QWidget* parent) : QWidget(parent), editor_(editor), index_(index)
    {
        auto* box = new QHBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        opacity_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(opacity_);
        setCursor(Qt::PointingHandCursor);
        ring_ = new Ring(this);
        rebuild();
    }

    PhoneThumbnail* thumbnail() const { return thumbnail_; }

    // A new tile starts again from the cache and loads the file's picture afresh.
    void rebuild()
    {
        delete thumbnail_;
        // A screen gone from the library shows no picture: its name may hold another one by now.
        thumbnail_ = new PhoneThumbnail(editor_.isGone(index_) ? QString() : editor_.imageURLs().at(index_),
                                        EditorFilmstrip::thumbnailHeight, std::nullopt, 0, this);
        thumbnail_->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout()->addWidget(thumbnail_);
        ring_->raise();
        refresh();
    }

    void refresh()
    {
        const bool current = editor_.index() == index_;
        opacity_->setOpacity(current || hovered_ ? 1.0 : 0.55);
        ring_->setVisible(current);
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QWidget::enterEvent(event);
        hovered_ = true;
        refresh();
    }
    void leaveEvent(QEvent* event) override
    {
        QWidget::leaveEvent(event);
        hovered_ = false;
        refresh();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            editor_.go(index_);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        ring_->setGeometry(rect());
    }

private:
    ScreenEditor& editor_;
    int index_;
    PhoneThumbnail* thumbnail_ = nullptr;
    Ring* ring_ = nullptr;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    bool hovered_ = false;
};
}  // namespace

EditorFilmstrip::EditorFilmstrip(ScreenEditor& editor, QWidget* parent) : QScrollArea(parent), editor_(editor)
{
    setObjectName(QStringLiteral("editorFilmstrip"));
    setFixedHeight(stripHeight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);

    row_ = new QWidget;
    row_->setAutoFillBackground(false);
    layout_ = new QHBoxLayout(row_);
    layout_->setContentsMargins(12, 6, 12, 6);
    layout_->setSpacing(8);
    layout_->addStretch(1);
    layout_->addStretch(1);
    addItems();
    setWidget(row_);

    scrolling_ = new QPropertyAnimation(horizontalScrollBar(), "value", this);
    scrolling_->setDuration(250);
    scrolling_->setEasingCurve(QEasingCurve::InOutQuad);

    connect(&editor_, &ScreenEditor::indexChanged, this, [this](int index) {
        for (QWidget* item : items_)
            static_cast<FilmstripItem*>(item)->refresh();
        userScrolled_ = false;
        scrollTo(index, true);
    });
    // Thumbnails take their pictures' widths as they load and the strip's width follows the
    // window: the current screen stays centred until the user scrolls the strip.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        const int index = editor_.index();
        if (userScrolled_ || index < 0 || index >= count())
            return;
        if (scrolling_->state() == QAbstractAnimation::Running) {
            row_->layout()->activate();
            scrolling_->setEndValue(centredPosition(index));
        } else {
            scrollTo(index, false);
        }
    });
    connect(&editor_, &ScreenEditor::screensAppended, this, [this] {
        addItems();
        refreshTips();
    });
    connect(&editor_, &ScreenEditor::screensFollowed, this, &EditorFilmstrip::followScreens);
    connect(&editor_, &ScreenEditor::thumbnailReloadRequested, this, &EditorFilmstrip::reload);
    connect(&editor_, &ScreenEditor::titleChanged, this, &EditorFilmstrip::refreshTips);
    refreshTips();
}

void EditorFilmstrip::addItems()
{
    // Between the two stretches, which keep a short row centred.
    for (int i = count(); i < editor_.imageURLs().size(); ++i) {
        auto* item = new FilmstripItem(editor_, i, row_);
        layout_->insertWidget(layout_->count() - 1, item, 0, Qt::AlignVCenter);
        items_.push_back(item);
    }
}

void EditorFilmstrip::followScreens()
{
    // Each item stands for a position: the items past the list go, positions that joined get
    // items, every item whose position now names another file is made again, and the others
    // look at their file again (a renumbered name may hold another screen's bytes by now).
    while (count() > editor_.imageURLs().size()) {
        delete items_.back();
        items_.pop_back();
    }
    addItems();
    for (int i = 0; i < count(); ++i) {
        auto* item = static_cast<FilmstripItem*>(items_[size_t(i)]);
        const QString shown = editor_.isGone(i) ? QString() : editor_.imageURLs().at(i);
        if (item->thumbnail()->imagePath() != shown) {
            item->rebuild();
        } else {
            item->thumbnail()->reload();
            item->refresh();
        }
    }
    refreshTips();
    userScrolled_ = false;
    scrollTo(editor_.index(), false);
}

PhoneThumbnail* EditorFilmstrip::thumbnail(int index) const
{
    return static_cast<FilmstripItem*>(items_.at(size_t(index)))->thumbnail();
}

void EditorFilmstrip::refreshTips()
{
    const auto names = editor_.displayNames();
    for (int i = 0; i < count(); ++i)
        items_[size_t(i)]->setToolTip(PlainText::toolTip(
            ScreenEditor::displayTitle(i < int(names.size()) ? names[size_t(i)] : std::nullopt, i)));
}

void EditorFilmstrip::reload(const QString& url)
{
    // The mark moving on leaves the screen it was on with its plain identity again: that
    // thumbnail is made afresh once more too.
    const QString before = std::exchange(marked_, url);
    for (int i = 0; i < count(); ++i) {
        const QString& file = editor_.imageURLs().at(i);
        if (file == url || (file == before && before != url))
            static_cast<FilmstripItem*>(items_[size_t(i)])->rebuild();
    }
}

int EditorFilmstrip::centredPosition(int index) const
{
    const QWidget* item = items_.at(size_t(index));
    const int centre = item->geometry().center().x();
    return std::clamp(centre - viewport()->width() / 2, 0, horizontalScrollBar()->maximum());
}

void EditorFilmstrip::scrollTo(int index, bool animated)
{
    if (index < 0 || index >= count())
        return;
    row_->layout()->activate();
    const int target = centredPosition(index);
    scrolling_->stop();
    if (!animated) {
        horizontalScrollBar()->setValue(target);
        return;
    }
    scrolling_->setStartValue(horizontalScrollBar()->value());
    scrolling_->setEndValue(target);
    scrolling_->start();
}

void EditorFilmstrip::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    scrollTo(editor_.index(), false);
}

void EditorFilmstrip::wheelEvent(QWheelEvent* event)
{
    // The strip only scrolls sideways; a plain wheel does that too. The scroll goes on to
    // the editor as well, which zooms or pans wherever the pointer is.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const int step = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                      : (angle.x() != 0 ? angle.x() : angle.y()) / 2;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step);
    userScrolled_ = true;
    event->ignore();
}

}  // namespace zembra
