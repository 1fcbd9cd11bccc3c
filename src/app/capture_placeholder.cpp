/*
 * Builds a centred, word-wrapped line in the palette's placeholder colour, with equal stretch
 * above and below it, saying no capture source exists yet and what a capture would do.
 */
#include "app/capture_placeholder.h"
#include "views/common/plain_text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zembra {

CapturePlaceholder::CapturePlaceholder(const std::optional<CaptureAppendTarget>& appendTarget, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    auto* label = new QLabel(text(appendTarget), this);
    label->setObjectName(QStringLiteral("capturePlaceholderText"));
    PlainText::apply(*label);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    column->addStretch(1);
    column->addWidget(label);
    column->addStretch(1);
}

QString CapturePlaceholder::text(const std::optional<CaptureAppendTarget>& appendTarget)
{
    // With a target, its name goes into the sentence; without one, the sentence speaks of a new
    // flow.
    if (appendTarget)
        return QStringLiteral("No capture source is available yet. Screens captured here would be added to “%1”.")
            .arg(appendTarget->name);
    return QStringLiteral("No capture source is available yet. Screens captured here would make a new flow.");
}

}  // namespace zembra
