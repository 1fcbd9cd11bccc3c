#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace zembra {

// The application a new empty flow would be created in: the selected one, when some flow
// records it as its application.
struct NewFlowEntryContext {
    std::optional<QString> application;

    static NewFlowEntryContext make(const std::optional<QString>& selectedApp, const QStringList& knownApplications)
    {
        if (selectedApp && knownApplications.contains(*selectedApp))
            return {selectedApp};
        return {};
    }

    bool operator==(const NewFlowEntryContext&) const = default;
};

}  // namespace zembra
