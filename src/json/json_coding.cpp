/*
 * Strict JSON decoders and encoders for plain values, and the object reader the record decoders
 * build on. Every failure is thrown as a JsonError carrying the key path. describe composes its
 * message from the error kind, the path and a detail.
 */
#include "json/json_coding.h"

#include <cmath>
#include <limits>

namespace zembra {

QString JsonError::describe(Kind kind, const QString& path, const QString& detail)
{
    // An empty path stands for the document root, which is what decodeJson passes.
    const QString where = path.isEmpty() ? QStringLiteral("the top level") : path;
    switch (kind) {
    case Kind::syntax: return QStringLiteral("The file is not valid JSON: %1").arg(detail);
    case Kind::notAnObject: return QStringLiteral("Expected an object at %1").arg(where);
    // For missingKey and nullValue the path ends with the key itself, so it also names the key.
    case Kind::missingKey: return QStringLiteral("Missing required key %1").arg(where);
    case Kind::nullValue: return QStringLiteral("Required key %1 is null").arg(where);
    case Kind::wrongType: return QStringLiteral("Expected %1 at %2").arg(detail, where);
    case Kind::unknownEnumValue: return QStringLiteral("Unknown value \"%1\" at %2").arg(detail, where);
    case Kind::fractionalInteger: return QStringLiteral("Expected an integer at %1, found %2").arg(where, detail);
    case Kind::notFinite: return QStringLiteral("Cannot write a non-finite number at %1").arg(where);
    }
    // Reached only for a kind outside the enumeration; the detail is then shown unchanged.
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

QString enumText(const JsonValue& v, const QString& path)
{
    // Only the JSON type is checked here. Matching the text to an enumerator, and calling
    // throwUnknownEnum on no match, is left to the caller.
    if (!v.isString())
        throwWrongType(path, "a string");
    return v.toString();
}

QString elementPath(const QString& path, qsizetype index)
{
    // Example: path "screens" and index 2 give "screens[2]".
    return path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

void decodeValue(const JsonValue& v, const QString& path, QString& out)
{
    if (!v.isString())
        throwWrongType(path, "a string");
    out = v.toString();
}

void decodeValue(const JsonValue& v, const QString& path, double& out)
{
    if (!v.isNumber())
        throwWrongType(path, "a number");
    out = v.toDouble();
}

void decodeValue(const JsonValue& v, const QString& path, qint64& out)
{
    switch (v.type()) {
    case JsonValue::Type::integer: out = v.toInteger(); return;
    case JsonValue::Type::bigInteger:
    case JsonValue::Type::real: {
        // Written as 5.0 or 1e3 it is still a whole number; beyond 64 bits it is not ours.
        const double d = v.toDouble();
        // 9.2233720368547758e18 is 2^63. The lower bound is a valid qint64 and is kept, while the
        // upper is one past the largest and is refused, so the cast cannot overflow. Example: 1e3
        // gives 1000, and 5.5 throws with detail 5.5.
        if (v.type() == JsonValue::Type::bigInteger || !std::isfinite(d) || std::trunc(d) != d ||
            d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
            throw JsonError(JsonError::Kind::fractionalInteger, path, QString::number(d, 'g', 17));
        out = static_cast<qint64>(d);
        return;
    }
    default: throwWrongType(path, "an integer");
    }
}

void decodeValue(const JsonValue& v, const QString& path, bool& out)
{
    if (!v.isBool())
        throwWrongType(path, "a Boolean");
    out = v.toBool();
}

QJsonValue encodeValue(const QString& v) { return v; }

QJsonValue encodeValue(double v)
{
    // JSON has no form for NaN or infinities, so they are refused rather than written.
    if (!std::isfinite(v))
        throw JsonError(JsonError::Kind::notFinite, QString(), QString());
    return v;
}

QJsonValue encodeValue(qint64 v) { return v; }
QJsonValue encodeValue(bool v) { return v; }

JsonObjectReader::JsonObjectReader(const JsonValue& v, QString path) : object_(v), path_(std::move(path))
{
    // Checked once at construction, so every later lookup works on an object.
    if (!v.isObject())
        throw JsonError(JsonError::Kind::notAnObject, path_, QString());
}

QString JsonObjectReader::keyPath(const char* key) const
{
    // Example: path "screens[2]" and key "source" give "screens[2].source"; at the top level the
    // key stands alone.
    return path_.isEmpty() ? QString::fromUtf8(key) : path_ + QLatin1Char('.') + QString::fromUtf8(key);
}

JsonValue JsonObjectReader::value(const char* key) const
{
    const std::optional<JsonValue> v = object_.member(key);
    if (!v)
        throw JsonError(JsonError::Kind::missingKey, keyPath(key), QString());
    // Here a present null is an error, while optional() reads the same null as absent.
    if (v->isNull())
        throw JsonError(JsonError::Kind::nullValue, keyPath(key), QString());
    return *v;
}

}  // namespace zembra
