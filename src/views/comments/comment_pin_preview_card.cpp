/*
 * Builds the hover card for a pin from either a thread or the pin's own fallback text. The
 * constructor stacks CommentMessageRow widgets in a fixed-size vertical layout and counts them in
 * rows_. It adds a grey label when there are more replies than shownReplies. adjustSize() then
 * sizes the widget to its contents plus padding and shadow room, inside which paintEvent draws the
 * white card.
 */
#include "views/comments/comment_pin_preview_card.h"

#include "views/comments/comment_glyphs.h"
#include "views/comments/comment_message_row.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zembra {

namespace {

constexpr int padding = 12;
using CommentGlyphs::shadowRoom;

}  // namespace

CommentPinPreviewCard::CommentPinPreviewCard(const Content& content, FigmaAvatarCache& avatars, QWidget* parent)
    : QWidget(parent)
{
    // Mouse events pass through to whatever lies under the card, so hovering it never takes the
    // pointer from the pin.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QVBoxLayout(this);
    // Each margin is 12 + 10 = 22: the card's padding inside plus the shadow room outside it.
    stack->setContentsMargins(padding + shadowRoom, padding + shadowRoom, padding + shadowRoom, padding + shadowRoom);
    stack->setSpacing(10);
    // SetFixedSize makes the widget's size follow the layout's size hint.
    stack->setSizeConstraint(QLayout::SetFixedSize);
    // Rows are 300 − 24 = 276 wide, so the card is 300 wide inside the shadow room.
    const int rowWidth = maxWidth - 2 * padding;
    auto add = [&](const CommentMessageRow::Message& m, int lines) {
        stack->addWidget(new CommentMessageRow(m, rowWidth, lines, avatars, this));
        ++rows_;
    };
    if (content.thread) {
        const FigmaThread& t = *content.thread;
        add({t.authorHandle, t.authorImgURL, t.createdAt, t.text}, 6);
        for (size_t i = 0; i < t.replies.size() && i < size_t(shownReplies); ++i) {
            const FigmaReply& r = t.replies[i];
            add({r.authorHandle, r.authorImgURL, r.createdAt, r.text}, 3);
        }
        // For example, 7 replies show 4 rows and the label "… 3 more replies".
        if (t.replies.size() > size_t(shownReplies)) {
            more_ = new QLabel(this);
            more_->setTextFormat(Qt::PlainText);
            more_->setText(QStringLiteral("… %1 more replies").arg(t.replies.size() - shownReplies));
            QFont f = more_->font();
            f.setPixelSize(12);
            more_->setFont(f);
            QPalette pal = more_->palette();
            pal.setColor(QPalette::WindowText, CommentGlyphs::greyText());
            more_->setPalette(pal);
            // The 34-point left margin lines the label up with the message text, past the avatar
            // and spacing.
            more_->setContentsMargins(CommentMessageRow::avatarSize + CommentMessageRow::spacing, 0, 0, 0);
            stack->addWidget(more_);
        }
    } else {
        // Without a thread, the pin's own text is shown; a missing owner handle becomes an empty
        // string, which the row shows as "You".
        add({content.ownerHandle.value_or(QString()), content.ownerImgURL, content.fallbackCreatedAt,
             content.fallbackText},
            6);
    }
    adjustSize();
}

QString CommentPinPreviewCard::moreRepliesText() const
{
    return more_ ? more_->text() : QString();
}

void CommentPinPreviewCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    CommentGlyphs::paintCard(p, QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom), 14);
}

}  // namespace zembra
