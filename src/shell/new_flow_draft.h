#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace zembra {

// What the new-flow sheet is editing. Texts are kept as typed; the getters below give what
// creation receives: trimmed of white space and line breaks, and none where that is empty.
struct NewFlowDraft {
    std::optional<QString> application;  // fixed when the sheet opens
    QString category;
    QString name;

    // Both an application and a name are present after trimming; the category never counts.
    bool canCreate() const;

    std::optional<QString> creationApplicationText() const;
    QString creationName() const;
    std::optional<QString> creationCategory() const;

    // The candidate, trimmed, when it is exactly (case counts) one of the known applications,
    // themselves trimmed; none otherwise.
    static std::optional<QString> creationApplication(const std::optional<QString>& candidate,
                                                      const QStringList& knownApplications);

    bool operator==(const NewFlowDraft&) const = default;
};

// Trimmed of white space and line breaks; none when nothing is left.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text);

}  // namespace zembra
