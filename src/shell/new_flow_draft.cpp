/*
 * Derives what flow creation receives from the sheet's raw texts, passing each through trim or
 * trimmedOrNone.
 */
#include "shell/new_flow_draft.h"

#include <QSet>

namespace zembra {

std::optional<QString> trimmedOrNone(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// An application or name made only of spaces makes creation impossible.
bool NewFlowDraft::canCreate() const { return creationApplicationText() && !creationName().isEmpty(); }

std::optional<QString> NewFlowDraft::creationApplicationText() const { return trimmedOrNone(application); }

QString NewFlowDraft::creationName() const { return name.trimmed(); }

std::optional<QString> NewFlowDraft::creationCategory() const { return trimmedOrNone(category); }

std::optional<QString> NewFlowDraft::creationApplication(const std::optional<QString>& candidate,
                                                         const QStringList& knownApplications)
{
    const std::optional<QString> wanted = trimmedOrNone(candidate);
    if (!wanted)
        return std::nullopt;
    for (const QString& known : knownApplications) {
        // Only the known entry is trimmed for the comparison, and the trimmed candidate is
        // returned: candidate " Mail " matches known "Mail  " and gives "Mail".
        if (known.trimmed() == *wanted)
            return wanted;
    }
    return std::nullopt;
}

}  // namespace zembra
