#pragma once

#include "shell/new_flow_draft.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zembra {

// The application a new empty flow would be created in: the selected one, when some flow
// records it as its application (the new-flow sheet's own rule).
struct NewFlowEntryContext {
    std::optional<QString> application;

    static NewFlowEntryContext make(const std::optional<QString>& selectedApp, const QStringList& knownApplications)
    {
        return {NewFlowDraft::creationApplication(selectedApp, knownApplications)};
    }

    bool operator==(const NewFlowEntryContext&) const = default;
};

}  // namespace zembra
