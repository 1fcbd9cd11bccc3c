#include "views/gallery/gallery_main.h"

#include "library/store_outcome.h"

#include "gallery/after_flow_work.h"
#include "gallery/flow_band_figma_states.h"
#include "gallery/flow_name_drafts.h"
#include "gallery/gallery_batch.h"
#include "gallery/gallery_model.h"
#include "gallery/gallery_operations.h"
#include "gallery/pending_screen_deletes.h"
#include "library/flow_library.h"
#include "library/library_grouping.h"
#include "platform/library_paths.h"
#include "storage/app_settings.h"
#include "storage/thumbnail_cache.h"
#include "views/common/guarded_message.h"
#include "views/common/slim_scroll_bar.h"
#include "views/common/widget_color_scheme.h"
#include "views/gallery/band_figma_controls.h"
#include "views/gallery/category_title.h"
#include "views/gallery/drag_preview.h"
#include "views/gallery/gallery_empty_state.h"
#include "gallery/screen_drop.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/phone_thumbnail.h"
#include "views/gallery/screen_card.h"
#include "views/common/plain_text.h"

#include <QApplication>
#include <QDrag>
#include <QEvent>
#include <QGuiApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>

namespace zembra {
namespace {

const QString categoryPrefix = QStringLiteral("category:");

}  // namespace

GalleryMain::GalleryMain(GalleryModel& model, GalleryActions actions, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), actions_(std::move(actions)), pinned_(new CategoryTitle(viewport())),
      empty_(new GalleryEmptyState(this)), curtain_(new QWidget(viewport()))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new SlimScrollBar(Qt::Vertical));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    glide_ = new QPropertyAnimation(verticalScrollBar(), "value", this);
    glide_->setDuration(350);
    glide_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, &GalleryMain::stopGlide);
    connect(glide_, &QPropertyAnimation::finished, this, [this] {
        held_.reset();
        placeLive();
    });
    prepare_ = new QTimer(this);
    connect(prepare_, &QTimer::timeout, this, &GalleryMain::prepareGlide);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    pinned_->setObjectName(QStringLiteral("pinnedCategory"));
    pinned_->hide();
    curtain_->setObjectName(QStringLiteral("revealCurtain"));
    curtain_->setAutoFillBackground(true);
    curtain_->setBackgroundRole(QPalette::Window);
    curtain_->hide();
    if (actions_.figma.available()) {
        figma_ = std::make_unique<FlowBandFigmaStates>(model_.library(), actions_.figma);
        connect(figma_.get(), &FlowBandFigmaStates::picturesStale, this, [this](const QString& folder) {
            refreshRecord(folder);
            if (FlowBand* band = liveBand(folder))
                band->reloadPictures();
        });
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                figma_->applicationActivated();
        });
    }
    drafts_ = std::make_unique<FlowNameDrafts>(model_.library(), [this](const QString& folder, const QString& why) {
        // The band shows the name that stands again, unless it is being typed in.
        recordChanged(folder);
        report(QStringLiteral("The flow's name couldn't be saved."),
               why.isEmpty() ? GalleryOperations::nameNotSavedText() : why);
    });
    afterWork_ = new AfterFlowWork(model_.library(), this);
    pendingDeletes_ = new PendingScreenDeletes(
        model_.library(), *afterWork_, ThumbnailCache::shared(), model_.selection(),
        [this](const std::optional<QString>& failure) { report(QStringLiteral("The screen couldn't be deleted."), failure); },
        this);
    connect(pendingDeletes_, &PendingScreenDeletes::idsChanged, this, [this] {
        for (QWidget* widget : std::as_const(live_)) {
            if (auto* band = qobject_cast<FlowBand*>(widget))
                band->showPendingDeletes(pendingDeletes_->ids());
        }
    });
    buildHandlers();
    pinned_->setRename(renameCategory());
    empty_->hide();
    resetRecords();

    // New results touch only the bands whose flow or hits changed.
    connect(&model_, &GalleryModel::resultsChanged, this, [this] { rebuild(false); });
    connect(&model_.settings(), &AppSettings::thumbnailHeightChanged, this, [this] { rebuild(); });
    connect(&model_.settings(), &AppSettings::mediaFilterChanged, this, [this] { rebuild(); });
    connect(&model_, &GalleryModel::scrollTargetChanged, this, [this] {
        if (const std::optional<GalleryScrollRequest> request = model_.scrollTarget()) {
            scrollTo(*request);
            model_.setScrollTarget(std::nullopt);
        }
    });
    connect(&model_, &GalleryModel::flowUpdated, this, &GalleryMain::flowUpdated);
    connect(&model_, &GalleryModel::scrollAnnounced, this, &GalleryMain::approach);
    connect(&model_, &GalleryModel::revealCurtainChanged, this, &GalleryMain::showCurtain);
    // On the turn after the drag starts, as the drag's own loop runs: the source band closes
    // the gaps of the carried cards, and every band drops its ghost when the drag ends.
    connect(
        &model_.selection(), &GallerySelection::dragChanged, this,
        [this] {
            for (const Item& item : items_) {
                if (FlowBand* band = item.heading ? nullptr : liveBand(item.flow.folderName))
                    showBand(*band, item);
            }
        },
        Qt::QueuedConnection);
    connect(&model_.selection(), &GallerySelection::idsChanged, this, [this] {
        for (QWidget* widget : std::as_const(live_)) {
            if (auto* band = qobject_cast<FlowBand*>(widget))
                band->showSelection(model_.selection());
        }
    });
    // Another window changed flows this list shows: their records are read again and their
    // cards take the pictures their files now hold.
    connect(&model_.library(), &FlowLibrary::changedElsewhere, this, [this](const LibraryChange& change) {
        const auto follow = [this](const QString& folder) {
            refreshRecord(folder);
            if (FlowBand* band = liveBand(folder))
                band->reloadPictures();
        };
        // The flows it names are all it touched: no need to ask every flow of the list.
        if (change.namesAllItChanged()) {
            for (const QString& folder : change.flows)
                follow(folder);
            return;
        }
        for (const Item& item : items_) {
            if (!item.heading && change.touches(item.flow.folderName))
                follow(item.flow.folderName);
        }
    });
    viewport()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(viewport(), &QWidget::customContextMenuRequested, this, &GalleryMain::showMenu);
    connect(&model_.settings(), &AppSettings::rootFolderPathChanged, this, [this] {
        resetRecords();
        rebuild();
    });
    rebuild();
}

GalleryMain::~GalleryMain() = default;

void GalleryMain::resetRecords()
{
    records_ = std::make_unique<FlowRecordLoader>(model_.settings().rootFolderPath());
    connect(records_.get(), &FlowRecordLoader::recordChanged, this, &GalleryMain::recordChanged);
}

QString GalleryMain::keyOf(const Item& item)
{
    return item.heading ? categoryPrefix + item.category : item.flow.folderName;
}

int GalleryMain::headingHeight() const { return CategoryTitle::heightFor(font()); }

std::vector<CategoryTitle*> GalleryMain::headings() const
{
    std::vector<CategoryTitle*> out;
    for (CategoryTitle* title : viewport()->findChildren<CategoryTitle*>(Qt::FindDirectChildrenOnly)) {
        if (title != pinned_)
            out.push_back(title);
    }
    return out;
}

void GalleryMain::buildHandlers()
{
    FlowLibrary& library = model_.library();
    GallerySelection& selection = model_.selection();
    // Typed names are stored once typing pauses or the field is left, off the main thread.
    handlers_.nameEdited = [this](const FlowSummary& flow, const QString& name) {
        drafts_->edit(flow.folderName, flow.id, name);
    };
    handlers_.nameLeft = [this](const FlowSummary& flow) { drafts_->flush(flow.folderName); };
    handlers_.nameSubmitted = [this, &library, &selection](const FlowSummary& flow) {
        FlowBand* band = liveBand(flow.folderName);
        // The folder move waits for the name's write, so the record and folder agree; behind a
        // longer work under way it is held, not waited for.
        const bool held = afterWork_->holds(flow.folderName);
        drafts_->flush(flow.folderName);
        if (band)
            band->nameField()->clearFocus();
        // The folder follows the name the record holds once that write is done: a name that
        // couldn't be stored is told on its own and moves nothing.
        const auto rename = [this, &library, &selection](const QString& folder, const auto&) {
            const std::optional<FlowMeta> record = library.meta(folder);
            if (!record)
                return;
            report(QStringLiteral("The flow's folder couldn't be renamed."),
                   GalleryOperations::renameFolder(library, selection, folder, record->name));
        };
        if (held)
            afterWork_->run(flow.folderName, {}, rename);
        else
            rename(flow.folderName, std::vector<std::optional<ScreenID>>{});
    };
    handlers_.showAll = [this](const FlowSummary& flow) { model_.revealUnfiltered(flow); };
    if (actions_.onAddScreens)
        handlers_.addScreens = [this](const FlowSummary& flow) { actions_.onAddScreens(flow); };
    if (actions_.onReveal) {
        handlers_.reveal = [this, &library](const FlowSummary& flow) {
            try {
                actions_.onReveal(library.store().folderPath(flow.folderName));
            } catch (const std::exception&) {
                report(QStringLiteral("The flow's folder can't be shown."),
                       QStringLiteral("Its name leaves the library folder."));
            }
        };
    }
    // The band hands its own flow, which a rebuild under the question may give another flow:
    // the one asked about is taken by value first, and deleted only while its folder holds it.
    handlers_.remove = [this, &library, &selection](const FlowSummary& shown) {
        const FlowSummary flow = shown;
        const QString message =
            QStringLiteral("Delete \"%1\"? The folder and all its screens will be erased from disk.").arg(flow.name);
        const QString action = QStringLiteral("Delete");
        bool sure = false;
        const QPointer<GalleryMain> self(this);  // the question's loop may outlive the list
        if (actions_.confirm) {
            sure = actions_.confirm(message, action);
        } else {
            auto* box = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::NoButton, this);
            box->addButton(action, QMessageBox::DestructiveRole);
            box->setDefaultButton(box->addButton(QMessageBox::Cancel));
            sure = askRole(box) == QMessageBox::DestructiveRole;
        }
        if (!sure || !self)
            return;
        // After the flow's work under way, in its folder then; the id says it is still the flow.
        afterWork_->run(flow.folderName, {}, [this, &library, &selection, id = flow.id](const QString& folder, const auto&) {
            report(QStringLiteral("The flow couldn't be deleted."),
                   GalleryOperations::deleteFlow(library, selection, folder, id));
        });
    };
    if (actions_.onOpenScreen) {
        handlers_.card.open = [this](const ScreenID& id) {
            if (const FlowSummary* flow = flowOf(id.folder))
                openScreen(*flow, id.filename);
        };
    }
    handlers_.card.remove = [this](const ScreenID& shown) {
        const ScreenID id = shown;
        pendingDeletes_->remove(id, seenIdentity(id));
    };
    handlers_.card.toggle = [&selection](const ScreenID& id) { selection.toggle(id); };
    // A name typed while the flow's work is under way goes to the screen it was typed for, under
    // the name the work left it.
    handlers_.card.rename = [this, &library](const ScreenID& id, const QString& name) {
        afterWork_->run(id.folder, {id},
                        [this, &library, name, seen = seenIdentity(id)](const QString&,
                                                                         const std::vector<std::optional<ScreenID>>& now) {
                            if (!now.front())
                                return;  // removed meanwhile
                            const std::optional<QString> problem = GalleryOperations::renameScreen(
                                library, now.front()->folder, now.front()->filename, name, seen);
                            refreshRecord(now.front()->folder);
                            report(QStringLiteral("The screen's name couldn't be saved."), problem);
                        });
    };
    handlers_.card.drag = [this](ScreenCard& card) { startDrag(card); };
    handlers_.acceptsDrop = [&library, &selection](const QString& text) {
        return ScreenDrop::fromLibraryDrag(library, selection.dragged(), text);
    };
    handlers_.drop = [this](const FlowSummary& flow, int zone) { dropScreens(flow.folderName, zone); };
}

void GalleryMain::dropScreens(const QString& folder, int zone)
{
    GallerySelection& selection = model_.selection();
    const std::optional<ScreenID> dragged = selection.dragged();
    if (dragged && dragged->folder == folder && afterWork_->holds(folder)) {
        holdReorder(folder, zone);
        return;
    }
    QFuture<std::optional<QString>> done =
        GalleryBatch::drop(model_.library(), ThumbnailCache::shared(), selection, folder, zone);
    if (!dragged)
        return;
    // A move into another flow ends in the background.
    const auto after = [this, folder, from = dragged->folder](const std::optional<QString>& failed) {
        dropped({folder, from}, failed);
    };
    if (done.isFinished())
        after(done.result());
    else
        done.then(this, after);
}

void GalleryMain::holdReorder(const QString& folder, int zone)
{
    // Taken on the order the band showed, which the zone is a place in.
    std::optional<FlowMeta> shown = records_->entry(folder).meta;
    if (!shown)
        shown = model_.library().cachedMeta(folder);
    std::vector<QString> order;
    for (const ScreenRef& screen : shown ? shown->screens : std::vector<ScreenRef>{})
        order.push_back(screen.filename);
    const std::optional<GalleryBatch::Reordering> wanted =
        GalleryBatch::reordering(model_.selection(), order, folder, zone);
    if (!wanted)
        return;
    afterWork_->run(folder, wanted->screens,
                    [this, wanted = *wanted](const QString& now, const std::vector<std::optional<ScreenID>>& screens) {
                        dropped({now}, GalleryBatch::reorder(model_.library(), ThumbnailCache::shared(), now, wanted,
                                                             screens));
                    });
}

void GalleryMain::dropped(const std::vector<QString>& folders, const std::optional<QString>& failed)
{
    // A reorder keeps the screen count, so the band's record is read again here; renamed files
    // show their new pictures.
    for (const QString& changed : folders) {
        refreshRecord(changed);
        if (FlowBand* band = liveBand(changed))
            band->reloadPictures();
    }
    report(GalleryBatch::moveFailedText(), failed);
}

CategoryTitle::Rename GalleryMain::renameCategory()
{
    return [this](const QString& from, const QString& to) {
        if (const std::optional<QString> app = model_.settings().selectedApp())
            renameCategoryAfterWork(*app, from, to);
    };
}

void GalleryMain::renameCategoryAfterWork(const QString& application, const QString& from, const QString& to)
{
    const QString sans = LibraryGrouping::sansApplication();
    const QString none = LibraryGrouping::uncategorized();
    for (const FlowSummary& flow : model_.library().summaries()) {
        if (flow.application.value_or(sans) != application || flow.categoryL1.value_or(none) != from ||
            !afterWork_->holds(flow.folderName))
            continue;
        // Looked at again then: other flows of the category may be busy by that time. Kept if
        // the flow goes meanwhile: the rest of the category is still to be renamed.
        afterWork_->run(
            flow.folderName, {},
            [this, application, from, to](const QString&, const auto&) { renameCategoryAfterWork(application, from, to); },
            true);
        return;
    }
    if (const auto told = GalleryOperations::categoryRenamed(model_.renameCategory(application, from, to), to))
        tell(told->title, told->text);
}

void GalleryMain::report(const QString& message, const std::optional<QString>& problem)
{
    if (!problem)
        return;
    // A change that stands is not told under a title that says it failed.
    tell(StoreOutcome::titleFor(message, *problem), *problem);
}

void GalleryMain::tell(const QString& title, const QString& text)
{
    if (actions_.report)
        actions_.report(title, text);
    else
        warn(this, title + QStringLiteral("\n\n") + text);
}

void GalleryMain::refreshRecord(const QString& folder)
{
    // Reading it now would wait for the flow's work: it is read once that is done.
    if (model_.library().hasWritesUnderWay(folder)) {
        afterWork_->run(folder, {}, [this](const QString& now, const auto&) { refreshRecord(now); });
        return;
    }
    const FlowSummary* flow = flowOf(folder);
    if (!flow)
        return;
    if (const std::optional<FlowMeta> meta = model_.library().meta(folder))
        records_->put(folder, flow->screenCount, *meta);
}

std::optional<FileIdentity> GalleryMain::seenIdentity(const ScreenID& id) const
{
    if (const FlowBand* band = liveBand(id.folder)) {
        for (const ScreenCard* card : band->cards()) {
            if (card->id() == id)
                return card->tile()->identity();
        }
    }
    return std::nullopt;
}

const FlowSummary* GalleryMain::flowOf(const QString& folder) const
{
    for (const Item& item : items_) {
        if (!item.heading && item.flow.folderName == folder)
            return &item.flow;
    }
    return nullptr;
}

void GalleryMain::startDrag(ScreenCard& card)
{
    GallerySelection& selection = model_.selection();
    const ScreenID id = card.id();
    const QString path = model_.library().imageURL(id.folder, id.filename);
    if (path.isEmpty())
        return;
    const QSet<ScreenID> carried = ScreenDrop::carried(id, selection.ids());

    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    mime->setText(ScreenDrop::payloadText(id));
    auto* drag = new QDrag(&card);
    drag->setMimeData(mime);
    const qreal ratio = devicePixelRatioF();
    const QImage preview =
        DragPreview::render(ThumbnailCache::shared().image(PhoneThumbnail::cacheKey(path)), static_cast<int>(carried.size()),
                            DragPreview::cardWidth, widgetColorScheme(*this), palette().color(QPalette::Highlight), ratio);
    drag->setPixmap(QPixmap::fromImage(preview));
    drag->setHotSpot(QPoint(preview.width(), preview.height()) / (2 * ratio));
    // The flow and the picture the user grabbed, as the store must still find them at the drop.
    SeenTarget seen;
    if (const FlowSummary* flow = flowOf(id.folder))
        seen.flowId = flow->id;
    if (const std::optional<FileIdentity> identity = card.tile()->identity())
        seen.screens.emplace(id.filename, *identity);
    selection.setDrag(id, carried, seen);
    if (dragRunner)
        dragRunner(*drag);
    else
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    selection.clearDrag();
}

void GalleryMain::showCurtain()
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(curtain_->graphicsEffect());
    if (model_.revealCurtain()) {
        if (effect)
            effect->setOpacity(1);
        curtain_->setGeometry(viewport()->rect());
        curtain_->show();
        curtain_->raise();
        return;
    }
    if (curtain_->isHidden())
        return;
    // The list fades back in over the settled band.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(curtain_);
        curtain_->setGraphicsEffect(effect);
    }
    auto* fade = new QPropertyAnimation(effect, "opacity", curtain_);
    fade->setDuration(120);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, curtain_, [this] {
        if (!model_.revealCurtain())
            curtain_->hide();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QStringList GalleryMain::texts() const
{
    QStringList out;
    for (const Item& item : items_)
        out << (item.heading ? item.category : item.flow.name);
    return out;
}

std::vector<FlowBand*> GalleryMain::bands() const
{
    const QList<FlowBand*> found = viewport()->findChildren<FlowBand*>(Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

FlowBand* GalleryMain::liveBand(const QString& folder) const
{
    return qobject_cast<FlowBand*>(live_.value(folder));
}

GalleryMain::Shown GalleryMain::shownFor(const Item& item) const
{
    Shown shown{item.flow, !model_.query().isEmpty(), {}};
    if (const FlowHits* hits = model_.searchHits().forFolder(item.flow.folderName))
        shown.hits = hits->names();
    return shown;
}

void GalleryMain::rebuild(bool all)
{
    // The same flows as before: only the bands whose hits changed are shown again, in place.
    if (!all && listVersion_ == model_.listVersion()) {
        refreshChanged_ = true;
        placeLive();
        return;
    }
    listVersion_ = model_.listVersion();
    items_.clear();
    const int heading = headingHeight();
    const int band = FlowBand::bandHeight(model_.settings().thumbnailHeight(), fontMetrics());
    int y = 0;
    for (const GalleryModel::ShownGroup& group : model_.shownGroups()) {
        items_.push_back(Item{true, *group.name, {}, y, heading, 0});
        y += heading;
        const auto n = group.flows.size();
        for (size_t i = 0; i < n; ++i) {
            const int padTop = i == 0 ? 0 : bandGap;
            const int padBottom = i + 1 == n ? bandGap : 0;
            items_.push_back(Item{false, *group.name, *group.flows[i], y, padTop + band + padBottom, padTop});
            y += items_.back().height;
        }
    }
    total_ = items_.empty() ? 0 : y + endPadding;
    // Widgets still on show are shown afresh: hits, filter or size may have changed.
    refreshAll_ = refreshAll_ || all;
    refreshChanged_ = true;
    const bool none = items_.empty();
    empty_->setGeometry(contentsRect());
    empty_->setVisible(none);
    viewport()->setVisible(!none);
    verticalScrollBar()->setVisible(!none);
    layoutItems();
}

void GalleryMain::layoutItems()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(40);
    bar->setRange(0, std::max(0, total_ - viewport()->height()));
    placeLive();
}

void GalleryMain::release(const QString& key, QWidget* widget)
{
    if (auto* band = qobject_cast<FlowBand*>(widget)) {
        shown_.remove(key);
        // Parked out of sight rather than hidden: showing a band again would show each of its
        // cards' widgets one by one. Typing must not follow it to its next flow.
        QWidget* focus = QApplication::focusWidget();
        if (focus && band->isAncestorOf(focus))
            focus->clearFocus();
        band->move(0, -2 * band->height() - viewport()->height());
        // Out of Tab's reach too (disabling it would cost as much as hiding).
        band->setTakesFocus(false);
        spareBands_.push_back(band);
        if (figma_) {
            if (auto* controls = static_cast<BandFigmaControls*>(band->figmaControls()))
                controls->bind(nullptr);
            figma_->release(key);
        }
    } else if (auto* title = qobject_cast<CategoryTitle*>(widget)) {
        title->hide();
        spareHeadings_.push_back(title);
    }
}

QWidget* GalleryMain::takeWidget(const Item& item)
{
    if (item.heading) {
        CategoryTitle* title = nullptr;
        if (!spareHeadings_.empty()) {
            title = spareHeadings_.back();
            spareHeadings_.pop_back();
        } else {
            title = new CategoryTitle(viewport());
            title->setRename(renameCategory());
        }
        return title;
    }
    FlowBand* band = nullptr;
    if (!spareBands_.empty()) {
        // The band that showed this flow last, if it is still spare: its cards hold their
        // pictures already, so they are neither read nor composed again (a search that leaves
        // and brings back the same flows).
        const auto same = std::find_if(spareBands_.begin(), spareBands_.end(), [&item](const FlowBand* spare) {
            return spare->folderName() == item.flow.folderName;
        });
        std::iter_swap(same == spareBands_.end() ? spareBands_.end() - 1 : same, spareBands_.end() - 1);
        band = spareBands_.back();
        spareBands_.pop_back();
        band->setTakesFocus(true);
    } else {
        band = new FlowBand(viewport());
        band->setHandlers(&handlers_);
        if (figma_)
            band->setFigmaControls(new BandFigmaControls(band));
    }
    return band;
}

void GalleryMain::showBand(FlowBand& band, const Item& item)
{
    FlowBand::Content content;
    content.flow = item.flow;
    if (const std::optional<QString> typed = drafts_->draft(item.flow.folderName))
        content.flow.name = *typed;
    content.record = &records_->entry(item.flow.folderName);
    content.searchHits = model_.query().isEmpty() ? nullptr : &model_.searchHits();
    content.selection = &model_.selection();
    content.pendingDeletes = &pendingDeletes_->ids();
    content.commentCount = actions_.commentCount;
    content.media = model_.settings().mediaFilter();
    content.thumbHeight = model_.settings().thumbnailHeight();
    // The folder is checked once per band; each file's own check runs where the card reads it,
    // off the main thread.
    QString folder;
    try {
        folder = model_.library().store().folderPath(item.flow.folderName);
    } catch (const std::exception&) {
    }
    content.imagePath = [folder](const QString&, const QString& file) {
        return folder.isEmpty() || !LibraryPaths::isSafeFileName(file) ? QString() : folder + QLatin1Char('/') + file;
    };
    band.display(content);
    shown_.insert(item.flow.folderName, shownFor(item));
    if (auto* controls = static_cast<BandFigmaControls*>(band.figmaControls()); controls && figma_) {
        FlowBandFigma& state = figma_->of(item.flow);
        if (content.record && content.record->meta)
            state.setMeta(*content.record->meta);
        controls->bind(&state);
    }
}

void GalleryMain::placeLive()
{
    curtain_->setGeometry(viewport()->rect());
    GalleryBandFrames& frames = model_.bandFrames();
    frames.viewportHeight = viewport()->height();
    if (items_.empty()) {
        frames.frames.clear();
        pinned_->hide();
        return;
    }
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    // One band's worth above and below, so a short scroll shows no empty edge.
    const int bandHeight = FlowBand::bandHeight(model_.settings().thumbnailHeight(), fontMetrics());
    const int margin = bandHeight;
    const int from = top - margin;
    const int to = top + height + margin;
    auto first = std::upper_bound(items_.begin(), items_.end(), from,
                                  [](int y, const Item& item) { return y < item.top + item.height; });
    QHash<QString, QWidget*> keep;
    BandFrameMap laidOut;
    std::vector<FlowRecordLoader::Wish> wishes;
    FlowLibrary& library = model_.library();
    const auto wish = [&](const Item& item) {
        const QString& folder = item.flow.folderName;
        if (const std::optional<FlowMeta> cached = library.cachedMeta(folder))
            records_->seed(folder, item.flow.screenCount, *cached);
        wishes.push_back({folder, item.flow.screenCount});
    };
    // A glide's way: bands built ahead for it stay, and move with the list.
    const int keepFrom = held_ ? std::min(from, held_->first - margin) : from;
    const int keepTo = held_ ? std::max(to, held_->second + margin) : to;
    first = std::upper_bound(items_.begin(), items_.end(), keepFrom,
                             [](int y, const Item& item) { return y < item.top + item.height; });
    for (auto it = first; it != items_.end() && it->top < keepTo; ++it) {
        const QString key = keyOf(*it);
        QWidget* widget = live_.take(key);
        const bool fresh = widget == nullptr;
        if (fresh && (it->top + it->height <= from || it->top >= to)) {
            if (!it->heading)
                wish(*it);  // on the glide's way, built before it starts
            continue;
        }
        if (fresh)
            widget = takeWidget(*it);
        keep.insert(key, widget);
        const int width = viewport()->width();
        if (it->heading) {
            if (fresh || refreshAll_)
                static_cast<CategoryTitle*>(widget)->setName(it->category);
            widget->setGeometry(0, it->top - top, width, it->height);
        } else {
            const QString& folder = it->flow.folderName;
            wish(*it);
            auto* band = static_cast<FlowBand*>(widget);
            if (fresh || refreshAll_) {
                showBand(*band, *it);
            } else if (refreshChanged_) {
                const auto was = shown_.constFind(folder);
                if (was == shown_.cend() || !(*was == shownFor(*it)))
                    showBand(*band, *it);
            }
            band->setGeometry(0, it->top - top + it->padTop, width, bandHeight);
            laidOut[folder] = QRectF(0, it->top - top, width, it->height);
        }
        widget->show();
    }
    // Records of the bands next in line are read ahead, so a band arriving shows its cards
    // at once rather than placeholders first.
    const auto wishAhead = [&](auto begin, auto end) {
        for (auto it = begin; it != end; ++it) {
            if (!it->heading)
                wish(*it);
        }
    };
    auto last = std::lower_bound(first, items_.end(), to, [](const Item& item, int y) { return item.top < y; });
    wishAhead(last, std::lower_bound(last, items_.end(), to + 2 * height,
                                     [](const Item& item, int y) { return item.top < y; }));
    wishAhead(std::upper_bound(items_.begin(), first, from - height,
                               [](int y, const Item& item) { return y < item.top + item.height; }),
              first);
    for (auto it = live_.cbegin(); it != live_.cend(); ++it)
        release(it.key(), it.value());
    live_ = std::move(keep);
    refreshAll_ = false;
    refreshChanged_ = false;
    frames.frames = std::move(laidOut);
    if (curtain_->isVisible())
        curtain_->raise();
    records_->want(wishes);

    // The heading of the section under the top edge, pushed up by the next section's heading.
    auto under = std::upper_bound(items_.begin(), items_.end(), top,
                                  [](int y, const Item& item) { return y < item.top + item.height; });
    if (under == items_.end() || (under->heading && under->top >= top)) {
        pinned_->hide();
        return;
    }
    int pinnedY = 0;
    const int headHeight = headingHeight();
    auto next = std::find_if(under + 1, items_.end(), [](const Item& item) { return item.heading; });
    if (next != items_.end())
        pinnedY = std::min(0, next->top - top - headHeight);
    pinned_->setName(under->category);
    pinned_->setGeometry(0, pinnedY, viewport()->width(), headHeight);
    pinned_->show();
    pinned_->raise();
    if (curtain_->isVisible())
        curtain_->raise();
}

void GalleryMain::recordChanged(const QString& folder)
{
    FlowBand* band = liveBand(folder);
    if (!band)
        return;
    for (const Item& item : items_) {
        if (!item.heading && item.flow.folderName == folder) {
            showBand(*band, item);
            return;
        }
    }
}

void GalleryMain::flowUpdated(const QString& folder)
{
    const std::vector<FlowSummary>& all = model_.library().summaries();
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const FlowSummary& s) { return s.folderName == folder; });
    if (found == all.end())
        return;
    for (Item& item : items_) {
        if (item.heading || item.flow.folderName != folder)
            continue;
        // Screens came or went (a move, a duplicate): the band shows the record as it is now,
        // and its cards the pictures their files now hold.
        const bool screensChanged = item.flow.screenCount != found->screenCount;
        item.flow = *found;
        if (screensChanged)
            refreshRecord(folder);
        if (FlowBand* band = liveBand(folder)) {
            showBand(*band, item);
            if (screensChanged)
                band->reloadPictures();
        }
        return;
    }
}

bool GalleryMain::scrollToId(const QString& id) { return scrollTo(GalleryScrollRequest{id, {0.5, 0}, false}); }

bool GalleryMain::scrollTo(const GalleryScrollRequest& request)
{
    const Item* item = itemWithId(request.id);
    if (!item)
        return false;
    QScrollBar* bar = verticalScrollBar();
    const int target = scrollValueFor(*item, request.anchor);
    stopGlide();
    if (!request.animated || !isVisible()) {
        bar->setValue(target);
        return true;
    }
    // The bands of the whole way are built first, a band a turn while the list stands still,
    // so that no frame of the glide builds one.
    PendingGlide glide;
    glide.from = glideStart(target);
    glide.to = target;
    glide.waited.start();
    held_ = std::pair(std::min(glide.from, target), std::max(glide.from, target) + viewport()->height());
    pendingGlide_ = glide;
    placeLive();
    prepare_->start(0);
    return true;
}

void GalleryMain::prepareGlide()
{
    if (!pendingGlide_ || !held_) {
        prepare_->stop();
        return;
    }
    const int top = verticalScrollBar()->value();
    const int margin = FlowBand::bandHeight(model_.settings().thumbnailHeight(), fontMetrics());
    // Records not read within this wait are shown as placeholders rather than hold the glide.
    constexpr qint64 recordWaitMs = 300;
    const bool waitedEnough = pendingGlide_->waited.elapsed() > recordWaitMs;
    auto it = std::upper_bound(items_.begin(), items_.end(), held_->first - margin,
                               [](int y, const Item& item) { return y < item.top + item.height; });
    for (; it != items_.end() && it->top < held_->second + margin; ++it) {
        const QString key = keyOf(*it);
        if (live_.contains(key))
            continue;
        if (!it->heading && !waitedEnough) {
            const FlowRecordLoader::State state = records_->entry(it->flow.folderName).state;
            if (state != FlowRecordLoader::State::loaded && state != FlowRecordLoader::State::unreadable) {
                prepare_->setInterval(4);  // its record is on its way
                return;
            }
        }
        QWidget* widget = takeWidget(*it);
        live_.insert(key, widget);
        const int width = viewport()->width();
        if (it->heading) {
            static_cast<CategoryTitle*>(widget)->setName(it->category);
            widget->setGeometry(0, it->top - top, width, it->height);
        } else {
            auto* band = static_cast<FlowBand*>(widget);
            showBand(*band, *it);
            band->setGeometry(0, it->top - top + it->padTop, width, FlowBand::bandHeight(model_.settings().thumbnailHeight(), fontMetrics()));
        }
        widget->show();
        prepare_->setInterval(0);
        return;  // one a turn
    }
    prepare_->stop();
    const PendingGlide glide = *pendingGlide_;
    pendingGlide_.reset();
    verticalScrollBar()->setValue(glide.from);
    glide_->setStartValue(glide.from);
    glide_->setEndValue(glide.to);
    glide_->start();
}

void GalleryMain::stopGlide()
{
    const bool held = held_.has_value();
    prepare_->stop();
    pendingGlide_.reset();
    glide_->stop();
    held_.reset();
    if (held)
        placeLive();
}

bool GalleryMain::approach(const GalleryScrollRequest& request)
{
    const Item* item = itemWithId(request.id);
    if (!item)
        return false;
    stopGlide();
    verticalScrollBar()->setValue(glideStart(scrollValueFor(*item, request.anchor)));
    return true;
}

const GalleryMain::Item* GalleryMain::itemWithId(const QString& id) const
{
    const auto it = std::find_if(items_.begin(), items_.end(), [&id](const Item& item) { return keyOf(item) == id; });
    return it == items_.end() ? nullptr : &*it;
}

int GalleryMain::scrollValueFor(const Item& item, QPointF anchor) const
{
    const double y = anchor.y();
    int value = static_cast<int>(std::lround(item.top + y * item.height - y * viewport()->height()));
    // A band brought to the top lands under its section's pinned heading, not behind it.
    if (!item.heading && y <= 0)
        value -= headingHeight();
    const QScrollBar* bar = verticalScrollBar();
    return std::clamp(value, bar->minimum(), bar->maximum());
}

int GalleryMain::glideStart(int target) const
{
    // A far target is approached from a screen away: gliding past thousands of bands would
    // build each of them on the way.
    const int from = verticalScrollBar()->value();
    const int reach = viewport()->height();
    if (std::abs(target - from) <= 2 * reach)
        return from;
    return target > from ? target - reach : target + reach;
}

bool GalleryMain::isGliding() const { return pendingGlide_ || glide_->state() == QAbstractAnimation::Running; }

const GalleryMain::Item* GalleryMain::itemAt(int y) const
{
    const int at = verticalScrollBar()->value() + y;
    auto it = std::upper_bound(items_.begin(), items_.end(), at,
                               [](int v, const Item& item) { return v < item.top + item.height; });
    return it == items_.end() ? nullptr : &*it;
}

void GalleryMain::showMenu(const QPoint& at)
{
    const Item* item = itemAt(at.y());
    if (!item || item->heading || !actions_.onAddScreens)
        return;
    // Shown without a loop of its own, so nothing here waits on it while the list may change.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const FlowSummary chosen = item->flow;
    menu->addAction(QStringLiteral("Add Screens…"), this, [this, chosen] { actions_.onAddScreens(chosen); });
    menu->popup(viewport()->mapToGlobal(at));
}

void GalleryMain::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint at = viewport()->mapFrom(this, event->position().toPoint());
    const Item* item = itemAt(at.y());
    if (!actions_.onOpenScreen || !item || item->heading) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // A card opens its own screen; elsewhere on the band, the flow's first one.
    QString filename;
    for (QWidget* w = viewport()->childAt(at); w && w != viewport(); w = w->parentWidget()) {
        if (auto* card = qobject_cast<ScreenCard*>(w)) {
            filename = card->id().filename;
            break;
        }
    }
    openScreen(item->flow, filename);
}

void GalleryMain::openScreen(const FlowSummary& flow, const QString& filename)
{
    if (!actions_.onOpenScreen)
        return;
    const quint64 asked = ++opens_;
    std::vector<ScreenID> chosen;
    if (!filename.isEmpty())
        chosen.push_back(ScreenID{flow.folderName, filename});
    afterWork_->run(flow.folderName, chosen,
                    [this, asked, flow, named = !filename.isEmpty()](const QString& folder,
                                                                      const std::vector<std::optional<ScreenID>>& now) {
                        if (asked != opens_)
                            return;  // the user opened something else since
                        if (named && !now.front())
                            return;  // the screen went meanwhile
                        // The flow as it is now: the work may have renamed its folder.
                        FlowSummary opened = flow;
                        opened.folderName = named ? now.front()->folder : folder;
                        for (const FlowSummary& each : model_.library().summaries()) {
                            if (each.folderName == opened.folderName)
                                opened = each;
                        }
                        openNow(opened, named ? now.front()->filename : QString());
                    });
}

void GalleryMain::openNow(const FlowSummary& flow, const QString& filename)
{
    LibraryEditorHooks hooks;
    if (figma_) {
        FlowBandFigma& state = figma_->of(flow);
        const QPointer<FlowBandFigma> band(&state);
        hooks.opened = [band] {
            if (band)
                band->editorOpened();
        };
        hooks.closed = [band] {
            if (band)
                band->editorClosed();
        };
        hooks.saved = [band](const QString&) {
            if (band)
                band->screenSaved();
        };
        hooks.replySettled = [band](FigmaThreadActions::Outcome outcome) {
            if (band)
                band->replySettled(outcome);
        };
        hooks.threadDeleted = [band](FigmaThreadActions::Outcome outcome) {
            if (band)
                band->threadDeleted(outcome);
        };
        hooks.figma = state.threadActions();
    } else {
        const QPointer<GalleryMain> self(this);
        const QString folder = flow.folderName;
        hooks.saved = [self, folder](const QString&) {
            if (!self)
                return;
            self->refreshRecord(folder);
            if (FlowBand* band = self->liveBand(folder))
                band->reloadPictures();
        };
        hooks.closed = [self, folder] {
            if (self)
                self->refreshRecord(folder);
        };
    }
    actions_.onOpenScreen(flow, filename, std::move(hooks));
}

void GalleryMain::scrollContentsBy(int, int) { placeLive(); }

bool GalleryMain::event(QEvent* event)
{
    const bool handled = QAbstractScrollArea::event(event);
    // The area's own size, not the viewport's: the viewport is hidden while nothing is shown.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        empty_->setGeometry(contentsRect());
    return handled;
}

void GalleryMain::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutItems();
}

bool GalleryMain::viewportEvent(QEvent* event)
{
    // The user's own scrolling takes over from a glide.
    if (event->type() == QEvent::Wheel)
        stopGlide();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        rebuild();
    return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace zembra
