/*
 * Holds one main window's library and swaps its page between the capture screen and the flow
 * library, rebuilding the page when the section, the library folder or the library's lock changes.
 * Menu commands arrive through the shared AppNotifier, and each handler acts only while this root
 * is its target. Commands take a busy() guard, turn away a library held by another program, ask
 * through dialogs_, run their work in the background under waitFor, and report with message. The
 * busy count and closeWhenIdle_ tie commands to the window's close: a close asked meanwhile runs
 * once the last guard is released.
 */
#include "app/root_view.h"

#include "app/capture_placeholder.h"
#include "app/leftover_offer.h"
#include "design/palette.h"
#include "gallery/gallery_model.h"
#include "gallery/gallery_search_index.h"
#include "library/category_suggestions.h"
#include "library/flow_library.h"
#include "library/library_grouping.h"
#include "models/error_text.h"
#include "shell/app_notifier.h"
#include "shell/settings_tab.h"
#include "storage/app_settings.h"
#include "views/capture/leftover_resumer.h"
#include "views/common/leave_guard.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"
#include "views/gallery/gallery_view.h"
#include "views/gallery/standard_figma_services.h"
#include "views/redaction/library_editor.h"
#include "views/common/plain_text.h"

#include <QDir>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace zembra {
namespace {

// The text of the failure a background task ended with.
QString failureText(std::exception_ptr failure)
{
    return errorText(std::move(failure), QStringLiteral("An unknown error occurred."));
}

// Shared by export and delete, the two commands that act on the selected application.
const QString selectFirst = QStringLiteral("Select an application in the Flow library first.");

}  // namespace

// The library is made before the search index built over it, and both before showSection at the
// end builds the first page on them; without given dialogs the desktop's are used.
RootView::RootView(AppSettings& settings, RootHooks hooks, std::shared_ptr<RootDialogs> dialogs, QWidget* parent)
    : QWidget(parent), settings_(settings), hooks_(std::move(hooks)), dialogs_(std::move(dialogs))
{
    if (!dialogs_)
        dialogs_ = std::make_shared<DesktopDialogs>();
    library_ = hooks_.recognizer ? std::make_unique<FlowLibrary>(settings_, hooks_.recognizer)
                                 : std::make_unique<FlowLibrary>(settings_);
    searchIndex_ = std::make_unique<GallerySearchIndex>(*library_);

    setMinimumSize(minimumWidth, minimumHeight);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    // Every root connects to the one shared notifier, so each handler checks isTarget: only the
    // root the notifier targets acts on a menu command, the others ignore it.
    AppNotifier& notifier = AppNotifier::shared();
    connect(&notifier, &AppNotifier::exportApplicationRequested, this, [this] {
        if (isTarget())
            exportApplication();
    });
    connect(&notifier, &AppNotifier::importApplicationRequested, this, [this] {
        if (isTarget())
            importApplication();
    });
    connect(&notifier, &AppNotifier::deleteApplicationRequested, this, [this] {
        if (isTarget())
            deleteApplication();
    });
    // Categorizing needs the hook and a library of this program; refusedInUse also tells the user
    // why it is turned away.
    connect(&notifier, &AppNotifier::categorizeFlowRequested, this, [this] {
        if (isTarget() && hooks_.showCategorizeSheet && !refusedInUse())
            hooks_.showCategorizeSheet(*this);
    });
    connect(&notifier, &AppNotifier::showSectionRequested, this, [this](const QString& section) {
        if (isTarget())
            showSectionRequested(section);
    });
    // A new folder rebuilds only a library page; libraryFolderChanged leaves a capture page and
    // its session alone.
    connect(&settings_, &AppSettings::rootFolderPathChanged, this, &RootView::libraryFolderChanged);
    // The new-flow entry is made from the selected application and the library's applications, so
    // a change to either refreshes it on a shown gallery.
    connect(&settings_, &AppSettings::selectedAppChanged, this, [this] {
        if (gallery_)
            gallery_->setNewFlowEntry(newFlowEntry());
    });
    connect(library_.get(), &FlowLibrary::summariesChanged, this, [this] {
        if (gallery_)
            gallery_->setNewFlowEntry(newFlowEntry());
    });
    connect(library_.get(), &FlowLibrary::inUseChanged, this, &RootView::libraryInUseChanged);

    showSection();
}

RootView::~RootView()
{
    // The pages observe the library: they go first, those still leaving too.
    for (const QPointer<QWidget>& page : std::exchange(leaving_, {}))
        delete page.data();
    // Deleting the page in the body, before the members go, keeps library_ alive for the page's
    // teardown; gallery_ is that same page when the library is shown, so it is only cleared.
    delete page_;
    page_ = nullptr;
    gallery_ = nullptr;
}

void RootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show clears the focus and offers leftovers; a window hidden and shown again
    // asks nothing.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // A window opens with nothing focused: the search field would otherwise take the first keys.
    QTimer::singleShot(0, this, [this] {
        if (QWidget* focused = window()->focusWidget())
            focused->clearFocus();
        offerLeftovers();
    });
}

void RootView::offerLeftovers()
{
    if (library_->inUse())
        return;  // another program's sessions: neither removed nor offered
    LeftoverOffer::ask(*dialogs_, window(), settings_.rootFolderPath(),
                       [this](const QString& sessionID, LeftoverOffer::TakeUp how) {
                           // A leftover resumes as a session of its own, so any append target goes
                           // before setSection builds the capture page from it.
                           appendTarget_.reset();
                           setSection(AppSection::capture);
                           // setSection keeps the old section when the current capture session
                           // refuses to be left; the leftover is then not taken up.
                           if (section_ != AppSection::capture)
                               return;
                           // Nothing is resumed when the capture screen isn't a LeftoverResumer.
                           if (auto* resumer = dynamic_cast<LeftoverResumer*>(capture_.data()))
                               resumer->resumeLeftover(sessionID, how == LeftoverOffer::TakeUp::saveAsFlow);
                       });
}

void RootView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateBackIcon();
}

void RootView::updateBackIcon()
{
    // The icon is painted in the palette's primary text colour for the widget's scheme, so it is
    // redone on each palette change; with no capture page there is no button and nothing happens.
    if (auto* back = findChild<QToolButton*>(QStringLiteral("showLibraryButton")))
        back->setIcon(symbolIcon(Symbol::grid, Palette::textPrimary().resolved(widgetColorScheme(*this))));
}

bool RootView::isTarget() const { return AppNotifier::shared().isTarget(this); }

NewFlowEntryContext RootView::newFlowEntry() const
{
    return NewFlowEntryContext::make(settings_.selectedApp(), CategorySuggestions{library_->summaries()}.applications());
}

QString RootView::title() const
{
    return section_ == AppSection::capture ? QStringLiteral("Capture") : QStringLiteral("Flow library");
}

// Asking for the section already shown rebuilds nothing. Going to the library drops any append
// target, so the next capture starts a new flow.
void RootView::setSection(AppSection section)
{
    if (section == section_)
        return;
    if (!confirmLeave())
        return;
    section_ = section;
    if (section == AppSection::flows)
        appendTarget_.reset();
    showSection();
    Q_EMIT sectionChanged(section_);
}

bool RootView::confirmLeave()
{
    // Only a capture screen that is a LeaveGuard can hold the root on its page; anything else lets
    // it go.
    if (auto* guard = dynamic_cast<LeaveGuard*>(capture_.data()))
        return guard->confirmLeave();
    return true;
}

std::optional<std::function<void()>> RootView::askToLeave()
{
    if (auto* guard = dynamic_cast<LeaveGuard*>(capture_.data()))
        return guard->askToLeave();
    // An empty function means nothing to do on leaving; no value at all means the user cancelled,
    // which MainWindow::askBeforeClose takes as staying.
    return std::function<void()>{};
}

void RootView::setSidebarVisible(bool visible)
{
    sidebarVisible_ = visible;
    if (gallery_)
        gallery_->setSidebarVisible(visible);
}

void RootView::showSection()
{
    // The old page may be the gallery itself, and it is going; buildLibraryPage sets gallery_
    // again when it makes one.
    gallery_ = nullptr;
    if (page_) {
        // The switch may come from a button of the page itself (a band's "Add screens", the
        // way back to the library): the page leaves the window now and is deleted once that
        // button's event is over.
        layout_->removeWidget(page_);
        page_->hide();
        page_->setParent(nullptr);
        // leaving_ holds guarded pointers, so pages already deleted show up as null and are
        // dropped here, keeping the list to those still waiting.
        leaving_.removeAll(nullptr);
        leaving_.append(page_);
        page_->deleteLater();
    }
    // Cleared for both kinds of page; only a built capture screen sets it again, and confirmLeave,
    // askToLeave and offerLeftovers go by it.
    capture_ = nullptr;
    page_ = section_ == AppSection::capture ? buildCapturePage() : buildLibraryPage();
    layout_->addWidget(page_);
    page_->show();
    // A scroll asked while no gallery was shown, such as a flow saved from capture, goes to the
    // gallery just built, once.
    if (gallery_ && pendingScroll_)
        gallery_->model().setPendingScrollFlow(std::exchange(pendingScroll_, std::nullopt));
    Q_EMIT titleChanged(title());
}

QWidget* RootView::buildCapturePage()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QToolBar(page);
    bar->setObjectName(QStringLiteral("captureToolbar"));
    bar->setMovable(false);
    bar->setIconSize(QSize(16, 16));
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("showLibraryButton"));
    back->setText(QStringLiteral("Flow library"));
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setToolTip(QStringLiteral("Show the flow library (%1)")
                         .arg(QKeySequence(Qt::CTRL | Qt::Key_2).toString(QKeySequence::NativeText)));
    connect(back, &QToolButton::clicked, this, [this] { setSection(AppSection::flows); });
    bar->addWidget(back);
    column->addWidget(bar);
    // Called once the button exists, since updateBackIcon finds it by object name; the old page
    // was unparented in showSection, so the button found is this page's.
    updateBackIcon();

    // problem_ is set on the capture page too, so libraryInUseChanged can tell that an in-use
    // notice is shown.
    if (library_->inUse()) {
        // Another program's library: no session of this one writes into it.
        problem_ = LibraryFolderProblem::inUse(settings_.rootFolderPath(), *library_->inUse());
        column->addWidget(buildProblemPage(*problem_), 1);
        return page;
    }
    problem_.reset();
    auto onSaved = [this](const QString& folderName) { flowSaved(folderName); };
    // Without a capture builder the placeholder stands in, given the same append target.
    QWidget* capture = hooks_.makeCapture ? hooks_.makeCapture(settings_, appendTarget_, onSaved, page)
                                          : new CapturePlaceholder(appendTarget_, page);
    capture->setObjectName(QStringLiteral("captureScreen"));
    capture_ = capture;
    column->addWidget(capture, 1);
    return page;
}

QWidget* RootView::buildLibraryPage()
{
    // The folder's own problem is checked first and wins over the lock; with either, the problem
    // page is shown and gallery_ stays null.
    problem_ = LibraryFolderProblem::check(settings_.rootFolderPath());
    if (!problem_ && library_->inUse())
        problem_ = LibraryFolderProblem::inUse(settings_.rootFolderPath(), *library_->inUse());
    if (problem_)
        return buildProblemPage(*problem_);

    GalleryActions actions;
    actions.onShowCapture = [this] { setSection(AppSection::capture); };
    if (hooks_.showNewFlowSheet)
        actions.onNewFlow = [this] { hooks_.showNewFlowSheet(*this); };
    actions.onAddScreens = [this](const FlowSummary& flow) { addScreens(flow); };
    actions.onOpenScreen = [this](const FlowSummary& flow, const QString& file, LibraryEditorHooks hooks) {
        openScreen(flow, file, std::move(hooks));
    };
    // The hooks' Figma services when available, otherwise the standard ones; either way the
    // settings link opens this window's Figma tab.
    actions.figma = hooks_.figma.available() ? hooks_.figma : standardFigmaServices();
    actions.figma.openFigmaSettings = [this] { openFigmaSettings(); };
    actions.onReveal = [this](const QString& path) { dialogs_->reveal(path); };
    // Buttons are {Cancel, action}, so only index 1 confirms: Escape picks Cancel at 0, and a
    // dismissed alert gives -1, both false.
    actions.confirm = [this](const QString& text, const QString& action) {
        const auto guard = busy();  // a close meanwhile waits for the answer
        RootDialogs::Alert alert;
        alert.message = text;
        alert.buttons = {QStringLiteral("Cancel"), action};
        alert.destructive = 1;
        return dialogs_->alert(window(), alert) == 1;
    };
    actions.report = [this](const QString& text, const QString& informative) { message(text, informative); };
    // The search index belongs to the root, not the page, so each new gallery model reuses it.
    auto* model = new GalleryModel(*library_, settings_, *searchIndex_);
    gallery_ = new GalleryView(model, std::move(actions), hooks_.gallery, newFlowEntry(), this);
    gallery_->setSidebarVisible(sidebarVisible_);
    return gallery_;
}

QWidget* RootView::buildProblemPage(const LibraryFolderProblem& problem)
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("libraryFolderProblem"));
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    auto* text = new QLabel(problem.text(), page);
    text->setObjectName(QStringLiteral("problemText"));
    PlainText::apply(*text);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    QFont big = text->font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    big.setBold(true);
    text->setFont(big);
    column->addWidget(text);
    auto* hint = new QLabel(problem.hint(), page);
    hint->setObjectName(QStringLiteral("problemHint"));
    PlainText::apply(*hint);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);
    // Ninety average characters wide; the minimum height is then taken for that width, so the
    // wrapped hint isn't cut off.
    hint->setFixedWidth(hint->fontMetrics().averageCharWidth() * 90);  // a line the eye can follow
    hint->setMinimumHeight(hint->heightForWidth(hint->width()));
    column->addWidget(hint, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    if (problem.isInUse()) {
        auto* retry = new QPushButton(QStringLiteral("Try Again"), page);
        retry->setObjectName(QStringLiteral("tryAgainButton"));
        // Try Again reloads the library; when its in-use state changes, libraryInUseChanged
        // rebuilds this page.
        connect(retry, &QPushButton::clicked, this, [this] { library_->reload(); });
        row->addWidget(retry);
    }
    // Open Here is offered only for the inUseUnchecked kind, and openOverruling checks the kind
    // again before asking.
    if (problem.kind == LibraryFolderProblem::Kind::inUseUnchecked) {
        auto* overrule = new QPushButton(QStringLiteral("Open Here…"), page);
        overrule->setObjectName(QStringLiteral("openHereButton"));
        connect(overrule, &QPushButton::clicked, this, &RootView::openOverruling);
        row->addWidget(overrule);
    }
    auto* choose = new QPushButton(QStringLiteral("Choose Folder…"), page);
    choose->setObjectName(QStringLiteral("chooseFolderButton"));
    connect(choose, &QPushButton::clicked, this, &RootView::chooseLibraryFolder);
    row->addWidget(choose);
    row->addStretch(1);
    column->addSpacing(12);
    column->addLayout(row);
    column->addStretch(1);
    return page;
}

void RootView::chooseLibraryFolder()
{
    const std::optional<QString> folder = dialogs_->chooseFolder(window(), QString());
    if (!folder)
        return;
    // Choosing the folder already set changes no setting, so the page is rebuilt here directly
    // instead of through rootFolderPathChanged.
    if (*folder == settings_.rootFolderPath()) {
        library_->reload();  // the same folder, perhaps fixed or let go meanwhile: look again
        libraryFolderChanged();
    }
    else
        settings_.setRootFolderPath(*folder);
}

void RootView::libraryFolderChanged()
{
    // A capture page isn't rebuilt: its session keeps the folder it began in, as flowSaved's
    // absolute-path case shows.
    if (section_ == AppSection::flows)
        showSection();
}

void RootView::libraryInUseChanged()
{
    // Cases: free and no in-use notice shown, nothing to do; held while a capture screen runs, it
    // stays; otherwise the page is rebuilt, and a notice that has just cleared also brings the
    // leftover offer.
    const bool inUse = library_->inUse().has_value();
    const bool shown = problem_ && problem_->isInUse();
    if (!inUse && !shown)
        return;
    // A capture screen is never built on another program's library, so one shown stays.
    if (section_ == AppSection::capture && !shown && capture_)
        return;
    showSection();
    if (shown && !inUse)
        offerLeftovers();  // the library's open, now that it is this program's
}

void RootView::openOverruling()
{
    if (!problem_ || problem_->kind != LibraryFolderProblem::Kind::inUseUnchecked)
        return;
    // The owner's host names the other computer when the lock recorded one; otherwise a generic
    // phrase is used.
    const QString host = problem_->owner && !problem_->owner->host.isEmpty() ? problem_->owner->host
                                                                             : QStringLiteral("the other computer");
    RootDialogs::Alert alert;
    alert.message = QStringLiteral("Open the library here?");
    alert.informative = QStringLiteral("Do so only if Zembra no longer runs on “%1”. If it still has the library open "
                                       "there, changes made in both can be lost.")
                            .arg(host);
    alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Open Here")};
    alert.destructive = 1;
    // Cancel is index 0 and the default; only index 1 overrules the lock.
    if (dialogs_->alert(window(), alert) != 1)
        return;
    library_->openOverruling();
}

bool RootView::refusedInUse()
{
    const std::optional<LibraryLock::Refused>& refused = library_->inUse();
    if (!refused)
        return false;
    // Tells the user, with the same text and hint as the problem page, why the command is turned
    // away; the caller then stops.
    const LibraryFolderProblem problem = LibraryFolderProblem::inUse(settings_.rootFolderPath(), *refused);
    message(problem.text(), problem.hint());
    return true;
}

std::shared_ptr<void> RootView::busy()
{
    // The returned pointer holds no object, only a deleter that counts down. Guards nest: with an
    // export's guard and a confirm's both held, busy_ is 2, and releasing one leaves 1 and no
    // close.
    ++busy_;
    return std::shared_ptr<void>(nullptr, [this](void*) {
        if (--busy_ > 0 || !closeWhenIdle_)
            return;
        closeWhenIdle_ = false;
        // After the command has returned: nothing of it is on the stack when the window goes.
        QTimer::singleShot(0, window(), &QWidget::close);
    });
}

void RootView::closeWhenIdle()
{
    closeWhenIdle_ = true;
    // Records whether Cancel had already been pressed when the close was asked, so waitFor doesn't
    // take that earlier Cancel as a choice to stay.
    stoppedBeforeClose_ = waiting_ && waiting_->cancelled;
}

void RootView::waitFor(const QString& label, const QFuture<void>& work, const std::shared_ptr<ProgressCounter>& counter)
{
    // waiting_ lets closeWhenIdle see the running command's counter while the dialog's loop runs.
    waiting_ = counter;
    dialogs_->wait(window(), label, work, counter.get());
    waiting_.reset();
    // Cancel after the close was asked stops the close too: the user chose to stay.
    if (closeWhenIdle_ && counter->cancelled && !stoppedBeforeClose_)
        closeWhenIdle_ = false;
}

void RootView::message(const QString& text, const QString& informative)
{
    // One OK button and a warning icon, the Alert defaults.
    RootDialogs::Alert alert;
    alert.message = text;
    alert.informative = informative;
    dialogs_->alert(window(), alert);
}

// ---- hand-offs ----

void RootView::flowSaved(const QString& folderName)
{
    // Reloaded first, so the saved flow is in the library's summaries and meta.
    library_->reload();
    appendTarget_.reset();
    if (QDir::isAbsolutePath(folderName)) {
        // The library folder was changed during the session, which kept the one it began in.
        setSection(AppSection::flows);
        message(QStringLiteral("The flow was saved in the library it was captured in"), folderName);
        return;
    }
    // A relative name is a folder of the current library: its meta gives the application to
    // select, or the group for flows with none.
    const std::optional<FlowMeta> meta = library_->meta(folderName);
    const QString app = meta && meta->application ? *meta->application : LibraryGrouping::sansApplication();
    settings_.setSelectedApp(app);
    // Scrolled before setSection: no gallery exists on the capture page, so the folder waits in
    // pendingScroll_ for the gallery showSection builds.
    scrollToFlow(folderName);
    setSection(AppSection::flows);
}

void RootView::scrollToFlow(const QString& folderName)
{
    // This window's gallery takes it, now or once it is shown; another window's never does.
    pendingScroll_ = folderName;
    if (gallery_)
        gallery_->model().setPendingScrollFlow(std::exchange(pendingScroll_, std::nullopt));
}

void RootView::addScreens(const FlowSummary& flow)
{
    if (refusedInUse())
        return;
    // The target is read by buildCapturePage, so it is set before the switch.
    appendTarget_ = CaptureAppendTarget{flow.folderName, flow.name, flow.id};
    setSection(AppSection::capture);
}

void RootView::openScreen(const FlowSummary& flow, const QString& filename, LibraryEditorHooks hooks)
{
    const std::optional<FlowMeta> meta = library_->meta(flow.folderName);
    if (!meta)
        return;
    // A file not found opens the first screen; with the same filename twice, the last match is
    // used.
    int index = 0;
    for (size_t i = 0; i < meta->screens.size(); ++i)
        if (meta->screens[i].filename == filename)
            index = int(i);
    openLibraryEditor(*library_, settings_, flow.folderName, *meta, index, window(), std::move(hooks));
}

QString RootView::createFlow(const std::optional<QString>& application, const QString& name,
                             const std::optional<QString>& categoryL1)
{
    const QString folder = library_->createEmptyFlow(application, name, categoryL1);
    // Selects the new flow's application, or no application when none is given, so the gallery
    // shows the group it lands in.
    settings_.setSelectedApp(application);
    scrollToFlow(folder);
    return folder;
}

// ---- commands ----

QString RootView::archiveFileName(const QString& application)
{
    // Slashes become dashes so the name is one file name: "Shop/Web" gives "Shop-Web.zembra.zip".
    QString name = application;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name + QStringLiteral(".zembra.zip");
}

QString RootView::archiveContentsNote()
{
    return QStringLiteral("The archive includes the unblurred originals of blurred screens and clips.");
}

QString RootView::deleteInformativeText(qint64 flows)
{
    if (flows == 1)
        return QStringLiteral("Its flow and all its screens will be permanently deleted. This can’t be undone.");
    return QStringLiteral("Its %1 flows and all their screens will be permanently deleted. This can’t be undone.")
        .arg(flows);
}

QString RootView::conflictMessage(int conflicts)
{
    if (conflicts == 1)
        return QStringLiteral("1 flow already exists in your library");
    return QStringLiteral("%1 flows already exist in your library").arg(conflicts);
}

void RootView::exportApplication()
{
    // The guard is taken first, so a close waits through the file dialog too, not just the work.
    const auto guard = busy();
    if (refusedInUse())
        return;
    const std::optional<QString> app = settings_.selectedApp();
    if (!app) {
        message(QStringLiteral("Nothing to export"), selectFirst);
        return;
    }
    const std::optional<QString> destination = dialogs_->saveFile(window(), archiveFileName(*app), archiveContentsNote());
    if (!destination)
        return;
    auto counter = std::make_shared<ProgressCounter>();
    counter->cancellable = true;
    // The hook's export when given, otherwise the library's own; both get the same cancel check.
    const QFuture<void> work =
        hooks_.exportApplication
            ? hooks_.exportApplication(*library_, *app, *destination, ProgressCounter::cancelCheck(counter))
            : library_->exportApplicationInBackground(*app, *destination, ProgressCounter::cancelCheck(counter));
    waitFor(QStringLiteral("Exporting “%1”…").arg(*app), work, counter);
    try {
        // waitFor has returned with the work finished; waiting on a copy of the const future
        // rethrows any failure the work stored.
        QFuture<void>(work).waitForFinished();
    } catch (...) {
        // A cancelled export has left nothing behind, and there is nothing to tell.
        if (!counter->cancelled)
            message(QStringLiteral("Couldn’t export “%1”").arg(*app), failureText(std::current_exception()));
        return;
    }
    dialogs_->reveal(*destination);
}

void RootView::importApplication()
{
    const auto guard = busy();
    if (refusedInUse())
        return;
    const std::optional<QString> archive = dialogs_->openArchive(window());
    if (!archive)
        return;
    // Two stages, each with its own counter: reading the archive, then, after any conflict
    // question, importing it.
    auto reading = std::make_shared<ProgressCounter>();
    reading->cancellable = true;
    QFuture<FlowLibrary::Inspection> inspecting =
        library_->inspectArchiveInBackground(*archive, ProgressCounter::cancelCheck(reading));
    waitFor(QStringLiteral("Reading the archive…"), QFuture<void>(inspecting), reading);
    FlowLibrary::Inspection inspection;
    try {
        // result rethrows a failure the reading stored.
        inspection = inspecting.result();
    } catch (...) {
        // A stopped unpacking has removed its folder already.
        if (!reading->cancelled)
            message(QStringLiteral("Couldn’t import the archive"), failureText(std::current_exception()));
        return;
    }
    // Cancelled but ended normally: the unpacked folder is still there and is removed here.
    if (reading->cancelled) {
        inspection.extracted.cleanup();
        return;
    }

    // With no conflict there is nothing to overwrite, so replace is only the default.
    auto resolution = FlowLibrary::ImportConflictResolution::replace;
    if (inspection.conflicts >= 1) {
        RootDialogs::Alert question;
        question.message = conflictMessage(inspection.conflicts);
        question.informative = QStringLiteral(
            "Replace overwrites the existing flows with the imported versions. Duplicate imports everything as a "
            "new application.");
        question.buttons = {QStringLiteral("Replace"), QStringLiteral("Duplicate"), QStringLiteral("Cancel")};
        question.warning = false;
        const int answer = dialogs_->alert(window(), question);
        // Answers: 0 Replace, 1 Duplicate; Cancel at 2 and a dismissed alert at -1 both remove the
        // unpacked folder and stop.
        if (answer == 1) {
            resolution = FlowLibrary::ImportConflictResolution::duplicate;
        } else if (answer != 0) {
            inspection.extracted.cleanup();
            return;
        }
    }

    auto counter = std::make_shared<ProgressCounter>();
    counter->cancellable = true;
    // The import reports its progress through the callback into the counter, which the wait's
    // dialog polls.
    QFuture<FlowLibrary::ImportResult> importing = library_->importArchiveInBackground(
        inspection.extracted, resolution, [counter](qint64 done, qint64 total) { counter->set(done, total); },
        ProgressCounter::cancelCheck(counter));
    waitFor(QStringLiteral("Importing “%1”…").arg(inspection.extracted.manifest.application), QFuture<void>(importing),
            counter);
    FlowLibrary::ImportResult result;
    try {
        result = importing.result();
    } catch (...) {
        message(QStringLiteral("Couldn’t import the archive"), failureText(std::current_exception()));
        return;
    }
    // Stopped: the flows imported so far stay, and are shown.
    if (counter->cancelled && result.imported == 0)
        return;
    // Selects the application the result names and shows the library, so the imported flows are in
    // view.
    settings_.setSelectedApp(result.application);
    setSection(AppSection::flows);
    // Flows whose adoption stands but was cut short are imported: the library's next open
    // finishes them, and the user hears so.
    const QString finishing =
        result.finishing == 0 ? QString()
        : result.finishing == 1
            ? QStringLiteral("1 imported flow had a file step fail; it will be finished the next time the library opens.")
            : QStringLiteral("%1 imported flows had a file step fail; they will be finished the next time the library "
                             "opens.")
                  .arg(result.finishing);
    // A stopped import doesn't report its failures. For example 2 failed and 5 imported into "Web"
    // reads "2 flows couldn’t be imported", then "5 of the archive’s flows were imported into
    // “Web”…", with any finishing sentence after.
    if (result.failed > 0 && !counter->cancelled) {
        message(result.failed == 1 ? QStringLiteral("1 flow couldn’t be imported")
                                   : QStringLiteral("%1 flows couldn’t be imported").arg(result.failed),
                QStringLiteral("%1 of the archive’s flows were imported into “%2”. The others are unreadable or "
                               "couldn’t be copied into the library.")
                        .arg(result.imported)
                        .arg(result.application)
                    + (finishing.isEmpty() ? QString() : QLatin1Char(' ') + finishing));
    } else if (result.finishing > 0) {
        message(QStringLiteral("“%1” was imported").arg(result.application), finishing);
    }
}

void RootView::deleteApplication()
{
    const auto guard = busy();
    if (refusedInUse())
        return;
    const std::optional<QString> app = settings_.selectedApp();
    if (!app) {
        message(QStringLiteral("Nothing to delete"), selectFirst);
        return;
    }
    qint64 flows = 0;
    // The flows are counted over all of the application's categories, for the confirmation's
    // wording.
    for (const CategoryGroup& group : library_->categories(*app))
        flows += static_cast<qint64>(group.flows.size());

    RootDialogs::Alert confirm;
    confirm.message = QStringLiteral("Delete “%1”?").arg(*app);
    confirm.informative = deleteInformativeText(flows);
    confirm.buttons = {QStringLiteral("Delete"), QStringLiteral("Cancel")};
    // Delete is first, so it is the default button as well as the destructive one; Escape picks
    // Cancel at 1.
    confirm.destructive = 0;
    if (dialogs_->alert(window(), confirm) != 0)
        return;

    // Not cancellable: the dialog offers no Cancel, and only the count is polled.
    auto counter = std::make_shared<ProgressCounter>();
    QFuture<FlowsOutcome> deleting = library_->deleteApplicationInBackground(
        *app, [counter](qint64 done, qint64 total) { counter->set(done, total); });
    waitFor(QStringLiteral("Deleting “%1”…").arg(*app), QFuture<void>(deleting), counter);
    const FlowsOutcome result = deleting.result();
    setSection(AppSection::flows);
    // Which flows are gone, which stay, and which the library's next open finishes deleting.
    const QStringList failed = result.names(StoreOutcome::Kind::failed);
    const QStringList finishing = result.names(StoreOutcome::Kind::willFinish);
    const QString later =
        finishing.isEmpty()
            ? QString()
            : QStringLiteral("Deleting %1 will be finished the next time the library opens.").arg(FlowsOutcome::quoted(finishing));
    // Parts are the unfinished names, the first failure, whether the rest went, and the later
    // note; empty ones are removed before joining with spaces.
    if (!failed.isEmpty()) {
        QStringList parts{QStringLiteral("Not deleted: %1.").arg(FlowsOutcome::quoted(failed)), result.firstFailure()};
        if (result.stood() > 0)
            parts << QStringLiteral("The other flows of “%1” were deleted.").arg(*app);
        parts << later;
        parts.removeAll(QString());
        message(failed.size() == 1 ? QStringLiteral("1 flow couldn’t be deleted")
                                   : QStringLiteral("%1 flows couldn’t be deleted").arg(failed.size()),
                parts.join(QLatin1Char(' ')));
    } else if (!finishing.isEmpty()) {
        message(QStringLiteral("“%1” was deleted").arg(*app), later);
    }
}

void RootView::openGeneralSettings()
{
    // The tab is written to the store before the hook runs, so the Settings window opens on it.
    SettingsTabStore::write(settings_.store(), SettingsTab::appearance);
    if (hooks_.openSettings)
        hooks_.openSettings();
}

void RootView::openFigmaSettings()
{
    SettingsTabStore::write(settings_.store(), SettingsTab::figma);
    if (hooks_.openSettings)
        hooks_.openSettings();
}

void RootView::showSectionRequested(const QString& section)
{
    // "settings" isn't a section of the root: it opens the Settings window; other names go through
    // appSectionFromRaw, and unknown ones are ignored.
    if (section == QLatin1String("settings")) {
        openGeneralSettings();
        return;
    }
    if (const std::optional<AppSection> s = appSectionFromRaw(section))
        setSection(*s);
}

}  // namespace zembra
