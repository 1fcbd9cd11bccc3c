#include "views/common/small_print_label.h"

#include "design/contrast.h"

#include <QEvent>
#include <QFontInfo>

namespace zembra {

SmallPrintLabel::SmallPrintLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    applyColor();
}

void SmallPrintLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A smaller font needs a stronger ink.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyColor();
}

void SmallPrintLabel::applyColor()
{
    const QColor ink = Contrast::readableOn(palette().color(QPalette::PlaceholderText),
                                            palette().color(QPalette::Window),
                                            Contrast::secondaryTextRatioAt(QFontInfo(font()).pixelSize()));
    // Setting the colour is itself a palette change: only when it differs.
    if (palette().color(QPalette::WindowText) == ink)
        return;
    // Only the text colour is the label's own; every other role follows its window.
    QPalette colors;
    colors.setColor(QPalette::WindowText, ink);
    setPalette(colors);
}

}  // namespace zembra
