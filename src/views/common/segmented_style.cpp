/*
 * Builds one style sheet for a segmented row. %1 to %5 take the palette's colour names, and %6 is
 * the button selector, used for both the plain and the checked rule.
 */
#include "views/common/segmented_style.h"

namespace zembra {

QString segmentedStyleSheet(const QPalette& p, const QString& buttonType)
{
    return QStringLiteral("%6 { padding: 3px 10px; border: 1px solid %1; background: %2; color: %3; }"
                          "%6:checked { background: %4; color: %5; border-color: %4; }")
        .arg(p.color(QPalette::Mid).name(), p.color(QPalette::Button).name(), p.color(QPalette::ButtonText).name(),
             p.color(QPalette::Highlight).name(), p.color(QPalette::HighlightedText).name(), buttonType);
}

}  // namespace zembra
