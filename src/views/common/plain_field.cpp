#include "views/common/plain_field.h"

#include "design/contrast.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace zembra {
namespace {

// A line edit's own margins around its text.
constexpr int horizontalMargin = 2;

}  // namespace

PlainField::PlainField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    shown_.setTextFormat(Qt::PlainText);
}

void PlainField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        shownWidth_ = -1;
    QLineEdit::changeEvent(event);
}

void PlainField::paintEvent(QPaintEvent* event)
{
    // Typing, a cursor, a selection or input in progress: the line edit draws itself, also
    // while its window is in the background, so that an edit keeps its place.
    if (hasFocus() || window()->focusWidget() == this || hasSelectedText() || echoMode() != QLineEdit::Normal) {
        QLineEdit::paintEvent(event);
        return;
    }
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents =
        style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    const QRect line = contents.adjusted(horizontalMargin, 0, -horizontalMargin, 0);
    const bool placeholder = text().isEmpty();
    const QString& source = placeholder ? placeholderText() : text();
    if (source.isEmpty())
        return;
    if (source != shownSource_ || line.width() != shownWidth_) {
        const QFontMetrics metrics = fontMetrics();
        // A placeholder is cut short with an ellipsis; a name too long shows its start, as typed.
        shown_.setText(placeholder ? metrics.elidedText(source, Qt::ElideRight, line.width()) : source);
        shown_.prepare(QTransform(), font());
        shownSource_ = source;
        shownWidth_ = line.width();
        shownHeight_ = std::max(metrics.height(), metrics.boundingRect(source).height());
    }
    const int width = static_cast<int>(std::ceil(shown_.size().width()));
    int x = line.left();
    if (width < line.width()) {
        const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
        if (horizontal & Qt::AlignHCenter)
            x += (line.width() - width) / 2;
        else if (horizontal & Qt::AlignRight)
            x += line.width() - width;
    }
    const int y = contents.top() + (contents.height() - shownHeight_ + 1) / 2;
    QPainter p(this);
    p.setClipRect(line);
    p.setFont(font());
    p.setPen(placeholder ? placeholderInk() : palette().color(QPalette::Text));
    p.drawStaticText(QPoint(x, y), shown_);
}

QColor PlainField::placeholderInk() const
{
    const QColor ink = palette().color(QPalette::PlaceholderText);
    // A placeholder in small print (smaller than its window's text) is deepened (or lightened)
    // as far as its size needs to read.
    if (QFontInfo(font()).pixelSize() >= QFontInfo(window()->font()).pixelSize())
        return ink;
    return Contrast::readableOn(ink, palette().color(QPalette::Window),
                                Contrast::secondaryTextRatioAt(QFontInfo(font()).pixelSize()));
}

}  // namespace zembra
