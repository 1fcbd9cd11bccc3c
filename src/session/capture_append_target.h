#pragma once

#include <QString>

namespace zembra {

// The flow an append-mode capture session adds its screens to.
struct CaptureAppendTarget {
    QString folderName;  // relative to the library root
    QString name;        // the flow's display name
    QString flowId;      // the flow's record id: what the screens go to, wherever its folder moves

    bool operator==(const CaptureAppendTarget&) const = default;
};

}  // namespace zembra
