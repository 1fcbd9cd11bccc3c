/*
 * Keeps the comment widgets laid over the editor canvas in step with the editor: pins for local
 * comments and remote threads, a draft pin, the text capsule, a hover preview card, the thread
 * panel and a note label. Each editor or cache signal triggers sync methods that read the editor's
 * current state and create, update or retire the matching child widgets of the canvas, while
 * widget gestures are sent straight back as editor calls. restack follows the syncs so widgets
 * keep a fixed stacking order. An event filter on the canvas re-syncs on resize and follows the
 * canvas's window, so Escape reaches the editor before the window.
 */
#include "views/redaction/editor_comment_layer.h"

#include "editor/comment_pin_geometry.h"
#include "editor/screen_editor.h"
#include "figma/figma_account_cache.h"
#include "figma/figma_avatar_cache.h"
#include "views/comments/comment_capsule_input.h"
#include "views/comments/comment_pin_preview_card.h"
#include "views/comments/comment_pin_shape.h"
#include "views/comments/comment_thread_panel.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

#include <cmath>

namespace zembra {

namespace {

namespace geo = CommentPinGeometry;

// Widgets leave after the event that closed them: a panel may close from its own button.
template <class W>
void retire(W*& widget)
{
    // Hidden at once but deleted later, and the pointer nulled so the next sync builds a fresh
    // widget.
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
    widget = nullptr;
}

void centreOn(QWidget& w, const QPointF& centre)
{
    // Rounded to whole points: a 101-wide widget centred at x 50 lands at lround(-0.5), which is
    // -1.
    w.move(int(std::lround(centre.x() - w.width() / 2.0)), int(std::lround(centre.y() - w.height() / 2.0)));
}

QString threadKey(const FigmaThread& t)
{
    // Root id, reply count and text together, so a new reply or edited text gives a new key and
    // the preview card is rebuilt.
    return t.rootId + QLatin1Char('|') + QString::number(t.replies.size()) + QLatin1Char('|') + t.text;
}

}  // namespace

EditorCommentLayer::EditorCommentLayer(ScreenEditor& editor, QWidget& canvas, FigmaAccountCache& account,
                                       FigmaAvatarCache& avatars, QObject* parent)
    : QObject(parent), editor_(editor), canvas_(canvas), account_(account), avatars_(avatars)
{
    // The note is a child of the canvas, hidden until the editor has a note to show.
    note_ = new QLabel(&canvas_);
    note_->setTextFormat(Qt::PlainText);
    note_->setObjectName(QStringLiteral("commentNote"));
    note_->setStyleSheet(QStringLiteral(
        "QLabel#commentNote { background: rgba(20, 20, 22, 0.85); color: white; border-radius: 8px; padding: 6px 12px; }"));
    note_->hide();

    // Changes that can move or replace every widget resync all of them.
    const auto all = [this] { syncAll(); };
    connect(&editor_, &ScreenEditor::commentsChanged, this, all);
    connect(&editor_, &ScreenEditor::threadsChanged, this, all);
    connect(&editor_, &ScreenEditor::viewChanged, this, all);
    connect(&editor_, &ScreenEditor::modeChanged, this, all);
    connect(&editor_, &ScreenEditor::indexChanged, this, all);
    // The capsule also decides whether a preview card shows, so both resync.
    connect(&editor_, &ScreenEditor::capsuleChanged, this, [this] {
        syncCapsule();
        syncCard();
        restack();
    });
    connect(&editor_, &ScreenEditor::threadPanelChanged, this, [this] {
        syncPanel();
        restack();
    });
    connect(&editor_, &ScreenEditor::hoverChanged, this, [this] {
        syncCard();
        restack();
    });
    connect(&editor_, &ScreenEditor::pinDragStartChanged, this, [this] { syncCard(); });
    connect(&editor_, &ScreenEditor::commentNoteChanged, this, [this] { syncNote(); });
    connect(&editor_, &ScreenEditor::loadStateChanged, this, [this] {
        // The account is asked for whenever a still with pins shows.
        if (editor_.loadState() == ScreenEditor::LoadState::loaded && editor_.commentToolAvailable())
            account_.ensureLoaded();
        syncAll();
    });
    connect(&editor_, &ScreenEditor::commentTapped, this,
            [this](QPointF view, QRectF imageRect) { editor_.commentTap(view, imageRect); });
    connect(&account_, &FigmaAccountCache::accountChanged, this, all);
    connect(&avatars_, &FigmaAvatarCache::imagesChanged, this, [this] { syncPins(); });

    // Resizes of the canvas reposition every widget; show and reparent events attach the window
    // filter.
    canvas_.installEventFilter(this);
    syncAll();
}

EditorCommentLayer::~EditorCommentLayer()
{
    // The window filter is removed here because the window can outlive this layer.
    if (window_)
        window_->removeEventFilter(this);
}

bool EditorCommentLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &canvas_) {
        if (event->type() == QEvent::Resize)
            syncAll();
        // On show or reparent the key filter moves to the canvas's current window.
        if ((event->type() == QEvent::Show || event->type() == QEvent::ParentChange) && canvas_.window() != window_) {
            // Escape closes a panel or a capsule before it reaches the window.
            if (window_)
                window_->removeEventFilter(this);
            window_ = canvas_.window();
            window_->installEventFilter(this);
        }
    } else if (watched == window_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Escape is consumed only when the editor reports it closed something; otherwise the
        // window gets it.
        if (key->key() == Qt::Key_Escape && editor_.escapeComments())
            return true;
    }
    return QObject::eventFilter(watched, event);
}

// Order matters only for restack, which must come last so new widgets are raised into place.
void EditorCommentLayer::syncAll()
{
    syncPins();
    syncCapsule();
    syncCard();
    syncPanel();
    syncNote();
    restack();
}

void EditorCommentLayer::syncPins()
{
    const QRectF r = editor_.imageRect();
    // Pins show only on stills, and only once the image rect has area.
    const bool shown = !editor_.isClip() && r.width() > 0 && r.height() > 0;
    const bool hitTestable = editor_.commentToolAvailable();
    const std::vector<ScreenComment>& comments = shown ? editor_.comments() : std::vector<ScreenComment>{};
    const std::vector<FigmaThread> remote = shown ? editor_.remotePins() : std::vector<FigmaThread>{};
    const std::optional<QImage> ownAvatar = account_.avatar();

    // Pin widgets are reused by index: five pins for three comments delete the last two and
    // reposition the first three for the current list.
    while (localPins_.size() > comments.size()) {
        delete localPins_.back();
        localPins_.pop_back();
    }
    while (localPins_.size() < comments.size()) {
        auto* pin = new CommentPinShape(&canvas_);
        // The pin's id is read at the gesture: pins are reused as the list changes.
        const auto id = [pin] { return pin->property("pinId").toString(); };
        connect(pin, &CommentPinShape::tapped, this, [this, id] { editor_.pinTapped(id()); });
        connect(pin, &CommentPinShape::dragged, this,
                [this, id](QPointF translation) { editor_.pinDragChanged(id(), translation, editor_.imageRect()); });
        connect(pin, &CommentPinShape::dragEnded, this, [this] { editor_.pinDragEnded(); });
        localPins_.push_back(pin);
    }
    for (size_t i = 0; i < comments.size(); ++i) {
        const ScreenComment& c = comments[i];
        CommentPinShape* pin = localPins_[i];
        pin->setProperty("pinId", c.id);
        pin->setPublished(editor_.isPinPublished(c));
        pin->setAvatar(ownAvatar);
        // Without the comment tool pins let the mouse through to the canvas beneath.
        pin->setAttribute(Qt::WA_TransparentForMouseEvents, !hitTestable);
        pin->placeAt(geo::pinPoint(c.x, c.y, r));
        pin->show();
    }

    while (remotePins_.size() > remote.size()) {
        delete remotePins_.back();
        remotePins_.pop_back();
    }
    while (remotePins_.size() < remote.size()) {
        auto* pin = new CommentPinShape(&canvas_);
        connect(pin, &CommentPinShape::tapped, this,
                [this, pin] { editor_.remotePinTapped(pin->property("rootId").toString()); });
        remotePins_.push_back(pin);
    }
    for (size_t i = 0; i < remote.size(); ++i) {
        const FigmaThread& t = remote[i];
        CommentPinShape* pin = remotePins_[i];
        pin->setProperty("rootId", t.rootId);
        avatars_.ensureLoaded(t.authorImgURL);
        pin->setAvatar(t.authorImgURL ? avatars_.image(*t.authorImgURL) : std::nullopt);
        pin->setAttribute(Qt::WA_TransparentForMouseEvents, !hitTestable);
        pin->placeAt(geo::pinPoint(*t.x, *t.y, r));
        pin->show();
    }

    // The draft pin is created once, never takes the mouse, and is retired when there is no draft
    // or pins are hidden.
    if (const auto& draft = editor_.draftPin(); draft && shown) {
        if (!draftPin_) {
            draftPin_ = new CommentPinShape(&canvas_);
            draftPin_->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        draftPin_->setAvatar(ownAvatar);
        draftPin_->placeAt(geo::pinPoint(draft->x(), draft->y(), r));
        draftPin_->show();
    } else {
        retire(draftPin_);
    }
}

void EditorCommentLayer::syncCapsule()
{
    syncPins();  // the draft pin moves with the capsule
    const std::optional<QPointF> anchor = editor_.isClip() ? std::nullopt : editor_.activeCapsuleAnchor(editor_.imageRect());
    if (!anchor) {
        // Focus moves to the canvas first so the keyboard is not left on a widget about to be
        // deleted.
        if (capsule_ && capsule_->field().hasFocus())
            canvas_.setFocus(Qt::OtherFocusReason);
        retire(capsule_);
        capsuleTarget_.reset();
        return;
    }
    if (!capsule_) {
        capsule_ = new CommentCapsuleInput(&canvas_);
        connect(capsule_, &CommentCapsuleInput::textEdited, this, [this](const QString& t) { editor_.setCommentText(t); });
        connect(capsule_, &CommentCapsuleInput::submitted, this, [this] { editor_.commitComment(); });
        connect(capsule_, &CommentCapsuleInput::dismissed, this, [this] { editor_.deleteEditingComment(); });
        connect(capsule_, &CommentCapsuleInput::focusChanged, this,
                [this](bool focused) { editor_.setCommentFieldFocused(focused); });
    }
    capsule_->setText(editor_.commentText());
    // The capsule can only be dismissed (deleting the comment) when it edits an existing comment.
    capsule_->setDismissible(editor_.editingCommentID().has_value());
    capsule_->setAnchor(*anchor);
    capsule_->show();
    // Focus is taken only when the target changes, so resyncs while the user types never refocus
    // the field.
    if (const std::optional<QString> target = editor_.capsuleTarget(); target != capsuleTarget_) {
        // A capsule opened or moved to another pin takes the keyboard.
        capsuleTarget_ = target;
        capsule_->focusField();
        editor_.setCommentFieldFocused(true);
    }
}

void EditorCommentLayer::syncCard()
{
    const std::optional<ScreenEditor::PinPreview> preview =
        editor_.isClip() ? std::nullopt : editor_.hoverPreview(editor_.imageRect());
    if (!preview) {
        retire(card_);
        cardKey_.clear();
        return;
    }
    CommentPinPreviewCard::Content content;
    content.thread = preview->thread;
    content.fallbackText = preview->fallbackText;
    content.fallbackCreatedAt = preview->fallbackCreatedAt;
    // A local preview shows the signed-in account as owner; the account is fetched if not yet
    // loaded.
    if (preview->local) {
        account_.ensureLoaded();
        if (const auto& account = account_.account()) {
            content.ownerHandle = account->handle;
            content.ownerImgURL = account->imgUrl;
        }
    }
    // The card is rebuilt only when this key changes; otherwise it is only moved to the new
    // anchor.
    const QString key = (preview->local ? QStringLiteral("L|") : QStringLiteral("R|")) +
                        (preview->thread ? threadKey(*preview->thread) : preview->fallbackText) + QLatin1Char('|') +
                        content.ownerHandle.value_or(QString());
    if (!card_ || key != cardKey_) {
        retire(card_);
        card_ = new CommentPinPreviewCard(content, avatars_, &canvas_);
        cardKey_ = key;
    }
    centreOn(*card_, preview->anchor);
    card_->show();
}

void EditorCommentLayer::syncPanel()
{
    const std::optional<ScreenEditor::ThreadPanel> model =
        editor_.isClip() ? std::nullopt : editor_.threadPanel(editor_.imageRect(), account_.account());
    if (!model) {
        retire(panel_);
        panelKey_.clear();
        return;
    }
    const QString rootId = model->thread.rootId;
    // Same root, lock note and permissions keep the panel and only refresh its thread, so an open
    // panel survives new replies.
    const QString key = rootId + QLatin1Char('|') + model->lockNote.value_or(QString()) + QLatin1Char('|') +
                        QString::number(model->canDelete) + QString::number(model->canEdit);
    if (panel_ && key == panelKey_) {
        panel_->setThread(model->thread);
    } else {
        retire(panel_);
        CommentThreadPanel::Actions actions;
        if (model->canEdit) {
            const QString ownerId = model->owner->id;
            // The comment is looked up by id at click time; if it is gone, nothing happens.
            actions.onEdit = [this, ownerId] {
                for (const ScreenComment& c : editor_.comments()) {
                    if (c.id == ownerId) {
                        editor_.openEditingCapsule(c);
                        return;
                    }
                }
            };
        }
        actions.onReply = [this, rootId](const QString& text) { return editor_.replyToThread(rootId, text); };
        actions.onDelete = [this, rootId] { editor_.deleteThread(rootId); };
        actions.onOpenInFigma = [this] { editor_.openThreadInFigma(); };
        actions.onClose = [this] { editor_.closeThreadPanel(); };
        panel_ = new CommentThreadPanel(model->thread, model->lockNote, model->canDelete, std::move(actions), account_,
                                        avatars_, &canvas_);
        // A confirmDelete hook set on this layer is handed to each new panel.
        if (confirmDelete)
            panel_->confirmDelete = confirmDelete;
        panelKey_ = key;
    }
    panel_->setAnchor(model->anchor);
    panel_->show();
}

void EditorCommentLayer::syncNote()
{
    const std::optional<QString>& note = editor_.commentNote();
    if (!note) {
        note_->hide();
        return;
    }
    note_->setText(*note);
    note_->adjustSize();
    // Centred horizontally 16 points above the bottom: an 800-wide canvas and a 200-wide note give
    // x 300.
    note_->move((canvas_.width() - note_->width()) / 2, canvas_.height() - note_->height() - 16);
    note_->show();
}

// Each raise puts the widget on top, so the final order from bottom is local pins, draft pin,
// capsule, remote pins, card, panel, then the note.
void EditorCommentLayer::restack()
{
    for (CommentPinShape* pin : localPins_)
        pin->raise();
    if (draftPin_)
        draftPin_->raise();
    if (capsule_)
        capsule_->raise();
    for (CommentPinShape* pin : remotePins_)
        pin->raise();
    if (card_)
        card_->raise();
    if (panel_)
        panel_->raise();
    note_->raise();
}

}  // namespace zembra
