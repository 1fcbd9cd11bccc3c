/*
 * Formats a clip time in seconds as minutes and seconds for the transport.
 */
#include "editor/editor_time_label.h"

#include <cmath>
#include <limits>

namespace zembra::EditorTimeLabel {

QString format(double seconds)
{
    // A value that is not finite counts as 0 seconds, and 2.5 rounds to 3.
    const double rounded = std::isfinite(seconds) ? std::round(seconds) : 0;
    // Far beyond any clip, but kept inside the integer.
    const long long n = rounded > double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                        : rounded < double(std::numeric_limits<int>::min()) ? std::numeric_limits<int>::min()
                                                                            : (long long)rounded;
    // 125 seconds gives minutes 2 and rest 5, shown as "2:05".
    const long long minutes = n / 60;
    const long long rest = n - 60 * minutes;
    return QString::asprintf("%lld:%02lld", minutes, rest);
}

}  // namespace zembra::EditorTimeLabel
