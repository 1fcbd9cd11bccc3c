#pragma once

#include "design/color_scheme.h"

#include <QString>
#include <array>
#include <optional>

namespace zembra {

// Follow the system's appearance, or force one.
enum class AppAppearance { system, dark, light };

inline constexpr std::array<AppAppearance, 3> allAppAppearances{AppAppearance::system, AppAppearance::dark,
                                                                 AppAppearance::light};

QString rawValue(AppAppearance appearance);
std::optional<AppAppearance> appAppearanceFromRaw(const QString& raw);
// The scheme the content is forced into; none follows the system.
std::optional<ColorScheme> forcedScheme(AppAppearance appearance);

}  // namespace zembra
