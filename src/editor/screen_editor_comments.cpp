// The comment layer of the editor: pins placed on a still, their capsule, the pulled Figma
// threads drawn as pins, and the thread panel's actions. Every pin change goes to the host at
// once; nothing here is part of undo or of the edit signature.
#include "editor/comment_pin_geometry.h"
#include "editor/comment_pin_math.h"
#include "editor/screen_editor.h"

#include "figma/comment_thread_logic.h"
#include "models/app_error.h"
#include "models/number_format.h"
#include "models/uuid_text.h"

#include <QPointer>

#include <algorithm>

namespace zembra {

namespace {

// Linear search that returns the index of the first comment with this id.
std::optional<size_t> indexOf(const std::vector<ScreenComment>& comments, const QString& id)
{
    const auto it = std::find_if(comments.begin(), comments.end(), [&](const ScreenComment& c) { return c.id == id; });
    if (it == comments.end())
        return std::nullopt;
    return size_t(it - comments.begin());
}

// The pointer points into the vector, so it is invalidated when threads_ is reassigned, as
// reloadThreads does.
const FigmaThread* findThread(const std::vector<FigmaThread>& threads, const QString& rootId)
{
    const auto it = std::find_if(threads.begin(), threads.end(), [&](const FigmaThread& t) { return t.rootId == rootId; });
    return it == threads.end() ? nullptr : &*it;
}

// Callers divide by the width and height, so an empty rect must be refused first.
bool hasArea(const QRectF& r)
{
    return r.width() > 0 && r.height() > 0;
}

}  // namespace

// Fits three text lines plus a fixed 24.
QSizeF ScreenEditor::capsuleSize()
{
    return {280, 3 * CommentPinMath::lineHeight() + 24};
}

// Returns early when nothing is open, so capsuleChanged is not sent for nothing. The thread panel
// is left as it is.
void ScreenEditor::closeCapsule()
{
    if (!draftPin_ && !editingCommentID_ && commentText_.isEmpty() && !commentFieldFocused_)
        return;
    draftPin_.reset();
    editingCommentID_.reset();
    commentText_.clear();
    commentFieldFocused_ = false;
    Q_EMIT capsuleChanged();
}

// Focus alone, or an open thread panel, also counts; this is what turns off undo, redo and delete.
bool ScreenEditor::commentCapsuleActive() const
{
    return draftPin_ || editingCommentID_ || commentFieldFocused_ || openThreadRootId_;
}

// An edited pin is keyed by its id, and a draft by the shortest text of its two coordinates, so a
// draft at another spot is a different target.
std::optional<QString> ScreenEditor::capsuleTarget() const
{
    if (editingCommentID_)
        return editingCommentID_;
    if (draftPin_) {
        return QStringLiteral("draft:") + formatShortestDouble(draftPin_->x()) + QLatin1Char(',') +
               formatShortestDouble(draftPin_->y());
    }
    return std::nullopt;
}

QPointF ScreenEditor::floatingAnchor(const QPointF& pinPoint, const QSizeF& size) const
{
    return CommentPinGeometry::floatingAnchor(pinPoint, size, containerSize_);
}

// Only available in the comment tool and once the container has a size. A draft wins over an edit,
// and an edited id missing from comments_ gives none.
std::optional<QPointF> ScreenEditor::activeCapsuleAnchor(const QRectF& r) const
{
    if (mode_ != Tool::comment || containerSize_.width() <= 0 || containerSize_.height() <= 0)
        return std::nullopt;
    if (draftPin_)
        return floatingAnchor(CommentPinGeometry::pinPoint(draftPin_->x(), draftPin_->y(), r), capsuleSize());
    if (editingCommentID_) {
        if (const auto i = indexOf(comments_, *editingCommentID_)) {
            const ScreenComment& c = comments_[*i];
            return floatingAnchor(CommentPinGeometry::pinPoint(c.x, c.y, r), capsuleSize());
        }
    }
    return std::nullopt;
}

// Walks from last to first, so where squares overlap the later pin wins. The `i-- > 0` form also
// ends at once on an empty list.
std::optional<size_t> ScreenEditor::commentPinIndex(const QPointF& p, const QRectF& r) const
{
    for (size_t i = comments_.size(); i-- > 0;) {
        if (CommentPinGeometry::pinSquare(comments_[i].x, comments_[i].y, r).contains(p))
            return i;
    }
    return std::nullopt;
}

std::optional<ScreenComment> ScreenEditor::commentPin(const QPointF& p, const QRectF& r) const
{
    if (const auto i = commentPinIndex(p, r))
        return comments_[*i];
    return std::nullopt;
}

std::vector<FigmaThread> ScreenEditor::remotePins() const
{
    return CommentThreadLogic::remotePins(threads_, CommentThreadLogic::postedIds(comments_), false);
}

std::optional<FigmaThread> ScreenEditor::remotePin(const QPointF& p, const QRectF& r) const
{
    const std::vector<FigmaThread> pins = remotePins();
    for (auto it = pins.rbegin(); it != pins.rend(); ++it) {
        if (CommentPinGeometry::pinSquare(*it->x, *it->y, r).contains(p))
            return *it;
    }
    return std::nullopt;
}

// Counts as published only once posted and with no local change since.
bool ScreenEditor::isPinPublished(const ScreenComment& pin) const
{
    return pin.postedId && !pin.isDirty();
}

bool ScreenEditor::isPinLocked(const ScreenComment& pin) const
{
    return CommentThreadLogic::isEditLocked(pin, threads_);
}

// A tap first clears the note. With a panel open it only closes the panel, and a tap inside the
// capsule's rect is ignored. Otherwise it opens the hit pin, or starts a draft at the tap.
void ScreenEditor::commentTap(const QPointF& p, const QRectF& r)
{
    setCommentNote(std::nullopt);
    if (openThreadRootId_) {
        closeThreadPanel();
        return;
    }
    if (const auto a = activeCapsuleAnchor(r)) {
        const QSizeF size = capsuleSize();
        // The anchor is the capsule's center, so its rect extends half its size on each side.
        if (QRectF(a->x() - size.width() / 2, a->y() - size.height() / 2, size.width(), size.height()).contains(p))
            return;
    }
    if (const auto pin = commentPin(p, r))
        beginEditing(*pin);
    else
        beginDraft(p, r);
}

// Switches to the comment tool before opening, since activeCapsuleAnchor places a capsule only in
// that tool.
void ScreenEditor::pinTapped(const QString& id)
{
    const auto i = indexOf(comments_, id);
    if (!i)
        return;
    setCommentNote(std::nullopt);
    const ScreenComment pin = comments_[*i];
    setMode(Tool::comment);
    beginEditing(pin);
}

void ScreenEditor::remotePinTapped(const QString& rootId)
{
    setCommentNote(std::nullopt);
    setMode(Tool::comment);
    openThreadPanel(rootId);
}

// Stores the tap relative to the picture rect. With r.left 100 and width 400, a tap at x 300 gives
// 0.5. Taps outside the picture start nothing.
void ScreenEditor::beginDraft(const QPointF& p, const QRectF& r)
{
    if (!hasArea(r) || !r.contains(p))
        return;
    editingCommentID_.reset();
    draftPin_ = QPointF((p.x() - r.left()) / r.width(), (p.y() - r.top()) / r.height());
    commentText_.clear();
    Q_EMIT capsuleChanged();
}

// A posted pin whose thread is loaded opens the thread panel; any other pin opens the text
// capsule.
void ScreenEditor::beginEditing(const ScreenComment& pin)
{
    if (pin.postedId && findThread(threads_, *pin.postedId))
        openThreadPanel(*pin.postedId);
    else
        openEditingCapsule(pin);
}

void ScreenEditor::openEditingCapsule(const ScreenComment& pin)
{
    closeThreadPanel();
    draftPin_.reset();
    editingCommentID_ = pin.id;
    commentText_ = pin.text;
    Q_EMIT capsuleChanged();
}

// Closes a draft or edit but keeps commentText_ and focus. Reopening the same root only closes the
// capsule.
void ScreenEditor::openThreadPanel(const QString& rootId)
{
    if (draftPin_ || editingCommentID_) {
        draftPin_.reset();
        editingCommentID_.reset();
        Q_EMIT capsuleChanged();
    }
    if (openThreadRootId_ == rootId)
        return;
    openThreadRootId_ = rootId;
    Q_EMIT threadPanelChanged();
}

void ScreenEditor::closeThreadPanel()
{
    if (!openThreadRootId_)
        return;
    openThreadRootId_.reset();
    Q_EMIT threadPanelChanged();
}

void ScreenEditor::setCommentText(const QString& text)
{
    if (text == commentText_)
        return;
    commentText_ = text;
    Q_EMIT capsuleChanged();
}

void ScreenEditor::setCommentFieldFocused(bool focused)
{
    if (focused == commentFieldFocused_)
        return;
    commentFieldFocused_ = focused;
    Q_EMIT capsuleChanged();
}

// Returns false only when storing fails. Trimmed-empty text closes without deleting. With no draft
// and no editable id, the list is unchanged but still stored.
bool ScreenEditor::commitComment()
{
    setCommentNote(std::nullopt);
    const QString text = commentText_.trimmed();
    if (text.isEmpty()) {
        // An emptied edit keeps the pin as it was.
        closeCapsule();
        return true;
    }
    const std::vector<ScreenComment> before = comments_;
    std::optional<size_t> edited;
    if (editingCommentID_)
        edited = indexOf(comments_, *editingCommentID_);
    if (edited) {
        comments_[*edited].text = text;
    } else if (draftPin_) {
        ScreenComment pin;
        pin.id = newUuidText();
        pin.x = draftPin_->x();
        pin.y = draftPin_->y();
        pin.text = text;
        pin.createdAt = Date::now();
        comments_.push_back(pin);
    }
    // Re-saving the same text sends no commentsChanged.
    if (comments_ != before)
        Q_EMIT commentsChanged();
    return storeOrUndo(before);
}

// Without an edited pin there is nothing to delete, and it reports success.
bool ScreenEditor::deleteEditingComment()
{
    if (!editingCommentID_)
        return true;
    setCommentNote(std::nullopt);
    const std::vector<ScreenComment> before = comments_;
    const QString id = *editingCommentID_;
    std::erase_if(comments_, [&](const ScreenComment& c) { return c.id == id; });
    Q_EMIT commentsChanged();
    return storeOrUndo(before);
}

// On failure the list goes back to `before`, and the capsule stays open with its text. On success
// it closes, which clears the text.
bool ScreenEditor::storeOrUndo(const std::vector<ScreenComment>& before)
{
    if (std::optional<QString> failure = persistComments()) {
        // What the list shows must be what is stored; the capsule keeps its text for another try.
        comments_ = before;
        Q_EMIT commentsChanged();
        setCommentNote(std::move(failure));
        return false;
    }
    closeCapsule();
    return true;
}

// nullopt means the host stored the list, or has no store for it. An AppError gives its own text;
// any other exception, or false, gives the generic save-failed text.
std::optional<QString> ScreenEditor::persistComments()
{
    if (!host_.saveComments)
        return std::nullopt;
    try {
        if (host_.saveComments(index_, comments_))
            return std::nullopt;
    } catch (const AppError& e) {
        // A refusal says what stayed as it was.
        return e.text();
    } catch (const std::exception&) {
    }
    return commentSaveFailedText();
}

// translation is the total since the drag began, added to the start position rather than
// accumulated. With start x 0.4, 50 px and width 500, x becomes 0.5, clamped to [0,1]. Locked pins
// do not move, and nothing is stored until the drag ends.
void ScreenEditor::pinDragChanged(const QString& id, const QPointF& translation, const QRectF& r)
{
    if (mode_ != Tool::comment || !hasArea(r))
        return;
    const auto i = indexOf(comments_, id);
    if (!i)
        return;
    ScreenComment& pin = comments_[*i];
    if (isPinLocked(pin))
        return;
    // The first event for a pin, or for a different pin, records where it started.
    if (!pinDragStart_ || pinDragStart_->id != id) {
        setCommentNote(std::nullopt);
        setPinDragStart(PinDragStart{id, pin.x, pin.y});
    }
    pin.x = std::clamp(pinDragStart_->x + translation.x() / r.width(), 0.0, 1.0);
    pin.y = std::clamp(pinDragStart_->y + translation.y() / r.height(), 0.0, 1.0);
    Q_EMIT commentsChanged();
}

// Stores once per drag. The start is cleared before storing, and on failure the pin goes back to
// it if the pin still exists.
void ScreenEditor::pinDragEnded()
{
    if (!pinDragStart_)
        return;
    const PinDragStart start = *pinDragStart_;
    setPinDragStart(std::nullopt);
    std::optional<QString> failure = persistComments();
    if (!failure)
        return;
    if (const auto i = indexOf(comments_, start.id)) {
        comments_[*i].x = start.x;
        comments_[*i].y = start.y;
        Q_EMIT commentsChanged();
    }
    setCommentNote(std::move(failure));
}

// No card while a pin is dragged, and none for the pin being edited. Local pins are checked before
// remote ones.
std::optional<ScreenEditor::PinPreview> ScreenEditor::hoverPreview(const QRectF& r) const
{
    if (!hoverPoint_ || pinDragStart_)
        return std::nullopt;
    if (const auto pin = commentPin(*hoverPoint_, r); pin && pin->id != editingCommentID_) {
        PinPreview card;
        card.thread = CommentThreadLogic::thread(*pin, threads_);
        card.fallbackText = pin->text;
        card.fallbackCreatedAt = pin->createdAt;
        card.local = true;
        card.anchor =
            floatingAnchor(CommentPinGeometry::pinPoint(pin->x, pin->y, r), CommentPinGeometry::previewCardSize);
        return card;
    }
    if (const auto thread = remotePin(*hoverPoint_, r)) {
        PinPreview card;
        card.thread = thread;
        card.fallbackText = thread->text;
        card.fallbackCreatedAt = thread->createdAt;
        card.anchor =
            floatingAnchor(CommentPinGeometry::pinPoint(*thread->x, *thread->y, r), CommentPinGeometry::previewCardSize);
        return card;
    }
    return std::nullopt;
}

// The panel sits at the local pin that posted the thread if there is one, else at the thread's own
// position or the center. Editing needs an owning pin and no replies; deleting needs the viewer to
// be the author.
std::optional<ScreenEditor::ThreadPanel> ScreenEditor::threadPanel(const QRectF& r,
                                                                   const std::optional<FigmaAccount>& account) const
{
    if (!openThreadRootId_)
        return std::nullopt;
    const FigmaThread* thread = findThread(threads_, *openThreadRootId_);
    if (!thread)
        return std::nullopt;
    ThreadPanel panel;
    panel.thread = *thread;
    const auto owner = std::find_if(comments_.begin(), comments_.end(),
                                    [&](const ScreenComment& c) { return c.postedId == thread->rootId; });
    if (owner != comments_.end())
        panel.owner = *owner;
    const bool replied = !thread->replies.empty();
    const double x = panel.owner ? panel.owner->x : thread->x.value_or(0.5);
    const double y = panel.owner ? panel.owner->y : thread->y.value_or(0.5);
    if (panel.owner && replied)
        panel.lockNote = editLockedNote();
    panel.canDelete = account && account->id && *account->id == thread->authorId;
    panel.canEdit = panel.owner && !replied;
    panel.anchor = floatingAnchor(CommentPinGeometry::pinPoint(x, y, r), CommentPinGeometry::threadPanelSize);
    return panel;
}

QFuture<bool> ScreenEditor::replyToThread(const QString& rootId, const QString& text)
{
    // Without a host sender the reply fails at once with a ready false.
    if (!host_.sendReply)
        return QtFuture::makeReadyFuture(false);
    return host_.sendReply(index_, rootId, text);
}

void ScreenEditor::deleteThread(const QString& rootId)
{
    closeThreadPanel();
    setCommentNote(std::nullopt);
    if (!host_.deleteThread)
        return;
    // The QPointer lets a late answer skip the note when the editor is gone. A false answer and a
    // failed future both end in the same note.
    const QPointer<ScreenEditor> self(this);
    const auto done = [self](bool ok) {
        if (self && !ok)
            self->setCommentNote(threadDeleteFailedText());
    };
    host_.deleteThread(index_, rootId).then(this, done).onFailed(this, [done] { done(false); });
}

void ScreenEditor::openThreadInFigma()
{
    if (host_.openThreadInFigma)
        host_.openThreadInFigma();
}

// Escape closes one layer at a time, the panel before the capsule; false leaves the key to the
// caller.
bool ScreenEditor::escapeComments()
{
    if (openThreadRootId_) {
        closeThreadPanel();
        return true;
    }
    if (draftPin_ || editingCommentID_ || commentFieldFocused_) {
        closeCapsule();
        return true;
    }
    return false;
}

// threadPanelChanged is sent as well, because the open thread may have changed or vanished, and
// threadPanel then returns none.
void ScreenEditor::reloadThreads()
{
    threads_ = host_.loadThreads ? host_.loadThreads(index_) : std::vector<FigmaThread>{};
    Q_EMIT threadsChanged();
    Q_EMIT threadPanelChanged();
}

// Sends its signal only on a real change; setPinDragStart below works the same way.
void ScreenEditor::setCommentNote(std::optional<QString> note)
{
    if (note == commentNote_)
        return;
    commentNote_ = std::move(note);
    Q_EMIT commentNoteChanged();
}

void ScreenEditor::setPinDragStart(std::optional<PinDragStart> start)
{
    if (start == pinDragStart_)
        return;
    pinDragStart_ = std::move(start);
    Q_EMIT pinDragStartChanged();
}

}  // namespace zembra
