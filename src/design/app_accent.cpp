/*
 * Maps each AppAccent to its stored string and its colour, and back from the string.
 * appAccentFromRaw tries every value through rawValue, so the two directions can't drift apart.
 */
#include "design/app_accent.h"

namespace zembra {

QString rawValue(AppAccent accent)
{
    switch (accent) {
    case AppAccent::purple:
        return QStringLiteral("purple");
    case AppAccent::green:
        return QStringLiteral("green");
    case AppAccent::orange:
        return QStringLiteral("orange");
    case AppAccent::blue:
        // blue breaks out to the shared return after the switch, which also covers any value
        // outside the enum.
        break;
    }
    return QStringLiteral("blue");
}

std::optional<AppAccent> appAccentFromRaw(const QString& raw)
{
    for (const AppAccent a : allAppAccents) {
        // Matching is exact: unknown or differently cased strings such as "Blue" give nullopt.
        if (raw == rawValue(a))
            return a;
    }
    return std::nullopt;
}

QColor color(AppAccent accent)
{
    switch (accent) {
    case AppAccent::purple:
        return QColor::fromRgbF(0.75f, 0.35f, 0.95f);
    case AppAccent::green:
        return QColor::fromRgbF(0.19f, 0.82f, 0.35f);
    case AppAccent::orange:
        return QColor::fromRgbF(1.0f, 0.62f, 0.04f);
    case AppAccent::blue:
        break;
    }
    return QColor::fromRgbF(0.04f, 0.52f, 1.0f);
}

}  // namespace zembra
