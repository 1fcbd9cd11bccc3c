/*
 * Maps JSON values to the app's scalar types and back, rejecting anything that does not match
 * exactly with a JsonError that carries a dotted path such as "screens[0].name". The decoders
 * check the JSON type first; integers must also be whole and within qint64, and rectangles must be
 * nested pairs. JsonObjectReader builds the key paths and tells a missing required key from a null
 * one, which describe turns into user-facing text. The encoders refuse non-finite numbers.
 */
#include "storage/json_coding.h"

#include <cmath>
#include <limits>

namespace zembra {

// An empty path is reported as "the top level". The final return is reached only for a kind value
// outside the listed cases.
QString JsonError::describe(Kind kind, const QString& path, const QString& detail)
{
    const QString where = path.isEmpty() ? QStringLiteral("the top level") : path;
    switch (kind) {
    case Kind::syntax: return QStringLiteral("The file is not valid JSON: %1").arg(detail);
    case Kind::notAnObject: return QStringLiteral("Expected an object at %1").arg(where);
    case Kind::missingKey: return QStringLiteral("Missing required key %1").arg(where);
    case Kind::nullValue: return QStringLiteral("Required key %1 is null").arg(where);
    case Kind::wrongType: return QStringLiteral("Expected %1 at %2").arg(detail, where);
    case Kind::unknownEnumValue: return QStringLiteral("Unknown value \"%1\" at %2").arg(detail, where);
    case Kind::fractionalInteger: return QStringLiteral("Expected an integer at %1, found %2").arg(where, detail);
    case Kind::notFinite: return QStringLiteral("Cannot write a non-finite number at %1").arg(where);
    }
    return detail;
}

void throwWrongType(const QString& path, const char* expected)
{
    throw JsonError(JsonError::Kind::wrongType, path, QString::fromLatin1(expected));
}

void throwUnknownEnum(const QString& path, const QString& text)
{
    throw JsonError(JsonError::Kind::unknownEnumValue, path, text);
}

// Checks only that the value is a string; matching it to an enumerator, and calling
// throwUnknownEnum on failure, is left to the caller.
QString enumText(const QJsonValue& v, const QString& path)
{
    if (!v.isString())
        throwWrongType(path, "a string");
    return v.toString();
}

void decodeValue(const QJsonValue& v, const QString& path, QString& out)
{
    if (!v.isString())
        throwWrongType(path, "a string");
    out = v.toString();
}

void decodeValue(const QJsonValue& v, const QString& path, double& out)
{
    if (!v.isDouble())
        throwWrongType(path, "a number");
    out = v.toDouble();
}

void decodeValue(const QJsonValue& v, const QString& path, qint64& out)
{
    if (!v.isDouble())
        throwWrongType(path, "an integer");
    const double d = v.toDouble();
    // Rejects non-finite, fractional and out-of-range values; the bounds are the qint64 range,
    // upper bound exclusive. For example, 3.5 fails with detail "3.5", and 1e19 fails as out of
    // range.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        throw JsonError(JsonError::Kind::fractionalInteger, path, QString::number(d, 'g', 17));
    // Integers above 2^53 are exact only through toInteger.
    out = v.toInteger(static_cast<qint64>(d));
}

void decodeValue(const QJsonValue& v, const QString& path, bool& out)
{
    if (!v.isBool())
        throwWrongType(path, "a Boolean");
    out = v.toBool();
}

void decodeValue(const QJsonValue& v, const QString& path, Date& out)
{
    // Takes any number of seconds since the reference date; no finiteness or range check is made
    // when decoding.
    if (!v.isDouble())
        throwWrongType(path, "a date (a number of seconds)");
    out.sinceReferenceDate = v.toDouble();
}

void decodeValue(const QJsonValue& v, const QString& path, NormRect& out)
{
    // [[x, y], [width, height]]; extra members are ignored.
    if (!v.isArray())
        throwWrongType(path, "a rectangle [[x, y], [width, height]]");
    const QJsonArray outer = v.toArray();
    if (outer.size() < 2)
        throwWrongType(path, "a rectangle [[x, y], [width, height]]");
    // Filled in the order x, y, width, height. Inner error paths look like "frame[1][0]". Negative
    // or out-of-range values are accepted.
    double n[4];
    for (int i = 0; i < 2; ++i) {
        const QString innerPath = path + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
        const QJsonValue inner = outer.at(i);
        if (!inner.isArray() || inner.toArray().size() < 2)
            throwWrongType(innerPath, "a pair of numbers");
        for (int j = 0; j < 2; ++j)
            decodeValue(inner.toArray().at(j), innerPath + QLatin1Char('[') + QString::number(j) + QLatin1Char(']'),
                        n[i * 2 + j]);
    }
    out = NormRect{n[0], n[1], n[2], n[3]};
}

QJsonValue encodeValue(const QString& v) { return v; }

QJsonValue encodeValue(double v)
{
    if (!std::isfinite(v))
        throw JsonError(JsonError::Kind::notFinite, QString(), QString());
    return v;
}

QJsonValue encodeValue(qint64 v) { return v; }
QJsonValue encodeValue(bool v) { return v; }
// Goes through encodeValue(double), so a non-finite date throws as well.
QJsonValue encodeValue(const Date& v) { return encodeValue(v.sinceReferenceDate); }

QJsonValue encodeValue(const NormRect& r)
{
    return QJsonArray{QJsonArray{encodeValue(r.x), encodeValue(r.y)},
                      QJsonArray{encodeValue(r.width), encodeValue(r.height)}};
}

JsonObjectReader::JsonObjectReader(const QJsonValue& v, QString path) : path_(std::move(path))
{
    // Anything other than an object fails at construction, before any field is read.
    if (!v.isObject())
        throw JsonError(JsonError::Kind::notAnObject, path_, QString());
    obj_ = v.toObject();
}

QString JsonObjectReader::keyPath(const char* key) const
{
    // For example, path "screens[0]" and key "name" give "screens[0].name"; an empty path gives
    // just "name".
    return path_.isEmpty() ? QString::fromUtf8(key) : path_ + QLatin1Char('.') + QString::fromUtf8(key);
}

QJsonValue JsonObjectReader::value(const char* key, bool required) const
{
    const QJsonValue v = obj_.value(QLatin1String(key));
    // A missing required key and a null one raise different kinds. For an optional read, both
    // undefined and null are returned as they are.
    if (required && v.isUndefined())
        throw JsonError(JsonError::Kind::missingKey, keyPath(key), QString());
    if (required && v.isNull())
        throw JsonError(JsonError::Kind::nullValue, keyPath(key), QString());
    return v;
}

}  // namespace zembra
