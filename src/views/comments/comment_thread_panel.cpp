/*
 * Builds the thread card in its constructor as a vertical stack: a header with an optional lock
 * note and action buttons, a scroll area of message rows, a hidden failure line, and a reply row
 * with the owner's avatar and a field in a rounded well. fillMessages rebuilds the rows from
 * thread_ and sizes the scroll area; setThread calls it and re-centres the panel on the last
 * anchor. send hands the field's text to onReply and handles the future's result, clearing the
 * field or showing the failure line, while sending_ blocks a second send. Deletion runs
 * confirmDelete before onDelete.
 */
#include "views/comments/comment_thread_panel.h"

#include "figma/figma_account_cache.h"
#include "figma/figma_avatar_cache.h"
#include "views/comments/comment_glyphs.h"
#include "views/comments/comment_message_row.h"
#include "views/comments/round_glyph_button.h"
#include "views/common/guarded_message.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zembra {

namespace {

using CommentGlyphs::Glyph;
using CommentGlyphs::shadowRoom;
using CommentGlyphs::withAlpha;
// Horizontal inset of the header, messages and reply row inside the card; also the card's padding
// above and below.
constexpr int inset = 14;
// Room kept right of the messages for a scroll bar.
constexpr int scrollRoom = 10;

// Makes a flat grey 16-point icon button whose tooltip is also its accessible name and which never
// takes keyboard focus.
QToolButton* headerButton(Glyph glyph, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(CommentGlyphs::icon(glyph, CommentGlyphs::grey(), 16));
    b->setIconSize(QSize(16, 16));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Default confirmDelete: Cancel is the default button, and a dismissed box comes back as
// RejectRole, so only the destructive button answers yes. askRole deletes the box.
bool askWithDialog(QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(CommentThreadPanel::deleteQuestion());
    box->addButton(QStringLiteral("Delete thread"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    return askRole(box) == QMessageBox::DestructiveRole;
}

// The rounded grey well around the reply field and its button.
class FieldWell : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r(rect());
        // A radius of half the height makes both ends full semicircles.
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(path, CommentGlyphs::fieldCapsuleFill());
    }
};

}  // namespace

CommentThreadPanel::CommentThreadPanel(const FigmaThread& thread, std::optional<QString> lockNote, bool canDelete,
                                       Actions actions, FigmaAccountCache& account, FigmaAvatarCache& avatars,
                                       QWidget* parent)
    : QWidget(parent), confirmDelete(askWithDialog), thread_(thread), actions_(std::move(actions)),
      account_(account), avatars_(avatars)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks on the card are not passed on to the widget beneath it.
    setAttribute(Qt::WA_NoMousePropagation);
    // The width adds shadowRoom on each side; the card itself is painted inside that margin.
    setFixedWidth(panelWidth + 2 * shadowRoom);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(shadowRoom, shadowRoom + inset, shadowRoom, shadowRoom + inset);
    stack->setSpacing(0);
    // SetFixedSize makes the panel take its layout's size hint, so adjustSize resizes it after
    // content changes.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    // Header: the lock note on the left, the actions on the right, all in grey.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(inset, 0, inset, 8);
    header->setSpacing(4);
    if (lockNote) {
        lockNote_ = new QLabel(this);
        lockNote_->setTextFormat(Qt::PlainText);
        lockNote_->setText(*lockNote);
        QFont f = lockNote_->font();
        f.setPixelSize(11);
        lockNote_->setFont(f);
        QPalette pal = lockNote_->palette();
        pal.setColor(QPalette::WindowText, CommentGlyphs::greyText());
        lockNote_->setPalette(pal);
        header->addWidget(lockNote_);
    }
    header->addStretch(1);
    // The edit button exists only when onEdit is set, so its lambda never calls an empty function;
    // open and close are always shown and check their actions when clicked.
    if (actions_.onEdit) {
        edit_ = headerButton(Glyph::pencil, QStringLiteral("Edit comment"), this);
        connect(edit_, &QToolButton::clicked, this, [this] { actions_.onEdit(); });
        header->addWidget(edit_);
    }
    open_ = headerButton(Glyph::openExternal, QStringLiteral("Open in Figma"), this);
    connect(open_, &QToolButton::clicked, this, [this] {
        if (actions_.onOpenInFigma)
            actions_.onOpenInFigma();
    });
    header->addWidget(open_);
    if (canDelete) {
        delete_ = headerButton(Glyph::trash, QStringLiteral("Delete thread…"), this);
        connect(delete_, &QToolButton::clicked, this, &CommentThreadPanel::askDelete);
        header->addWidget(delete_);
    }
    close_ = headerButton(Glyph::xmark, QStringLiteral("Close"), this);
    connect(close_, &QToolButton::clicked, this, [this] {
        if (actions_.onClose)
            actions_.onClose();
    });
    header->addWidget(close_);
    stack->addLayout(header);

    // Messages: every one in full, scrolling beyond 220.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list is not resized to the viewport: list_ keeps the height of its own fixed-size
    // layout, and the area scrolls when that height exceeds its own.
    scroll_->setWidgetResizable(false);
    // The card is white in both appearances, and so is what scrolls on it.
    QPalette white = scroll_->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    scroll_->setPalette(white);
    scroll_->viewport()->setPalette(white);
    scroll_->viewport()->setAutoFillBackground(true);
    list_ = new QWidget;
    list_->setPalette(white);
    list_->setAutoFillBackground(true);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(inset, 0, inset, 0);
    listLayout_->setSpacing(10);
    listLayout_->setSizeConstraint(QLayout::SetFixedSize);
    scroll_->setWidget(list_);
    stack->addWidget(scroll_);
    // Needs list_, listLayout_ and scroll_ in place before it runs.
    fillMessages();

    failure_ = new QLabel(this);
    failure_->setTextFormat(Qt::PlainText);
    {
        QFont f = failure_->font();
        f.setPixelSize(11);
        failure_->setFont(f);
        QPalette pal = failure_->palette();
        pal.setColor(QPalette::WindowText, QColor(215, 0, 21));
        failure_->setPalette(pal);
    }
    failure_->setContentsMargins(inset, 6, inset, 0);
    failure_->hide();
    stack->addWidget(failure_);

    // Reply row: the user's avatar and the field with its send button.
    auto* reply = new QHBoxLayout;
    reply->setContentsMargins(inset, 8, inset, 0);
    reply->setSpacing(8);
    // Starts with no URL; showOwnerAvatar sets it below and again on each accountChanged.
    ownerAvatar_ = new AvatarView(avatars_, std::nullopt, this);
    reply->addWidget(ownerAvatar_);
    auto* well = new FieldWell(this);
    auto* wellRow = new QHBoxLayout(well);
    wellRow->setContentsMargins(12, 6, 6, 6);
    wellRow->setSpacing(8);
    replyField_ = new QLineEdit(well);
    replyField_->setFrame(false);
    replyField_->setPlaceholderText(QStringLiteral("Reply"));
    {
        QFont f = replyField_->font();
        f.setPixelSize(13);
        replyField_->setFont(f);
        CommentGlyphs::useCardFieldColors(*replyField_);
    }
    wellRow->addWidget(replyField_, 1);
    send_ = new RoundGlyphButton(Glyph::arrowUp, 24, CommentGlyphs::figmaBlue(), withAlpha(CommentGlyphs::grey(), 0.25),
                                 well);
    send_->setToolTip(QStringLiteral("Send reply"));
    wellRow->addWidget(send_);
    reply->addWidget(well, 1);
    stack->addLayout(reply);

    connect(replyField_, &QLineEdit::returnPressed, this, &CommentThreadPanel::send);
    connect(send_, &QAbstractButton::clicked, this, &CommentThreadPanel::send);
    // Editing hides an earlier failure note and checks again whether the text can be sent.
    connect(replyField_, &QLineEdit::textChanged, this, [this] {
        failure_->hide();
        updateSendable();
    });
    connect(&account_, &FigmaAccountCache::accountChanged, this, &CommentThreadPanel::showOwnerAvatar);
    showOwnerAvatar();
    updateSendable();
    adjustSize();
}

void CommentThreadPanel::fillMessages()
{
    // Deletes every existing row and its layout item first, so each call rebuilds the list without
    // leaving duplicates.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Rows are 340 - 2 × 14 - 10 = 302 wide, which keeps room for the scroll bar.
    const int rowWidth = panelWidth - 2 * inset - scrollRoom;
    // The root message comes first, then each reply in thread order.
    listLayout_->addWidget(new CommentMessageRow({thread_.authorHandle, thread_.authorImgURL, thread_.createdAt, thread_.text},
                                                 rowWidth, std::nullopt, avatars_, list_));
    for (const FigmaReply& r : thread_.replies) {
        listLayout_->addWidget(
            new CommentMessageRow({r.authorHandle, r.authorImgURL, r.createdAt, r.text}, rowWidth, std::nullopt, avatars_,
                                  list_));
    }
    list_->adjustSize();
    // The scroll area is as tall as the rows, up to 220; a longer list scrolls.
    scroll_->setFixedSize(panelWidth, std::min(list_->sizeHint().height(), maxMessagesHeight));
}

void CommentThreadPanel::setThread(const FigmaThread& thread)
{
    // An equal thread rebuilds nothing; the reply field is left as typed in either case.
    if (thread == thread_)
        return;
    thread_ = thread;
    fillMessages();
    adjustSize();
    // Re-centres on the stored anchor, since the new rows can change the height.
    setAnchor(anchor_);
}

void CommentThreadPanel::setAnchor(const QPointF& point)
{
    anchor_ = point;
    anchored_ = true;
    adjustSize();
    // Centres by half the size: a 372 × 300 panel anchored at (400, 300) moves to (214, 150).
    move(int(std::lround(point.x() - width() / 2.0)), int(std::lround(point.y() - height() / 2.0)));
}

int CommentThreadPanel::messageCount() const
{
    // One layout item per row: the root message plus each reply.
    return listLayout_->count();
}

QString CommentThreadPanel::failureNote() const
{
    return failure_->isHidden() ? QString() : failure_->text();
}

bool CommentThreadPanel::sendable() const
{
    // Whitespace-only text counts as empty, and nothing can be sent while a reply is in flight.
    return !sending_ && !replyField_->text().trimmed().isEmpty();
}

void CommentThreadPanel::updateSendable()
{
    send_->setEnabled(sendable());
    send_->update();
}

void CommentThreadPanel::send()
{
    if (!sendable())
        return;
    // The untrimmed text is sent and kept for comparison once the reply settles.
    const QString text = replyField_->text();
    sending_ = true;
    failure_->hide();
    updateSendable();
    // Without onReply, a ready false result makes the send fail at once and show the failure note.
    QFuture<bool> reply = actions_.onReply ? actions_.onReply(text) : QtFuture::makeReadyFuture(false);
    // The QPointer lets the continuation do nothing if the panel was destroyed before the future
    // finished.
    const QPointer<CommentThreadPanel> self(this);
    const auto done = [self, text](bool accepted) {
        if (!self)
            return;
        self->sending_ = false;
        if (accepted) {
            // Text typed meanwhile is a new reply: only the text sent is cleared.
            if (self->replyField_->text() == text)
                self->replyField_->clear();
        } else {
            self->failure_->setText(replyFailedText());
            self->failure_->show();
            // The note makes the panel taller, so it is re-centred, but only if it has been
            // anchored.
            self->adjustSize();
            if (self->anchored_)
                self->setAnchor(self->anchor_);
        }
        self->updateSendable();
    };
    // Both continuations run in this panel's context; a future that fails is handled as a refused
    // reply.
    reply.then(this, done).onFailed(this, [done] { done(false); });
}

void CommentThreadPanel::askDelete()
{
    // Deletes only when a confirmer is set, it answers yes and onDelete is set; an empty
    // confirmDelete turns the delete button into a no-op.
    if (confirmDelete && confirmDelete(this) && actions_.onDelete)
        actions_.onDelete();
}

void CommentThreadPanel::showOwnerAvatar()
{
    const auto& account = account_.account();
    // Without an account, the avatar is given no URL.
    ownerAvatar_->setURL(account ? account->imgUrl : std::nullopt);
}

void CommentThreadPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The card is painted inside the shadowRoom margin on every side.
    CommentGlyphs::paintCard(p, QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom), 14);
}

void CommentThreadPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Ready for a reply at once.
    QTimer::singleShot(0, replyField_, [field = QPointer<QLineEdit>(replyField_)] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

}  // namespace zembra
