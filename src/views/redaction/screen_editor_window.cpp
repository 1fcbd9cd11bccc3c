/*
 * A dialog that lays out the regions of one ScreenEditor, which it owns, and turns the editor's
 * signals into window behaviour. Index and load-state changes reshow regions, while dialog and
 * problem changes open window-modal message boxes; each box is kept in a guarded pointer, so a
 * question is open at most once at a time. While the dialog is visible it filters the
 * application's key presses and hands those for its own widgets to EditorKeys. The first show
 * loads the current screen, and hiding stops playback. Closing goes through the editor, which may
 * first ask about unsaved work.
 */
#include "views/redaction/screen_editor_window.h"

#include "design/palette.h"
#include "editor/editor_keys.h"
#include "editor/screen_editor.h"
#include "figma/figma_account_cache.h"
#include "figma/figma_avatar_cache.h"
#include "platform/translation_service.h"
#include "views/common/screen_fit.h"
#include "views/common/text_input_focus.h"
#include "views/common/widget_color_scheme.h"
#include "views/redaction/editor_canvas.h"
#include "views/redaction/editor_comment_layer.h"
#include "views/redaction/editor_filmstrip.h"
#include "views/redaction/editor_title_field.h"
#include "views/redaction/editor_tool_column.h"
#include "views/redaction/editor_top_bar.h"
#include "views/redaction/editor_transport.h"
#include "views/redaction/clip_player_view.h"
#include "views/redaction/editor_translation_controls.h"
#include "views/redaction/editor_wheel.h"
#include "views/common/plain_text.h"
#include "views/common/window_hold.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace zembra {

ScreenEditorWindow::ScreenEditorWindow(std::unique_ptr<ScreenEditor> editor, QWidget* parent)
    : QDialog(parent), editor_(std::move(editor))
{
    // Over its host's window, which takes no input meanwhile but can still be closed.
    WindowHold::install(*this);
    // Within its screen, however small: a laptop's, or one at a large scale factor.
    setMinimumSize(minimumEditorSize.boundedTo(contentRoom(*this)));
    placeOnScreen(*this, idealEditorSize);
    setAutoFillBackground(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 6);
    root->setSpacing(12);

    auto* main = new QVBoxLayout;
    main->setContentsMargins(16, 16, 16, 0);
    main->setSpacing(12);
    root->addLayout(main, 1);

    topBar_ = new EditorTopBar(*editor_, this);
    main->addWidget(topBar_);

    auto* work = new QHBoxLayout;
    work->setSpacing(12);
    main->addLayout(work, 1);

    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    work->addLayout(column, 1);
    canvas_ = new EditorCanvas(*editor_, this);
    column->addWidget(canvas_, 1);
    // The top bar's translation slot must already carry a box layout: it is cast without a check
    // before being handed to the controls.
    translation_ = new EditorTranslationControls(
        *editor_, *canvas_, *static_cast<QBoxLayout*>(topBar_->translationSlot().layout()), systemTranslationService(),
        this);
    // The clip player is given no parent here, so the destructor has to delete it explicitly.
    clipPlayer_ = new ClipPlayerView(*editor_, *canvas_);
    commentLayer_ = new EditorCommentLayer(*editor_, *canvas_, FigmaAccountCache::shared(), FigmaAvatarCache::shared(), this);
    transportRow_ = new QWidget(this);
    transportRow_->setObjectName(QStringLiteral("editorTransport"));
    transportRow_->setFixedWidth(420);
    auto* transportLayout = new QVBoxLayout(transportRow_);
    transportLayout->setContentsMargins(0, 0, 0, 0);
    transport_ = new EditorTransport(*editor_, transportRow_);
    transportLayout->addWidget(transport_);
    column->addWidget(transportRow_, 0, Qt::AlignHCenter);
    titleRow_ = new EditorTitleField(*editor_, this);
    column->addWidget(titleRow_, 0, Qt::AlignHCenter);

    toolColumn_ = new EditorToolColumn(*editor_, this);
    work->addWidget(toolColumn_, 0, Qt::AlignTop);

    filmstrip_ = new EditorFilmstrip(*editor_, this);
    root->addWidget(filmstrip_);

    // Regions without content yet take no room.
    transportRow_->setVisible(false);

    // Every one of these slots can run again and again: showDialogs opens only the boxes that
    // aren't already open, so repeated signals stack nothing.
    connect(editor_.get(), &ScreenEditor::indexChanged, this, &ScreenEditorWindow::updateRegions);
    connect(editor_.get(), &ScreenEditor::loadStateChanged, this, &ScreenEditorWindow::updateRegions);
    connect(editor_.get(), &ScreenEditor::dialogsChanged, this, &ScreenEditorWindow::showDialogs);
    connect(editor_.get(), &ScreenEditor::problemChanged, this, &ScreenEditorWindow::showProblem);
    addShortcuts();
    applyBackground();
    updateRegions();
    topBar_->refresh();
}

// The editor_ member is destroyed before the QDialog base deletes its child widgets, so everything
// that refers to the editor is deleted here in the body, while the editor still exists. A box that
// is no longer open gives null, and deleting null does nothing.
ScreenEditorWindow::~ScreenEditorWindow()
{
    // The regions and the translation refer to the editor: they go first.
    for (QMessageBox* box : {moveBox_.data(), closeBox_.data(), revertBox_.data(), videoBox_.data(), problemBox_.data(),
                             reloadBox_.data()})
        delete box;
    delete clipPlayer_;
    delete commentLayer_;
    delete translation_;
    delete canvas_;
    delete filmstrip_;
    delete topBar_;
    delete titleRow_;
    delete toolColumn_;
    delete transport_;
}

QWidget& ScreenEditorWindow::translationSlot() const
{
    return topBar_->translationSlot();
}

void ScreenEditorWindow::addShortcuts()
{
    ScreenEditor& e = *editor_;
    // Each shortcut fires only while this window is active, and it reaches the editor through a
    // reference that lives as long as the window.
    const auto add = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    // A disabled control ignores its key too.
    add(QKeySequence(Qt::CTRL | Qt::Key_S), [&e] {
        // A clip that can't be edited is never saved from the keyboard, even when save reads as
        // enabled.
        if (e.saveEnabled() && (!e.isClip() || e.videoEditable()))
            e.save();
    });
    add(QKeySequence(Qt::CTRL | Qt::Key_Z), [&e] {
        if (e.undoEnabled())
            e.undo();
    });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [&e] {
        if (e.redoEnabled())
            e.redoLast();
    });
    // Either key deletes, for keyboards that have only one of them.
    for (const auto key : {Qt::Key_Delete, Qt::Key_Backspace})
        add(QKeySequence(key), [&e] {
            if (e.deleteEnabled())
                e.deleteSelected();
        });
    add(QKeySequence(Qt::CTRL | Qt::Key_C), [&e] {
        if (!e.copyDisabled())
            e.copy();
    });
    add(QKeySequence(Qt::CTRL | Qt::Key_V), [&e] { e.pasteCommand(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Minus), [&e] { e.zoomOut(); });
    // Ctrl with = or with + zooms in, whether or not Shift is needed to type the plus.
    for (const auto key : {Qt::Key_Equal, Qt::Key_Plus})
        add(QKeySequence(Qt::CTRL | key), [&e] { e.zoomIn(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_0), [&e] { e.fit(); });
}

void ScreenEditorWindow::updateRegions()
{
    // The transport row belongs to editable clips; the tool column to stills and editable
    // clips. Both stay hidden while they hold nothing.
    transportRow_->setVisible(editor_->videoEditable() && transportRow_->layout());
    toolColumn_->setVisible(!editor_->isClip() || editor_->videoEditable());
}

// Opens a self-deleting window-modal box and reports the role of the chosen button to `answer`
// exactly once. A click answers with that button's role; any other dismissal answers RejectRole.
// The caller keeps the returned pointer to tell whether the box is still open.
QMessageBox* ScreenEditorWindow::ask(const QString& name, QMessageBox::Icon icon, const QString& title,
                                     const QString& text, const std::vector<std::pair<QString, int>>& buttons,
                                     std::function<void(int role)> answer)
{
    auto* box = new QMessageBox(icon, windowTitle(), title, QMessageBox::NoButton, this);
    box->setObjectName(name);
    box->setInformativeText(text);
    PlainText::apply(*box);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& [label, role] : buttons) {
        // "&" is shown as written, not taken as a mnemonic.
        QPushButton* b = box->addButton(PlainText::actionText(label), QMessageBox::ButtonRole(role));
        b->setObjectName(label);
        // A reject-role button becomes the Escape button, so Escape answers like Cancel, or like
        // OK in a one-button box.
        if (role == QMessageBox::RejectRole)
            box->setEscapeButton(b);
    }
    // A click also finishes the box. This shared flag keeps that finish from answering a second
    // time with RejectRole.
    auto answered = std::make_shared<bool>(false);
    connect(box, &QMessageBox::buttonClicked, this, [box, answer, answered](QAbstractButton* button) {
        *answered = true;
        answer(int(box->buttonRole(button)));
    });
    // Dismissed any other way: the cancel answer.
    connect(box, &QMessageBox::finished, this, [answer, answered] {
        if (!*answered)
            answer(int(QMessageBox::RejectRole));
    });
    box->open();
    return box;
}

void ScreenEditorWindow::showDialogs()
{
    ScreenEditor& e = *editor_;
    // For the three-button unsaved-changes boxes, AcceptRole saves, DestructiveRole discards, and
    // anything else, Escape included, cancels.
    const auto unsaved = [&e](int role) {
        if (role == QMessageBox::AcceptRole)
            return ScreenEditor::UnsavedAnswer::save;
        return role == QMessageBox::DestructiveRole ? ScreenEditor::UnsavedAnswer::discard
                                                    : ScreenEditor::UnsavedAnswer::cancel;
    };
    // A box opens only while the editor asks for it and no box of that kind is open yet.
    if (e.pendingIndex() && !moveBox_)
        moveBox_ = ask(QStringLiteral("editorMoveQuestion"), QMessageBox::Question, ScreenEditor::unsavedChangesText(),
                       QString(),
                       {{QStringLiteral("Save & Continue"), QMessageBox::AcceptRole},
                        {QStringLiteral("Discard changes"), QMessageBox::DestructiveRole},
                        {QStringLiteral("Cancel"), QMessageBox::RejectRole}},
                       [&e, unsaved](int role) { e.answerMove(unsaved(role)); });
    if (e.showCloseConfirm() && !closeBox_)
        closeBox_ = ask(QStringLiteral("editorCloseQuestion"), QMessageBox::Question,
                        ScreenEditor::unsavedChangesText(), QString(),
                        {{QStringLiteral("Save & Close"), QMessageBox::AcceptRole},
                         {QStringLiteral("Discard changes"), QMessageBox::DestructiveRole},
                         {QStringLiteral("Cancel"), QMessageBox::RejectRole}},
                        [&e, unsaved](int role) { e.answerClose(unsaved(role)); });
    if (e.showRevertConfirm() && !revertBox_)
        revertBox_ = ask(QStringLiteral("editorRevertQuestion"), QMessageBox::Warning,
                         ScreenEditor::revertQuestionText(), QString(),
                         {{QStringLiteral("Revert"), QMessageBox::DestructiveRole},
                          {QStringLiteral("Cancel"), QMessageBox::RejectRole}},
                         [&e](int role) { e.answerRevert(role == QMessageBox::DestructiveRole); });
    // Reload answers true; Cancel or any other dismissal answers false.
    if (e.showReloadOffer() && !reloadBox_)
        reloadBox_ = ask(QStringLiteral("editorReloadOffer"), QMessageBox::Question, ScreenEditor::changedElsewhereText(),
                         ScreenEditor::reloadOfferText(),
                         {{QStringLiteral("Reload"), QMessageBox::DestructiveRole},
                          {QStringLiteral("Cancel"), QMessageBox::RejectRole}},
                         [&e](int role) { e.answerReload(role == QMessageBox::DestructiveRole); });
    // Answered by a load of the screen as it is now.
    if (!e.showReloadOffer() && reloadBox_)
        reloadBox_->close();
    if (e.videoSaveFailed() && !videoBox_)
        videoBox_ = ask(QStringLiteral("editorVideoSaveFailed"), QMessageBox::Warning,
                        ScreenEditor::videoSaveFailedTitle(), ScreenEditor::videoSaveFailedText(),
                        {{QStringLiteral("OK"), QMessageBox::RejectRole}}, [&e](int) { e.dismissVideoSaveFailed(); });
}

void ScreenEditorWindow::showProblem()
{
    ScreenEditor& e = *editor_;
    // While a problem box is open, further problem changes open nothing.
    if (!e.problem() || problemBox_)
        return;
    problemBox_ = ask(QStringLiteral("editorProblem"), QMessageBox::Warning, *e.problem(), QString(),
                      {{QStringLiteral("OK"), QMessageBox::RejectRole}}, [&e](int) { e.dismissProblem(); });
}

// Installed on the whole application in showEvent, so it sees key presses for every widget. Only
// presses in this window go to the editor's key handling; all others go to the base filter.
bool ScreenEditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Seen before the focused control gets the key, so buttons don't take arrows or Space.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != this)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // A field being typed into keeps its keys; Escape still ends the title or the comment.
    if (key->key() != Qt::Key_Escape && textInputFocused(*this))
        return false;
    // What EditorKeys::handle returns decides whether the key stops here or goes on to the focused
    // control.
    return EditorKeys::handle(*editor_, {key->key(), key->text(), key->modifiers(), key->isAutoRepeat()});
}

void ScreenEditorWindow::wheelEvent(QWheelEvent* event)
{
    // What no control below took (the canvas takes its own, the filmstrip passes its on).
    if (textInputFocused(*this)) {
        // Left unaccepted, the wheel goes on to the parent instead of scrolling the editor while a
        // field is being typed in.
        event->ignore();
        return;
    }
    scrollEditor(*editor_, *event);
    event->accept();
}

// Escape and the close button come here. Instead of closing, the window asks the editor, which may
// first ask about unsaved work. The window ends through the host's onClose, which calls done() and
// so does not come back into reject().
void ScreenEditorWindow::reject()
{
    editor_->attemptClose();
}

void ScreenEditorWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A copy made in another editor is there to paste.
    editor_->restoreClipboard();
    // Paired with removeEventFilter in hideEvent, so the application-wide filter is live only
    // while the window is visible.
    qApp->installEventFilter(this);
    // The screen is loaded on the first show only; a later show keeps what the editor already
    // holds.
    if (loaded_)
        return;
    loaded_ = true;
    editor_->loadCurrent();
    updateRegions();
}

void ScreenEditorWindow::hideEvent(QHideEvent* event)
{
    // A rename still waiting for its pause is handed over before the editor goes.
    editor_->endTitleEditing();
    // Removed before the player is torn down, so no key press reaches the editor while it stops.
    qApp->removeEventFilter(this);
    // Sound and picture stop with the window.
    editor_->tearDownPlayer();
    editor_->cancelCompositionRefresh();
    clipPlayer_->stop();
    QDialog::hideEvent(event);
}

void ScreenEditorWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // A colour-scheme switch arrives as a palette change, and the regions that paint with colours
    // of their own redo them.
    if (event->type() == QEvent::PaletteChange) {
        applyBackground();
        topBar_->applyColors();
        toolColumn_->applyColors();
        titleRow_->applyColors();
    }
}

void ScreenEditorWindow::applyBackground()
{
    QPalette p = palette();
    const QColor background = Palette::windowBackground().resolved(widgetColorScheme(*this));
    // setPalette sends this window another PaletteChange, which calls applyBackground again;
    // returning once the colour already matches ends that loop.
    if (p.color(QPalette::Window) == background)
        return;
    p.setColor(QPalette::Window, background);
    setPalette(p);
}

}  // namespace zembra
