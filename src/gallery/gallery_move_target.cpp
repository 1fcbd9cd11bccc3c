/*
 * Builds the "Move to" entries: each flow gets a label of its application (a dash when it has
 * none), its category when set, and its name, joined by slashes; the entries are then sorted by
 * QCollator ignoring case.
 */
#include "gallery/gallery_move_target.h"

#include <QCollator>
#include <algorithm>

namespace zembra {

std::vector<GalleryMoveTarget> GalleryMoveTarget::make(const std::vector<FlowSummary>& flows)
{
    std::vector<GalleryMoveTarget> out;
    out.reserve(flows.size());
    for (const FlowSummary& flow : flows) {
        QString label = flow.application.value_or(QStringLiteral("\u2014"));
        if (flow.categoryL1)
            label += QLatin1Char('/') + *flow.categoryL1;
        label += QLatin1Char('/') + flow.name;
        out.push_back({flow.folderName, label});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps the flows' input order for labels the collator finds equal.
    std::stable_sort(out.begin(), out.end(), [&](const GalleryMoveTarget& a, const GalleryMoveTarget& b) {
        return collator.compare(a.label, b.label) < 0;
    });
    return out;
}

}  // namespace zembra
