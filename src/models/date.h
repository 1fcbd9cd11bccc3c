#pragma once

#include "json/json_value.h"

#include <QDateTime>
#include <QJsonValue>
#include <compare>

namespace zembra {

// A point in time as seconds since 2001-01-01 00:00:00 UTC, kept as a double so that
// stored dates read back bit for bit (QDateTime keeps only milliseconds).
struct Date {
    double sinceReferenceDate = 0;

    static constexpr double referenceFromUnix = 978307200.0;

    static Date now();
    static Date fromUnixSeconds(double s) { return Date{s - referenceFromUnix}; }
    double unixSeconds() const { return sinceReferenceDate + referenceFromUnix; }
    QDateTime toDateTime() const;

    auto operator<=>(const Date&) const = default;
};

// Stored as its number of seconds.
void decodeValue(const JsonValue& v, const QString& path, Date& out);
QJsonValue encodeValue(const Date& v);

}  // namespace zembra
