/*
 * Builds the capture screen as one column: an append banner when the model has one, the device
 * bar, the live preview, the control bar, the strip of staged screens and an error line, all
 * driven by a CaptureScreenModel that the screen creates and owns. The model's changed signal and
 * two one-second timers all call refresh, which rereads the model and pushes state into every
 * child. applyColors resolves the theme colours and then also ends in refresh. Questions go
 * through options_.confirm and staged files open through options_.openFiles; when the caller
 * leaves either one empty, the constructor fills it with a message box or the screen editor.
 */
#include "views/capture/capture_screen.h"

#include "capture/capture_keys.h"
#include "capture/capture_screen_model.h"
#include "capture/capture_wording.h"
#include "capture/finish_sheet_rules.h"
#include "design/contrast.h"
#include "design/palette.h"
#include "editor/screen_editor.h"
#include "hotkeys/global_shortcuts.h"
#include "storage/app_settings.h"
#include "views/capture/capture_control_bar.h"
#include "views/capture/capture_filmstrip.h"
#include "views/capture/capture_lightbox.h"
#include "views/capture/capture_preview.h"
#include "views/capture/device_selector.h"
#include "views/capture/finish_session_sheet.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"
#include "views/redaction/screen_editor_window.h"
#include "views/common/plain_text.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zembra {
namespace {

// Asks in a window-modal warning box that has only the two given answers. Reject is both the
// default and the Esc button, so Enter or Esc keeps things as they are. The function returns true
// only when the destructive button was the one clicked.
bool askWithMessageBox(QWidget* parent, const CaptureConfirmation& question)
{
    // The question's title becomes the box's main text, and the window title stays empty.
    QMessageBox box(QMessageBox::Warning, QString(), question.title, QMessageBox::NoButton, parent);
    PlainText::apply(box);
    box.setWindowModality(Qt::WindowModal);
    QPushButton* accept = box.addButton(question.accept, QMessageBox::DestructiveRole);
    QPushButton* reject = box.addButton(question.reject, QMessageBox::RejectRole);
    box.setDefaultButton(reject);
    box.setEscapeButton(reject);
    box.exec();
    return box.clickedButton() == accept;
}

// `top` at `alpha` over an opaque `bottom`, as one opaque colour.
QColor over(const QColor& top, double alpha, const QColor& bottom)
{
    // Each channel is mixed linearly, and the result is opaque because no alpha is passed. For
    // example, red 1.0 at alpha 0.18 over red 0.2 gives 0.18 + 0.164 = 0.344.
    return QColor::fromRgbF(top.redF() * alpha + bottom.redF() * (1 - alpha),
                            top.greenF() * alpha + bottom.greenF() * (1 - alpha),
                            top.blueF() * alpha + bottom.blueF() * (1 - alpha));
}

// A one-pixel hairline that fills its own background. applyColors sets its colour through
// QPalette::Window, but only for lines held in separators_.
QWidget* separator(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

}  // namespace

ScreenEditorWindow* CaptureScreen::lightbox() const { return lightbox_; }

CaptureScreen::CaptureScreen(AppSettings& settings, const std::optional<CaptureAppendTarget>& appendTarget,
                             std::function<void(const QString&)> onFlowSaved, CaptureScreenOptions options,
                             QWidget* parent)
    : QWidget(parent), settings_(settings), options_(std::move(options))
{
    setObjectName(QStringLiteral("captureScreenContent"));
    // The screen holds its window's focus (a click anywhere on it takes it back): a window made
    // active again, after a sheet or a question, gives the keys back to it rather than to its
    // first button, where Space would press the way back to the library.
    setFocusPolicy(Qt::ClickFocus);
    // With no confirm supplied, questions are asked in askWithMessageBox.
    if (!options_.confirm)
        options_.confirm = &askWithMessageBox;
    // With no openFiles supplied, files open in the capture lightbox. A second request while one
    // lightbox is still open is ignored, and the lightbox reports a path back so that path's tile
    // in the strip is redrawn.
    if (!options_.openFiles)
        options_.openFiles = [this](QWidget* parent, const QStringList& paths, int index) {
            if (lightbox_)
                return;  // one at a time; it covers the strip
            lightbox_ = openCaptureLightbox(parent, settings_, paths, index, [this](const QString& path) {
                if (strip_)
                    strip_->refreshTile(path);
            });
        };
    // The model is a child of the screen, so it is destroyed with it. Lambdas that can outlive the
    // screen hold it through a QPointer instead.
    model_ = new CaptureScreenModel(settings, appendTarget, std::move(onFlowSaved), options_.services, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Keys of the screen itself; the control bar's keys live on its buttons.
    stillAction_ = new QAction(QStringLiteral("Capture Screen"), this);
    stillAction_->setObjectName(QStringLiteral("captureStill"));
    stillAction_->setShortcut(CaptureKeys::still());
    // Window shortcuts act only while this screen's window is active; the background keys are
    // bound separately in bindShortcuts.
    stillAction_->setShortcutContext(Qt::WindowShortcut);
    // The still key goes to spaceKey, not to captureScreen as the global shortcut does.
    connect(stillAction_, &QAction::triggered, model_, &CaptureScreenModel::spaceKey);
    addAction(stillAction_);
    clipAction_ = new QAction(QStringLiteral("Record Clip"), this);
    clipAction_->setObjectName(QStringLiteral("captureClip"));
    clipAction_->setShortcuts(CaptureKeys::clip());
    clipAction_->setShortcutContext(Qt::WindowShortcut);
    connect(clipAction_, &QAction::triggered, model_, &CaptureScreenModel::startVideo);
    addAction(clipAction_);

    // The banner row is built only when the model has banner text at construction. refresh later
    // only hides or shows it, so a screen created without a banner never gets one.
    if (const std::optional<QString> banner = model_->bannerText()) {
        bannerRow_ = new QWidget(this);
        bannerRow_->setObjectName(QStringLiteral("appendBanner"));
        bannerRow_->setAutoFillBackground(true);
        auto* row = new QHBoxLayout(bannerRow_);
        row->setContentsMargins(20, 10, 20, 10);
        row->setSpacing(8);
        bannerIcon_ = new QLabel(bannerRow_);
        bannerText_ = new QLabel(*banner, bannerRow_);
        bannerText_->setObjectName(QStringLiteral("appendBannerText"));
        PlainText::apply(*bannerText_);
        QFont medium = bannerText_->font();
        medium.setWeight(QFont::Medium);
        bannerText_->setFont(medium);
        row->addWidget(bannerIcon_);
        row->addWidget(bannerText_);
        row->addStretch(1);
        column->addWidget(bannerRow_);
    }

    toolbar_ = new QWidget(this);
    toolbar_->setObjectName(QStringLiteral("captureDeviceBar"));
    auto* tools = new QHBoxLayout(toolbar_);
    tools->setContentsMargins(20, 12, 20, 12);
    selector_ = new DeviceSelector(model_->devices(), toolbar_);
    tools->addWidget(selector_);
    tools->addStretch(1);
    sound_ = new QToolButton(toolbar_);
    sound_->setObjectName(QStringLiteral("captureSoundToggle"));
    sound_->setFixedSize(34, 30);
    sound_->setIconSize(QSize(16, 16));
    // Clicking the toggle leaves focus on the screen, which is where the window keys are handled.
    sound_->setFocusPolicy(Qt::NoFocus);
    connect(sound_, &QToolButton::clicked, model_, &CaptureScreenModel::toggleSound);
    tools->addWidget(sound_);
    column->addWidget(toolbar_);

    separators_ << separator(this);
    column->addWidget(separators_.back());
    // The preview pulls frames on its own through this callback; the lambda holds the address of
    // the model's capture object as it is at this point.
    preview_ = new CapturePreview([capture = &model_->capture()] { return capture->liveFrame(); }, this);
    column->addWidget(preview_, 1);
    separators_ << separator(this);
    column->addWidget(separators_.back());
    // Start, stop and cancel go straight to the model, and the screen sees their outcome only
    // through changed and refresh.
    bar_ = new CaptureControlBar([this] { model_->startSession(); }, [this] { model_->stop(); },
                                 [this] { model_->cancelSession(); }, this);
    column->addWidget(bar_);
    // The strip's separator is also added to separators_ so it takes the hairline colour, while
    // refresh shows it only together with the strip.
    stripSeparator_ = separator(this);
    separators_ << stripSeparator_;
    column->addWidget(stripSeparator_);

    CaptureFilmstrip::Actions stripActions;
    stripActions.onDelete = [this](const QString& path) {
        // The session addresses staged files by file name alone, so the directory part of the path
        // is dropped.
        model_->session().deleteStaged(QFileInfo(path).fileName());
    };
    // Files open over the top-level window through whichever openFiles is in effect.
    stripActions.onOpen = [this](const QStringList& paths, int index) { options_.openFiles(window(), paths, index); };
    strip_ = new CaptureFilmstrip(std::move(stripActions), this);
    column->addWidget(strip_);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("captureErrorLine"));
    PlainText::apply(*error_);
    error_->setContentsMargins(20, 0, 20, 8);
    error_->setWordWrap(true);
    QFont caption = error_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    error_->setFont(caption);
    column->addWidget(error_);

    // clock_ advances the session time shown on the control bar; it runs only while recording, as
    // refresh arranges.
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, &CaptureScreen::refresh);
    clipClock_.setInterval(1000);
    // A precise timer keeps the one-second ticks of the clip clock from drifting away from whole
    // seconds of the clip.
    clipClock_.setTimerType(Qt::PreciseTimer);
    connect(&clipClock_, &QTimer::timeout, this, &CaptureScreen::refresh);
    connect(model_, &CaptureScreenModel::changed, this, &CaptureScreen::refresh);
    // The model only requests the finish sheet and the cancel question; the screen answers them
    // with a sheet or a confirm.
    connect(model_, &CaptureScreenModel::finishSheetRequested, this, &CaptureScreen::showFinishSheet);
    connect(model_, &CaptureScreenModel::cancelConfirmationRequested, this, &CaptureScreen::askToCancel);
    applyColors();
    refresh();
}

CaptureScreen::~CaptureScreen()
{
    // The sheet deletes itself on close, which leaves the QPointer null; deleting null does
    // nothing.
    delete sheet_.data();
}

QString CaptureScreen::leaveTitle(qint64 screenCount, bool clip)
{
    // The middle of the sentence, naming what would be lost, comes from CaptureWording::lost.
    return QStringLiteral("Leave the capture session? ") + CaptureWording::lost(screenCount, clip) +
           QStringLiteral(" will be lost.");
}

// Returns one of three results. An empty function means there is no session and nothing to do.
// nullopt means the user chose to stay. Otherwise the result is the action that discards the
// session, for the caller to run when it leaves.
std::optional<std::function<void()>> CaptureScreen::askToLeave()
{
    if (!model_->session().isRecording())
        return std::function<void()>{};
    // Without work to lose, the screen leaves without asking, but the returned action still
    // discards the running session.
    if (model_->hasWorkToLose()) {
        const CaptureConfirmation question{leaveTitle(model_->session().screenCount(),
                                                      model_->session().isRecordingVideo()),
                                           QStringLiteral("Discard session"), QStringLiteral("Keep")};
        if (!confirm(question))
            return std::nullopt;
    }
    // The returned action may run after the screen is gone, so it checks that the model is alive
    // and still recording at that moment.
    const QPointer<CaptureScreenModel> model(model_);
    return [model] {
        if (model && model->session().isRecording())
            model->discardSession();
    };
}

void CaptureScreen::resumeLeftover(const QString& sessionID, bool thenSave)
{
    model_->resumeLeftover(sessionID, thenSave);
}

// Every question is parented to the top-level window so it stays modal to it.
bool CaptureScreen::confirm(const CaptureConfirmation& question) { return options_.confirm(window(), question); }

void CaptureScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Taking focus on each showing sends the window's keys to the screen rather than to its first
    // button.
    setFocus(Qt::OtherFocusReason);
    model_->appear();
    // Rebinding on every showing lets the global keys follow whichever capture screen was shown
    // last.
    bindShortcuts();
}

void CaptureScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
}

void CaptureScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void CaptureScreen::bindShortcuts()
{
    // Without a GlobalShortcuts object there are no background keys at all.
    if (!options_.shortcuts)
        return;
    // Replaces the bindings of an earlier showing, so the keys act on the screen now shown.
    const QPointer<CaptureScreenModel> model(model_);
    // The handlers hold the model through a QPointer, so a key pressed after the screen is gone
    // does nothing.
    options_.shortcuts->setHandler(GlobalShortcuts::captureScreen, [model] {
        if (model)
            model->captureScreen();
    });
    options_.shortcuts->setHandler(GlobalShortcuts::toggleVideo, [model] {
        if (model)
            model->toggleVideo();
    });
}

// Rebuilds every child's state from the model on each call. Costly steps, such as creating the
// fade effect, redrawing the icon and restarting a timer, are guarded so they happen only when
// something changed.
void CaptureScreen::refresh()
{
    const CaptureScreenModel& m = *model_;
    const SessionController& session = m.session();
    const bool recording = session.isRecording();
    const Date now = Date::now();

    selector_->setConnected(m.connected());
    selector_->setEnabled(!recording);
    selector_->setToolTip(recording ? QStringLiteral("Stop the flow to switch camera") : QString());
    // Only a missing or superfluous effect is changed, so refresh does not make a new opacity
    // effect on every tick.
    if (auto* effect = selector_->graphicsEffect(); !recording && effect)
        selector_->setGraphicsEffect(nullptr);
    else if (recording && !effect) {
        auto* faded = new QGraphicsOpacityEffect(selector_);
        faded->setOpacity(0.5);
        selector_->setGraphicsEffect(faded);
    }

    const bool soundOn = settings_.shutterSoundEnabled();
    const ColorScheme scheme = widgetColorScheme(*this);
    // Icons are drawn only when what they show changes: refresh runs on every model change.
    if (soundIconState_ != std::make_pair(soundOn, scheme)) {
        soundIconState_ = std::make_pair(soundOn, scheme);
        sound_->setIcon(symbolIcon(soundOn ? Symbol::speakerOn : Symbol::speakerOff,
                                   (soundOn ? Palette::textPrimary() : Palette::textSecondary()).resolved(scheme), 16));
        sound_->setToolTip(soundOn ? QStringLiteral("Mute capture sound") : QStringLiteral("Unmute capture sound"));
    }

    CapturePreview::State preview;
    preview.permission = m.effectivePermission();
    preview.hasDevice = m.hasDevice();
    preview.isRecording = recording;
    preview.isRecordingVideo = m.capture().isRecordingVideo();
    preview.justCaptured = m.justCaptured();
    preview.aspect = m.aspect();
    if (const std::optional<QString> stopped = m.sourceStopped())
        preview.sourceStopped = std::make_pair(CaptureScreenModel::sourceStoppedTitle, *stopped);
    // The REC clock is shown only once the clip has a start time.
    if (m.videoStartedAt())
        preview.clock = CaptureWording::clock(m.videoStartedAt(), now);
    preview_->setState(preview);

    // The bar gets the current time as well, so the session duration it shows agrees with the clip
    // clock computed above.
    bar_->setState(CaptureControlBar::State{recording, session.screenCount(), session.startedAt(),
                                            m.capture().isRunning()},
                   now);

    stripSeparator_->setVisible(recording);
    strip_->setVisible(recording);
    if (recording) {
        // Thumbnails of the staged screens, in session order.
        const QStringList staged = session.stagedThumbnails();
        strip_->setFiles(staged, session.screenCount(), m.aspect());
        // Captures made while the lightbox is open (by the global shortcut) join its list.
        if (lightbox_) {
            const QStringList& open = lightbox_->editor().imageURLs();
            // New captures are appended only when the open list is a prefix of the staged list.
            // With [a,b] open and [a,b,c,d] staged, c and d are added. After a deletion leaves
            // [b,c] staged, the prefix differs and nothing is added.
            if (staged.size() > open.size() && staged.mid(0, open.size()) == open)
                lightbox_->editor().appendScreens(staged.mid(open.size()));
        }
    }
    else
        strip_->setFiles({}, 0, m.aspect());

    // The window keys work only during a session.
    stillAction_->setEnabled(recording);
    clipAction_->setEnabled(recording);

    if (bannerRow_) {
        // A session's end drops the target: the next one makes a new flow.
        bannerRow_->setVisible(m.bannerText().has_value());
        bannerText_->setText(m.bannerText().value_or(QString()));
    }
    error_->setVisible(m.errorMessage().has_value());
    error_->setText(m.errorMessage().value_or(QString()));

    // The timer is started only when it is inactive, because starting a running QTimer would
    // restart its phase on each refresh.
    if (recording && !clock_.isActive())
        clock_.start();
    else if (!recording)
        clock_.stop();
    // The REC clock turns on whole seconds of the clip, counted from its first frame.
    if (m.videoStartedAt() != clipClockStart_) {
        // A new clip start restarts the timer so its ticks fall on the clip's whole seconds, and a
        // cleared start leaves it stopped.
        clipClockStart_ = m.videoStartedAt();
        clipClock_.stop();
        if (clipClockStart_)
            clipClock_.start();
    }
}

// Resolves every custom colour for the widget's current colour scheme. It runs at construction and
// on each palette change, and it ends in refresh so the sound icon, whose cache is keyed by
// scheme, is redrawn.
void CaptureScreen::applyColors()
{
    const ColorScheme scheme = widgetColorScheme(*this);
    update();
    const QColor background = Palette::windowBackground().resolved(scheme);
    const QColor hairline = Palette::separator().resolved(scheme);
    for (QWidget* line : separators_) {
        // Hairlines are translucent: blended over the background so the fill is opaque.
        QPalette linePal = line->palette();
        linePal.setColor(QPalette::Window, over(hairline, hairline.alphaF(), background));
        line->setPalette(linePal);
    }
    // HexArgb keeps the alpha of the translucent surface and separator colours in the style sheet.
    sound_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 9px; }")
                              .arg(Palette::surface().resolved(scheme).name(QColor::HexArgb),
                                   Palette::separator().resolved(scheme).name(QColor::HexArgb)));
    // The signal red, deepened (or lightened) as far as the caption needs on the window.
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(
        Contrast::readableOn(Palette::recording(), background, Contrast::smallTextRatio).name()));
    if (bannerRow_) {
        QPalette bannerPal = bannerRow_->palette();
        // The banner is tinted with 18% of the palette's highlight colour, blended over the window
        // background into an opaque fill.
        bannerPal.setColor(QPalette::Window, over(palette().color(QPalette::Highlight), 0.18, background));
        bannerRow_->setPalette(bannerPal);
        const QColor primary = Palette::textPrimary().resolved(scheme);
        bannerText_->setStyleSheet(QStringLiteral("color: %1;").arg(primary.name(QColor::HexArgb)));
        // The banner icon is drawn in the same primary text colour as the banner text.
        bannerIcon_->setPixmap(symbolIcon(Symbol::addToStack, primary, 16).pixmap(16, 16));
    }
    refresh();
}

void CaptureScreen::paintEvent(QPaintEvent*)
{
    // Painted rather than set in the palette, so the theme's palette keeps reaching the screen.
    QPainter p(this);
    // The fill is the design window background for the scheme the widget resolves to.
    p.fillRect(rect(), Palette::windowBackground().resolved(widgetColorScheme(*this)));
}

void CaptureScreen::showFinishSheet()
{
    // Any earlier sheet is deleted first, so only one finish sheet exists at a time.
    delete sheet_.data();
    sheet_ = new FinishSessionSheet(FinishSheetRules::suggestions(model_->libraryRoot()),
                                    settings_.lastApplication(), settings_.lastCategory(), this);
    // Window-modal and shown with open(), so the sheet blocks the window without blocking the
    // event loop, and it deletes itself when closed.
    sheet_->setWindowModality(Qt::WindowModal);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    // The model is the context object, so the connection ends if the model is destroyed. The
    // values go on as application, name, and first-level category.
    connect(sheet_, &FinishSessionSheet::saved, model_, [this](const FinishSheetRules::Values& values) {
        model_->finishSession(values.application, values.name, values.categoryL1);
    });
    sheet_->open();
}

void CaptureScreen::askToCancel(qint64 screenCount, bool clip)
{
    const CaptureConfirmation question{CaptureWording::cancelTitle(screenCount, clip), QStringLiteral("Cancel session"),
                                       QStringLiteral("Keep")};
    // Only the destructive answer discards the session; Keep leaves it running.
    if (confirm(question))
        model_->discardSession();
}

}  // namespace zembra
