/*
 * Builds one row of a comment thread and the avatar widget it uses. AvatarView asks the shared
 * avatar cache to load its URL, repaints whenever the cache reports new images, and draws the
 * cached image or a grey placeholder. CommentMessageRow puts the avatar beside a column with the
 * author and relative time on one baseline above a word-wrapped label. limitLines may first cut
 * the text: it wraps each paragraph with QTextLayout at the label's width and joins the kept lines
 * with newlines.
 */
#include "views/comments/comment_message_row.h"

#include "figma/figma_avatar_cache.h"
#include "models/relative_time.h"
#include "views/comments/comment_glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace zembra {

namespace {

// The colour is set for both WindowText and Text roles so the label shows it whichever role it
// paints with.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Names and messages come from Figma and from the user: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    label->setPalette(pal);
    return label;
}

QFont sized(int px, QFont::Weight weight = QFont::Normal)
{
    // Starts from the default font and sets the size in pixels rather than points.
    QFont f;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

}  // namespace

AvatarView::AvatarView(FigmaAvatarCache& avatars, std::optional<QString> url, QWidget* parent)
    : QWidget(parent), avatars_(avatars)
{
    setFixedSize(CommentMessageRow::avatarSize, CommentMessageRow::avatarSize);
    setAttribute(Qt::WA_TranslucentBackground);
    // qOverload picks the argument-less update(); any image change in the cache repaints every
    // avatar, not only this URL's.
    connect(&avatars_, &FigmaAvatarCache::imagesChanged, this, qOverload<>(&QWidget::update));
    setURL(std::move(url));
}

void AvatarView::setURL(std::optional<QString> url)
{
    url_ = std::move(url);
    // Loading is requested here; paintEvent shows the image once the cache has it and
    // imagesChanged triggers a repaint.
    avatars_.ensureLoaded(url_);
    update();
}

bool AvatarView::showsImage() const
{
    return url_ && avatars_.image(*url_).has_value();
}

void AvatarView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The image is held in a local optional so the pointer passed to drawAvatar stays valid for
    // the whole call.
    const std::optional<QImage> image = url_ ? avatars_.image(*url_) : std::nullopt;
    CommentGlyphs::drawAvatar(p, QRectF(rect()), image ? &*image : nullptr);
}

CommentMessageRow::CommentMessageRow(const Message& message, int width, std::optional<int> maxLines,
                                     FigmaAvatarCache& avatars, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(width);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    avatar_ = new AvatarView(avatars, message.authorImgURL, this);
    row->addWidget(avatar_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    row->addLayout(column, 1);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    column->addLayout(header);
    const QString who = message.authorHandle.isEmpty() ? QStringLiteral("You") : message.authorHandle;
    author_ = plainLabel(who, sized(13, QFont::DemiBold), Qt::black, this);
    header->addWidget(author_, 0, Qt::AlignBaseline);
    // The relative time is worked out once, at construction, and not refreshed afterwards.
    time_ = plainLabel(shortRelativeTime(message.createdAt, Date::now()), sized(12), CommentGlyphs::greyText(), this);
    header->addWidget(time_, 0, Qt::AlignBaseline);
    header->addStretch(1);

    // The text gets the width left beside the avatar; e.g. a 276-wide row gives 276 − 24 − 10 =
    // 242.
    const int textWidth = width - avatarSize - spacing;
    QColor ink(Qt::black);
    ink.setAlphaF(0.9f);
    const QFont font = sized(13);
    const QString shown = maxLines ? limitLines(message.text, font, textWidth, *maxLines) : message.text;
    text_ = plainLabel(shown, font, ink, this);
    text_->setWordWrap(true);
    text_->setFixedWidth(textWidth);
    text_->setTextInteractionFlags(Qt::NoTextInteraction);
    column->addWidget(text_);
}

QString CommentMessageRow::authorText() const
{
    return author_->text();
}

QString CommentMessageRow::timeText() const
{
    return time_->text();
}

QString CommentMessageRow::shownText() const
{
    return text_->text();
}

bool CommentMessageRow::showsAvatarImage() const
{
    // The cast holds because avatar_ is always created as an AvatarView in the constructor.
    return static_cast<AvatarView*>(avatar_)->showsImage();
}

QString CommentMessageRow::limitLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    QTextOption option;
    // A word wider than the line can break mid-word instead of overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    bool cut = false;
    for (qsizetype i = 0; i < paragraphs.size() && !cut; ++i) {
        const QString& paragraph = paragraphs[i];
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Meeting another line once maxLines are kept means text would be lost, so the text is
            // cut.
            if (int(lines.size()) == maxLines) {
                cut = true;
                break;
            }
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        // If a paragraph ends exactly at the limit and more paragraphs follow, those are lost as
        // well. For example, with maxLines 3, paragraphs of 2 and 1 lines fill three, and a third
        // paragraph makes cut true.
        if (!cut && i + 1 < paragraphs.size() && int(lines.size()) == maxLines)
            cut = true;
    }
    if (!cut)
        return text;
    const QFontMetricsF metrics(font);
    QString last = lines.last().trimmed() + QStringLiteral("…");
    // Characters just before the ellipsis are removed one at a time until the line fits the width;
    // size() > 1 always keeps the ellipsis itself.
    while (last.size() > 1 && metrics.horizontalAdvance(last) > width)
        last.remove(last.size() - 2, 1);
    lines.last() = last;
    // Wrapped lines keep their own breaks, so the label shows exactly these lines.
    for (QString& line : lines) {
        if (&line != &lines.last())
            line = line.trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace zembra
