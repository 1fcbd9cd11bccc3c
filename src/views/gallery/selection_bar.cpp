/*
 * A floating pill that stays centred at the bottom of its parent while screens are selected,
 * offering move, duplicate, delete and deselect for them. Selection changes drive refresh(), which
 * updates the count and visibility, and parent resizes drive place(). Moves and duplicates run as
 * background work watched by a QFutureWatcher. track() and setBusy() share busy_, cancelWork_ and
 * the progress row, so only one job runs at a time. A move is done one source flow at a time by
 * moveGroups() calling itself from each watcher's finish. Every failure is reported through
 * tell(), either to the report hook or to a warning box.
 */
#include "views/gallery/selection_bar.h"

#include "library/store_outcome.h"

#include "design/palette.h"
#include "gallery/gallery_batch.h"
#include "gallery/gallery_model.h"
#include "gallery/gallery_move_target.h"
#include "library/flow_library.h"
#include "views/common/guarded_message.h"
#include "models/app_error.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"
#include "views/common/plain_text.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QProgressBar>
#include <QTimer>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <limits>

namespace zembra {

SelectionBar::SelectionBar(GalleryModel& model, ThumbnailCache& cache, Hooks hooks, QWidget* parent)
    : QWidget(parent), model_(model), cache_(cache), hooks_(std::move(hooks))
{
    setObjectName(QStringLiteral("selectionBar"));
    // Lets the rounded corners drawn in paintEvent show what lies behind the bar.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(14);

    count_ = new QLabel(this);
    QFont medium = count_->font();
    medium.setWeight(QFont::Medium);
    count_->setFont(medium);
    row->addWidget(count_);

    move_ = new QToolButton(this);
    move_->setText(QStringLiteral("Move to"));
    move_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    move_->setPopupMode(QToolButton::InstantPopup);
    move_->setAutoRaise(true);
    menu_ = new QMenu(move_);
    move_->setMenu(menu_);
    // The menu is rebuilt on each opening, so it lists the flows as they are at that moment.
    connect(menu_, &QMenu::aboutToShow, this, &SelectionBar::fillMoveMenu);
    row->addWidget(move_);

    duplicate_ = new QPushButton(QStringLiteral("Duplicate"), this);
    const QKeySequence duplicateKey(Qt::CTRL | Qt::Key_D);
    duplicate_->setShortcut(duplicateKey);
    duplicate_->setToolTip(QStringLiteral("Duplicate (%1)").arg(duplicateKey.toString(QKeySequence::NativeText)));
    connect(duplicate_, &QPushButton::clicked, this, &SelectionBar::duplicateSelection);
    row->addWidget(duplicate_);

    delete_ = new QPushButton(QStringLiteral("Delete"), this);
    connect(delete_, &QPushButton::clicked, this, &SelectionBar::askToDelete);
    row->addWidget(delete_);

    progress_ = new QProgressBar(this);
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(160);
    progress_->hide();
    row->addWidget(progress_);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->hide();
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // cancelWork_ is set only while tracked work runs, so Cancel does nothing otherwise.
        if (cancelWork_)
            cancelWork_();
    });
    row->addWidget(cancel_);

    deselect_ = new QToolButton(this);
    deselect_->setAutoRaise(true);
    deselect_->setToolTip(QStringLiteral("Deselect"));
    // Emptying the selection triggers refresh(), which hides the bar.
    connect(deselect_, &QToolButton::clicked, this, [this] { model_.selection().setIds({}); });
    row->addWidget(deselect_);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 46));
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);

    // The bar watches its parent's resizes to stay centred at the parent's bottom.
    if (parent)
        parent->installEventFilter(this);
    connect(&model_.selection(), &GallerySelection::idsChanged, this, &SelectionBar::refresh);
    restyle();
    // Starts hidden when nothing is selected.
    refresh();
}

QString SelectionBar::countText(qsizetype count) { return QStringLiteral("%1 selected").arg(count); }

QString SelectionBar::deleteQuestion(qsizetype count)
{
    // For 1 this gives "Delete 1 screen? …"; for 3 it gives "Delete 3 screens? …".
    return QStringLiteral("Delete %1 screen%2? This can't be undone.")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"));
}

void SelectionBar::refresh()
{
    const qsizetype n = model_.selection().ids().size();
    count_->setText(countText(n));
    // The bar shows only while at least one screen is selected.
    setVisible(n > 0);
    place();
}

void SelectionBar::place()
{
    if (!parentWidget())
        return;
    adjustSize();
    const QSize size = sizeHint();
    resize(size);
    // With a parent 800 wide and a bar 400 wide, x is 200; y leaves bottomPadding (20 px) below
    // the bar.
    move((parentWidget()->width() - size.width()) / 2, parentWidget()->height() - size.height() - bottomPadding);
    raise();
}

void SelectionBar::fillMoveMenu()
{
    menu_->clear();
    for (const GalleryMoveTarget& target : GalleryMoveTarget::make(model_.library().summaries())) {
        QAction* item = menu_->addAction(PlainText::actionText(target.label));
        // The folder is copied into the action's lambda because the target list is a temporary.
        const QString folder = target.folderName;
        connect(item, &QAction::triggered, this, [this, folder] { moveTo(folder); });
    }
}

void SelectionBar::moveTo(const QString& folder)
{
    if (busy_)
        return;
    std::vector<GalleryBatch::ChosenScreens> groups = GalleryBatch::moves(model_.selection(), folder);
    // No groups means every chosen screen already sits in that flow.
    if (groups.empty()) {
        model_.selection().setIds({});  // the flow they are in: nothing to move
        return;
    }
    moveGroups(std::move(groups), folder, false, std::nullopt);
}

void SelectionBar::moveGroups(std::vector<GalleryBatch::ChosenScreens> groups, const QString& target, bool movedAny,
                              const std::optional<QString>& failure)
{
    const QString message = QStringLiteral("The screens couldn't be moved.");
    // End of the chain: the selection is cleared and only the first failure met is told.
    if (groups.empty()) {
        model_.selection().setIds({});
        tell(message, failure);
        return;
    }
    // One flow's screens at a time, each move whole or not at all.
    const GalleryBatch::ChosenScreens group = groups.front();
    // The remaining groups are passed on to the next call.
    groups.erase(groups.begin());
    FlowLibrary& library = model_.library();
    ScreenFilesWork<ThumbEdits> work;
    try {
        work = library.moveScreensInBackground(group.folder, group.filenames, target,
                                               std::numeric_limits<qint64>::max(), group.seen);
    } catch (const AppError& e) {
        // If starting fails, the thumbnails of both flows are forgotten and the next group is
        // still tried, keeping any earlier failure first.
        GalleryBatch::forgetThumbnails(library, cache_, {group.folder, target});
        moveGroups(std::move(groups), target, movedAny, failure ? failure : e.text());
        return;
    }
    auto* watcher = new QFutureWatcher<ThumbEdits>(this);
    track(watcher, work.cancel);
    // The remaining groups are captured by value so they outlive this call until the work
    // finishes.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, group, groups, target, movedAny, failure] {
        if (GalleryBatch::stopped(watcher->future())) {
            // Screens moved before the stop have new names: the selection no longer holds them.
            if (movedAny)
                model_.selection().setIds({});
            return;
        }
        const std::optional<QString> failed =
            GalleryBatch::moved(model_.library(), cache_, group.folder, target, watcher->future());
        // Continues with the next group; movedAny is now true, so a later stop still clears the
        // selection.
        moveGroups(groups, target, true, failure ? failure : failed);
    });
    watcher->setFuture(work.done);
}

void SelectionBar::duplicateSelection()
{
    const std::optional<GalleryBatch::Duplication> wanted = GalleryBatch::duplication(model_.selection());
    // Does nothing when there is nothing to duplicate or when other work is already running.
    if (!wanted || busy_)
        return;
    const QString message = QStringLiteral("The screens couldn't be duplicated.");
    ScreenFilesWork<FlowStore::DuplicatedScreens> work;
    try {
        work = model_.library().duplicateScreensInBackground(wanted->folder, wanted->filenames, wanted->seen);
    } catch (const AppError& e) {
        model_.selection().setIds({});
        tell(message, e.text());
        return;
    }
    auto* watcher = new QFutureWatcher<FlowStore::DuplicatedScreens>(this);
    track(watcher, work.cancel);
    const QString folder = wanted->folder;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, folder, message] {
        // tell() stays silent when the duplication reports no failure.
        tell(message, GalleryBatch::duplicated(model_.library(), cache_, model_.selection(), folder, watcher->future()));
    });
    watcher->setFuture(work.done);
}

void SelectionBar::track(QFutureWatcherBase* watcher, std::function<void()> cancel)
{
    // The work runs in the background; a long one shows its progress and can be cancelled.
    setBusy(true);
    connect(watcher, &QFutureWatcherBase::progressValueChanged, progress_, &QProgressBar::setValue);
    // The timer is owned by the watcher, so it dies with it. Work that ends within progressDelayMs
    // (200 ms) never shows the progress row or Cancel.
    auto* later = new QTimer(watcher);
    later->setSingleShot(true);
    connect(later, &QTimer::timeout, this, [this] {
        progress_->show();
        cancel_->show();
        place();
    });
    later->start(progressDelayMs);
    cancelWork_ = std::move(cancel);
    // This slot is connected before the caller's own finished handler, so the bar is already idle
    // when that handler starts the next group. deleteLater keeps the watcher usable until that
    // handler returns.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        cancelWork_ = nullptr;
        setBusy(false);
    });
}

void SelectionBar::setBusy(bool busy)
{
    busy_ = busy;
    for (QWidget* action : std::initializer_list<QWidget*>{move_, duplicate_, delete_, deselect_}) {
        action->setEnabled(!busy);
        // Each action is set visible again whenever busy changes, in either direction.
        action->setVisible(true);
    }
    // The progress row is reset only once work ends, so a job that starts later begins from zero.
    if (!busy) {
        progress_->hide();
        progress_->setValue(0);
        cancel_->hide();
    }
    place();
}

void SelectionBar::askToDelete()
{
    const qsizetype n = model_.selection().ids().size();
    // Nothing is selected, so there is nothing to ask about.
    if (n == 0)
        return;
    const QString question = deleteQuestion(n);
    bool yes = false;
    if (hooks_.confirm) {
        yes = hooks_.confirm(question, QStringLiteral("Delete"));
    } else {
        auto* box = new QMessageBox(QMessageBox::Warning, question, question, QMessageBox::NoButton, window());
        box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
        box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        // The guard makes sure a bar destroyed while the box was open is never used; such a case
        // counts as "no".
        const QPointer<SelectionBar> self(this);
        yes = askRole(box) == QMessageBox::DestructiveRole && self;
    }
    if (yes)
        tell(QStringLiteral("The screens couldn't be deleted."), GalleryBatch::deleteSelection(model_.library(), cache_, model_.selection()));
}

void SelectionBar::tell(const QString& message, const std::optional<QString>& failure)
{
    if (!failure)
        return;
    // A change that stands is not told under a title that says it failed.
    const QString title = StoreOutcome::titleFor(message, *failure);
    // The report hook takes the title and the failure text separately; the fallback puts both in
    // one warning.
    if (hooks_.report)
        hooks_.report(title, *failure);
    else
        warn(window(), title + QStringLiteral("\n\n") + *failure);
}

bool SelectionBar::eventFilter(QObject* watched, QEvent* event)
{
    // Re-centres on every resize of the parent; the event still goes on to the default handling.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void SelectionBar::changeEvent(QEvent* event)
{
    // A palette change, such as a switch between light and dark, recolours the label and the
    // icons.
    if (event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}

void SelectionBar::restyle()
{
    const ColorScheme scheme = widgetColorScheme(*this);
    const QColor ink = Palette::textPrimary().resolved(scheme);
    QPalette text = count_->palette();
    text.setColor(QPalette::WindowText, ink);
    count_->setPalette(text);
    move_->setIcon(symbolIcon(Symbol::arrowRightCircle, ink));
    duplicate_->setIcon(symbolIcon(Symbol::plusSquare, ink));
    delete_->setIcon(symbolIcon(Symbol::trash, ink));
    deselect_->setIcon(symbolIcon(Symbol::xmark, ink));
    update();
}

void SelectionBar::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = widgetColorScheme(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as the radius gives the bar fully round ends.
    const double radius = box.height() / 2;
    painter.setPen(QPen(Palette::separator().resolved(scheme), 1));
    painter.setBrush(Palette::surfaceElevated().resolved(scheme));
    painter.drawRoundedRect(box, radius, radius);
}

}  // namespace zembra
