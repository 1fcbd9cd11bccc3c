#pragma once

#include "models/flow_summary.h"

#include <QString>
#include <vector>

namespace zembra {

// An entry of the selection bar's "Move to" menu: a flow, labelled application/category/name.
struct GalleryMoveTarget {
    QString folderName;
    QString label;

    bool operator==(const GalleryMoveTarget&) const = default;

    // One entry per flow, sorted by label ignoring case; equal labels keep the index order.
    static std::vector<GalleryMoveTarget> make(const std::vector<FlowSummary>& flows);
};

}  // namespace zembra
