/*
 * Declares the accent choices, their string forms and their colours; allAppAccents lists all four
 * in declaration order for iterating over them.
 */
#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <optional>

namespace zembra {

// The tint of every window's content.
enum class AppAccent { blue, purple, green, orange };

inline constexpr std::array<AppAccent, 4> allAppAccents{AppAccent::blue, AppAccent::purple, AppAccent::green,
                                                         AppAccent::orange};

QString rawValue(AppAccent accent);
std::optional<AppAccent> appAccentFromRaw(const QString& raw);
QColor color(AppAccent accent);

}  // namespace zembra
