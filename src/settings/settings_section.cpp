/*
 * Builds the framed form sections and small-print footers that settings panes stack in a vertical
 * layout. addSettingsSection adds the frame first and then any footer, so the footer sits under
 * its form, and it reuses addSettingsFooter to make that label.
 */
#include "settings/settings_section.h"

#include "views/common/small_print_label.h"

#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace zembra {

QFormLayout* addSettingsSection(QVBoxLayout& pane, QWidget* parent, const QString& footer, QLabel** footerLabel)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* form = new QFormLayout(frame);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setHorizontalSpacing(16);
    pane.addWidget(frame);
    // An empty footer adds no label and leaves *footerLabel as it was.
    if (!footer.isEmpty()) {
        QLabel* label = addSettingsFooter(pane, parent, footer);
        if (footerLabel)
            *footerLabel = label;
    }
    return form;
}

QLabel* addSettingsFooter(QVBoxLayout& pane, QWidget* parent, const QString& text)
{
    QLabel* label = new SmallPrintLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont small = label->font();
    // Scales the inherited size by 11/13, so a 13 pt font becomes 11 pt.
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    label->setFont(small);
    label->setContentsMargins(8, 0, 8, 4);
    pane.addWidget(label);
    return label;
}

}  // namespace zembra
