/*
 * Formats a double as the shortest text that parses back to the same value. It takes the digits
 * and the exponent from std::to_chars scientific output, then lays them out in plain form or in
 * exponent form. NaN, infinities and both zeros are handled before that.
 */
#include "models/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace zembra {

QString formatShortestDouble(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");

    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    // Without this branch, zero would fall below 1e-4 and print as "0e+00" instead of "0.0".
    if (magnitude == 0)
        return negative ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest round-trip digits, as d.ddde±x.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    // Example: 0.00012 gives "1.2e-04", so digits becomes "12" and exponent becomes -4.
    const auto ePos = sci.find('e');
    std::string digits = sci.substr(0, ePos);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::atoi(sci.c_str() + ePos + 1);

    std::string out = negative ? "-" : "";
    // Exponent form below 1e-4 and from 2^53 up, like the platform's own description.
    if (magnitude < 1e-4 || magnitude >= 9007199254740992.0) {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        const int absExp = std::abs(exponent);
        out += exponent < 0 ? "e-" : "e+";
        if (absExp < 10)
            out += "0";
        out += std::to_string(absExp);
        return QString::fromStdString(out);
    }

    // Examples: 0.00012 gives pointPos -3 and "0.00012"; 250 has digits "25" and pointPos 3, so
    // "250.0"; 12.5 has digits "125" and pointPos 2, so "12.5".
    const int pointPos = exponent + 1;  // digits before the point
    if (pointPos <= 0) {
        out += "0." + std::string(static_cast<size_t>(-pointPos), '0') + digits;
    } else if (static_cast<size_t>(pointPos) >= digits.size()) {
        out += digits + std::string(static_cast<size_t>(pointPos) - digits.size(), '0') + ".0";
    } else {
        out += digits.substr(0, static_cast<size_t>(pointPos)) + "." + digits.substr(static_cast<size_t>(pointPos));
    }
    return QString::fromStdString(out);
}

}  // namespace zembra
