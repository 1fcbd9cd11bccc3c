/*
 * Converts between reference-date seconds and Unix time or QDateTime, and codes a date in JSON as
 * its bare number of seconds.
 */
#include "models/date.h"

#include "json/json_coding.h"

#include <QTimeZone>

#include <chrono>

namespace zembra {

Date Date::now()
{
    using namespace std::chrono;
    // Counting nanoseconds and then dividing keeps the fraction of a second in the double.
    const auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return fromUnixSeconds(static_cast<double>(ns) / 1e9);
}

QDateTime Date::toDateTime() const
{
    // The cast truncates toward zero, so 1.9995 s past the epoch becomes 1999 ms.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unixSeconds() * 1000.0), Qt::UTC);
}

void decodeValue(const JsonValue& v, const QString& path, Date& out)
{
    if (!v.isNumber())
        throwWrongType(path, "a date (a number of seconds)");
    out.sinceReferenceDate = v.toDouble();
}

QJsonValue encodeValue(const Date& v) { return encodeValue(v.sinceReferenceDate); }

}  // namespace zembra
