/*
 * Picks the largest unit of which at least one whole count fits in the distance between two dates,
 * then phrases it as past or future. Months are treated as 30 days and years as 365.
 */
#include "models/relative_time.h"

#include <cmath>

namespace zembra {

QString shortRelativeTime(Date at, Date now)
{
    struct Unit {
        double seconds;
        const char* one;
        const char* many;
    };
    static const Unit units[] = {
        {365 * 86400.0, "yr.", "yr."}, {30 * 86400.0, "mo.", "mo."}, {7 * 86400.0, "wk.", "wk."},
        {86400.0, "day", "days"},     {3600.0, "hr.", "hr."},       {60.0, "min.", "min."},
        {1.0, "sec.", "sec."},
    };
    // A delta of 0 or more means at is not after now. Example: 90 s gives "1 min. ago", and -90 s
    // gives "in 1 min."; any gap under one second gives "now".
    const double delta = now.sinceReferenceDate - at.sinceReferenceDate;
    const double span = std::abs(delta);
    for (const Unit& u : units) {
        const auto count = static_cast<qint64>(std::floor(span / u.seconds));
        if (count < 1)
            continue;
        const QString amount = QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? u.one : u.many));
        return delta >= 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}

}  // namespace zembra
