/*
 * Builds the library section: first the toolbar, then a splitter with the sidebar and content from
 * the parts' builders (or the default GallerySidebar and GalleryMain), and a SelectionBar laid
 * over the content. When both panes are the default classes, the sidebar shares the content's
 * after-work runner. The sidebar also gets the host's report action. Search text flows from the
 * field to the model through a zero-interval timer, and comes back only when the model's text
 * differs from the field's. Media counts and the media filter flow from the model and settings
 * into the picker. Each time the view is shown, the model syncs its application and performs any
 * pending scroll.
 */
#include "views/gallery/gallery_view.h"

#include "design/palette.h"
#include "gallery/gallery_model.h"
#include "storage/app_settings.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"
#include "views/gallery/gallery_autoscroller.h"
#include "views/gallery/gallery_sidebar.h"
#include "views/gallery/gallery_main.h"
#include "views/gallery/media_picker.h"
#include "views/gallery/phone_thumbnail.h"
#include "views/gallery/selection_bar.h"
#include "storage/thumbnail_cache.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>
#include <QSplitter>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentMap>
#include <cmath>

namespace zembra {

GalleryView::GalleryView(GalleryModel* model, GalleryActions actions, const GalleryParts& parts,
                         NewFlowEntryContext newFlow, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)), newFlow_(std::move(newFlow))
{
    // Reparenting makes the model's lifetime the view's: it is deleted with the view.
    model_->setParent(this);
    model_->selection().setBeep([] { QApplication::beep(); });
    // The preload runs QtConcurrent::map on the global thread pool and returns its future. Paths
    // already in the shared cache are skipped; the rest are loaded and fitted before insertion.
    model_->setPreload([this](const QStringList& paths) {
        // Fitted to the bands' tiles, as the tiles themselves cache them.
        const QSize frame(0, static_cast<int>(std::lround(model_->settings().thumbnailHeight() * devicePixelRatioF())));
        return QtConcurrent::map(paths, [frame](const QString& path) {
            ThumbnailCache& cache = ThumbnailCache::shared();
            const QString key = PhoneThumbnail::cacheKey(path);
            if (!cache.image(key).isNull())
                return;
            const QImage picture = PhoneThumbnail::load(path);
            if (!picture.isNull())
                cache.insert(PhoneThumbnail::fitted(picture, frame), key);
        });
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Must come before the connections below and setNewFlowEntry, which use mediaPicker_,
    // searchField_ and newFlowButton_.
    buildToolbar();
    column->addWidget(toolbar_);

    split_ = new QSplitter(Qt::Horizontal, this);
    // Neither pane can be dragged down to zero width.
    split_->setChildrenCollapsible(false);
    sidebar_ = parts.makeSidebar ? parts.makeSidebar(*model_, actions_, split_)
                                 : new GallerySidebar(*model_, split_);
    content_ = parts.makeContent ? parts.makeContent(*model_, actions_, split_)
                                 : new GalleryMain(*model_, actions_, split_);
    // Flows dropped in the sidebar wait for their work as the content's actions do.
    auto* side = qobject_cast<GallerySidebar*>(sidebar_);
    auto* main = qobject_cast<GalleryMain*>(content_);
    if (side && main)
        side->setAfterWork(&main->afterWork());
    if (side)
        side->setReport(actions_.report);
    sidebar_->setObjectName(QStringLiteral("gallerySidebar"));
    content_->setObjectName(QStringLiteral("galleryContent"));
    sidebar_->setMinimumWidth(sidebarMinimumWidth);
    sidebar_->setMaximumWidth(sidebarMaximumWidth);
    split_->addWidget(sidebar_);
    split_->addWidget(content_);
    // On window resize the sidebar keeps its width and the content takes the change.
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    // Content is given a value far larger than any window so it takes the remaining width; the
    // sidebar stays within its minimum and maximum widths.
    split_->setSizes({sidebarIdealWidth, 100000});
    column->addWidget(split_, 1);

    // Parented to the content, so the bar appears over the content pane, not the sidebar. It uses
    // the host's confirm and report.
    selectionBar_ = new SelectionBar(*model_, ThumbnailCache::shared(), SelectionBar::Hooks{actions_.confirm, actions_.report}, content_);
    // Parented to the view; no pointer is kept, and it is deleted with the view.
    new GalleryAutoscroller(*this, model_->selection(), this);

    connect(model_, &GalleryModel::mediaCountsChanged, this,
            [this] { mediaPicker_->setCounts(model_->mediaCounts()); });
    connect(&model_->settings(), &AppSettings::mediaFilterChanged, mediaPicker_, &MediaPicker::setFilter);
    // Without this check, the model echoing text it got from the field would reset the field's
    // cursor. It would also emit textChanged and restart the search timer.
    connect(model_, &GalleryModel::searchTextChanged, this, [this] {
        if (searchField_->text() != model_->searchText())
            searchField_->setText(model_->searchText());
    });
    // Applies the initial context so the button's enabled state and tooltip match it from the
    // start.
    setNewFlowEntry(newFlow_);
}

void GalleryView::buildToolbar()
{
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("galleryToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setIconSize(QSize(16, 16));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    captureButton_ = new QToolButton(toolbar_);
    captureButton_->setText(QStringLiteral("Capture"));
    captureButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Shows Ctrl+1 in the platform's native form; this tooltip only names the key.
    captureButton_->setToolTip(QStringLiteral("Capture a new flow (%1)")
                                   .arg(QKeySequence(Qt::CTRL | Qt::Key_1).toString(QKeySequence::NativeText)));
    connect(captureButton_, &QToolButton::clicked, this, [this] {
        if (actions_.onShowCapture)
            actions_.onShowCapture();
    });
    captureButton_->setVisible(static_cast<bool>(actions_.onShowCapture));
    toolbar_->addWidget(captureButton_);

    auto* spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);

    mediaPicker_ = new MediaPicker(toolbar_);
    mediaPicker_->setCounts(model_->mediaCounts());
    mediaPicker_->setFilter(model_->settings().mediaFilter());
    connect(mediaPicker_, &MediaPicker::filterChosen, this,
            [this](MediaFilter filter) { model_->settings().setMediaFilter(filter); });
    toolbar_->addWidget(mediaPicker_);

    newFlowButton_ = new QToolButton(toolbar_);
    newFlowButton_->setText(QStringLiteral("New flow"));
    newFlowButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(newFlowButton_, &QToolButton::clicked, this, [this] {
        if (actions_.onNewFlow)
            actions_.onNewFlow();
    });
    // A widget in a toolbar is shown or hidden through the QAction that addWidget returns.
    QAction* newFlowItem = toolbar_->addWidget(newFlowButton_);
    newFlowItem->setVisible(static_cast<bool>(actions_.onNewFlow));

    searchField_ = new QLineEdit(toolbar_);
    searchField_->setObjectName(QStringLiteral("gallerySearch"));
    searchField_->setPlaceholderText(QStringLiteral("Search"));
    searchField_->setMinimumWidth(220);
    searchField_->setMaximumWidth(320);
    // Both search-field actions start with empty icons; updateIcons fills them in.
    searchIcon_ = searchField_->addAction(QIcon(), QLineEdit::LeadingPosition);
    // Not the field's own clear button: that one fades in and out over ten frames, each one
    // more repaint of the window on the keys that already cost the most (the first letter
    // and the clear). This one comes and goes with the text at once.
    clearSearch_ = searchField_->addAction(QIcon(), QLineEdit::TrailingPosition);
    clearSearch_->setObjectName(QStringLiteral("clearSearch"));
    clearSearch_->setVisible(false);
    connect(clearSearch_, &QAction::triggered, searchField_, &QLineEdit::clear);
    connect(searchField_, &QLineEdit::textChanged, clearSearch_,
            [this](const QString& text) { clearSearch_->setVisible(!text.isEmpty()); });
    // Keys typed faster than the list follows are taken together: the search runs once the
    // keys already waiting are in the field.
    searchLater_ = new QTimer(this);
    searchLater_->setSingleShot(true);
    searchLater_->setInterval(0);
    connect(searchLater_, &QTimer::timeout, this, [this] { model_->setSearchText(searchField_->text()); });
    connect(searchField_, &QLineEdit::textChanged, searchLater_, qOverload<>(&QTimer::start));
    toolbar_->addWidget(searchField_);
    // Ctrl+F (the desktop's Find keys) goes to the search field.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        searchField_->setFocus(Qt::ShortcutFocusReason);
        searchField_->selectAll();
    });

    updateIcons();
}

// The button is enabled only when the context names an application, and its tooltip says why.
void GalleryView::setNewFlowEntry(const NewFlowEntryContext& context)
{
    newFlow_ = context;
    const bool enabled = context.application.has_value();
    newFlowButton_->setEnabled(enabled);
    newFlowButton_->setToolTip(newFlowHelp(enabled));
}

QString GalleryView::newFlowHelp(bool enabled)
{
    return enabled ? QStringLiteral("Create an empty flow") : QStringLiteral("Select an application first");
}

void GalleryView::setSidebarVisible(bool visible) { sidebar_->setVisible(visible); }

// isHidden() reports the sidebar's own flag, so the answer holds even while the view itself is not
// shown.
bool GalleryView::isSidebarVisible() const { return !sidebar_->isHidden(); }

void GalleryView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        updateIcons();
        mediaPicker_->restyle();
    }
    QWidget::changeEvent(event);
}

void GalleryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on every show, after the base handler, so returning to the section picks up the current
    // application and any scroll requested while it was hidden.
    model_->syncApp();
    model_->consumePendingScroll();
}

// Button glyphs use the primary text colour and the search glyph the secondary one. The clear icon
// comes from the style, as it would for the line edit.
void GalleryView::updateIcons()
{
    const QColor ink = Palette::textPrimary().resolved(widgetColorScheme(*this));
    const QColor muted = Palette::textSecondary().resolved(widgetColorScheme(*this));
    captureButton_->setIcon(symbolIcon(Symbol::scope, ink));
    newFlowButton_->setIcon(symbolIcon(Symbol::plus, ink));
    searchIcon_->setIcon(symbolIcon(Symbol::search, muted));
    clearSearch_->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton, nullptr, searchField_));
}

}  // namespace zembra
