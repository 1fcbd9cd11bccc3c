#pragma once

#include "library/store_outcome.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace zembra {

// What one change over several flows (a category renamed, an application deleted) did to each
// of them, so that the user hears which flows' changes stand (done, or finished at the
// library's next open) and which failed, and why.
struct FlowsOutcome {
    struct Flow {
        QString name;        // as the user knows the flow
        QString folderName;  // where it was when the change began
        StoreOutcome outcome;
    };
    std::vector<Flow> flows;

    int count(StoreOutcome::Kind kind) const;
    // The names of the flows whose outcome is of that kind, in order.
    QStringList names(StoreOutcome::Kind kind) const;
    // Why the first flow that failed did; empty when none did.
    QString firstFailure() const;
    int stood() const { return int(flows.size()) - count(StoreOutcome::Kind::failed); }
    bool allStand() const { return count(StoreOutcome::Kind::failed) == 0; }
    explicit operator bool() const { return allStand(); }

    // Names as a sentence lists them: "“Pay”", "“Pay” and “Card”", "“Pay”, “Card” and “Refund”".
    static QString quoted(const QStringList& names);
};

}  // namespace zembra
