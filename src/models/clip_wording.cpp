#include "models/clip_wording.h"

#include <cmath>

namespace zembra::ClipWording {

std::optional<QString> length(double seconds)
{
    if (!std::isfinite(seconds) || seconds >= 9.2e15)
        return std::nullopt;
    // To the millisecond first: a clip cut at 2 s whose time line says 1.9999998 is 2 s long.
    const long long whole = std::llround(seconds * 1000.0) / 1000;
    if (whole <= 0)
        return std::nullopt;
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

}  // namespace zembra::ClipWording
