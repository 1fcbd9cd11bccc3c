/*
 * Maps AppSection to its stored string and back; any raw string other than "capture" or "flows"
 * gives none.
 */
#include "shell/app_section.h"

namespace zembra {

QString rawValue(AppSection section)
{
    return section == AppSection::capture ? QStringLiteral("capture") : QStringLiteral("flows");
}

std::optional<AppSection> appSectionFromRaw(const QString& raw)
{
    if (raw == QLatin1String("capture"))
        return AppSection::capture;
    if (raw == QLatin1String("flows"))
        return AppSection::flows;
    return std::nullopt;
}

}  // namespace zembra
