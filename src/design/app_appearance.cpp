/*
 * Converts an appearance to and from its stored text and gives the colour scheme it forces, with
 * system forcing none. Parsing tries each value of allAppAppearances against rawValue, so the two
 * directions stay in step.
 */
#include "design/app_appearance.h"

namespace zembra {

QString rawValue(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::dark:
        return QStringLiteral("dark");
    case AppAppearance::light:
        return QStringLiteral("light");
    case AppAppearance::system:
        break;
    }
    return QStringLiteral("system");
}

// Needs an exact, case-sensitive match; any other text, an empty one included, gives nullopt.
std::optional<AppAppearance> appAppearanceFromRaw(const QString& raw)
{
    for (const AppAppearance a : allAppAppearances) {
        if (raw == rawValue(a))
            return a;
    }
    return std::nullopt;
}

std::optional<ColorScheme> forcedScheme(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::dark:
        return ColorScheme::dark;
    case AppAppearance::light:
        return ColorScheme::light;
    case AppAppearance::system:
        break;
    }
    return std::nullopt;
}

}  // namespace zembra
