#pragma once

#include "models/date.h"

#include <QString>
#include <optional>

namespace zembra {

// ISO 8601 internet date-times as Figma writes them: 2024-05-01T10:20:30.123Z or with a
// numeric offset (+02:00). The zone is required: QDateTime would take a text without one as
// local time, which silently shifts the moment.
class InternetDateTime {
public:
    // Only texts with a fraction of a second ("…:30.123Z").
    static std::optional<Date> parseFractional(const QString& text);
    // Only texts without one ("…:30Z").
    static std::optional<Date> parseWholeSeconds(const QString& text);
    // Either form.
    static std::optional<Date> parse(const QString& text);
};

}  // namespace zembra
