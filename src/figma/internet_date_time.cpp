/*
 * Parses timestamps of the form YYYY-MM-DDTHH:MM:SS into a Date. The seconds may carry a fraction
 * after a dot, and a zone that is Z or ±HH:MM must follow. parseWith walks the text with a moving
 * position and checks each range. It then turns the fields into seconds since the Unix epoch and
 * shifts them onto Date's reference. The two public forms fix whether the fraction must be
 * present, and parse tries both.
 */
#include "figma/internet_date_time.h"

#include <cstdint>

namespace zembra {
namespace {

enum class Fraction { required, forbidden };

// Reads `count` ASCII digits at `pos`, advancing it.
bool readDigits(const QString& s, qsizetype& pos, int count, int& out)
{
    // Reads fixed width and ASCII digits only. On failure pos is left where it was, and four
    // digits always fit an int.
    if (pos + count > s.size())
        return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s.at(pos + i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    pos += count;
    out = value;
    return true;
}

bool expect(const QString& s, qsizetype& pos, char c)
{
    if (pos >= s.size() || s.at(pos) != QLatin1Char(c))
        return false;
    ++pos;
    return true;
}

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12; parseWith checks it before calling. 1900 is not a leap year, 2000
    // is.
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years start in March so the leap day ends the year, grouped in 400-year eras of 146097 days.
    // Tracing 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 × 146097 + 135080 −
    // 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<Date> parseWith(const QString& s, Fraction fraction)
{
    qsizetype pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(s, pos, 4, year) || !expect(s, pos, '-') || !readDigits(s, pos, 2, month) ||
        !expect(s, pos, '-') || !readDigits(s, pos, 2, day) || !expect(s, pos, 'T') ||
        !readDigits(s, pos, 2, hour) || !expect(s, pos, ':') || !readDigits(s, pos, 2, minute) ||
        !expect(s, pos, ':') || !readDigits(s, pos, 2, second))
        return std::nullopt;
    // A leap second 60 and an hour of 24 are both rejected.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;

    double fractionSeconds = 0;
    const bool hasFraction = pos < s.size() && s.at(pos) == QLatin1Char('.');
    // A fraction must appear exactly when it is required: parseFractional rejects 12:00:05Z and
    // parseWholeSeconds rejects 12:00:05.5Z.
    if (hasFraction != (fraction == Fraction::required))
        return std::nullopt;
    if (hasFraction) {
        ++pos;
        const qsizetype start = pos;
        while (pos < s.size() && s.at(pos) >= QLatin1Char('0') && s.at(pos) <= QLatin1Char('9'))
            ++pos;
        if (pos == start)
            return std::nullopt;
        // Any number of digits is accepted: .5 reads as 0.5 and .123456 as 0.123456.
        fractionSeconds = (QStringLiteral("0.") + s.mid(start, pos - start)).toDouble();
    }

    int offsetSeconds = 0;
    if (pos >= s.size())
        return std::nullopt;  // no zone: the moment is unknown
    const QChar zone = s.at(pos++);
    if (zone == QLatin1Char('Z')) {
        // UTC
    } else if (zone == QLatin1Char('+') || zone == QLatin1Char('-')) {
        int offHours = 0, offMinutes = 0;
        if (!readDigits(s, pos, 2, offHours) || !expect(s, pos, ':') || !readDigits(s, pos, 2, offMinutes) ||
            offHours > 23 || offMinutes > 59)
            return std::nullopt;
        // The offset is subtracted below, so 12:00:00+02:00 becomes 10:00:00 UTC.
        offsetSeconds = (offHours * 3600 + offMinutes * 60) * (zone == QLatin1Char('-') ? -1 : 1);
    } else {
        return std::nullopt;
    }
    if (pos != s.size())
        return std::nullopt;

    const std::int64_t unixWhole = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                                   hour * 3600 + minute * 60 + second - offsetSeconds;
    // Whole seconds first, then the fraction, so the fraction keeps its precision.
    const double sinceReference = static_cast<double>(unixWhole - static_cast<std::int64_t>(Date::referenceFromUnix));
    return Date{sinceReference + fractionSeconds};
}

}  // namespace

std::optional<Date> InternetDateTime::parseFractional(const QString& text) { return parseWith(text, Fraction::required); }

std::optional<Date> InternetDateTime::parseWholeSeconds(const QString& text)
{
    return parseWith(text, Fraction::forbidden);
}

std::optional<Date> InternetDateTime::parse(const QString& text)
{
    // A given text either has a fraction or not, so at most one of the two forms can succeed.
    if (auto date = parseFractional(text))
        return date;
    return parseWholeSeconds(text);
}

}  // namespace zembra
