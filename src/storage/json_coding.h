#pragma once

// Strict JSON coding by field name. Records provide
//   void decodeValue(const QJsonValue&, const QString& path, T&);
//   QJsonValue encodeValue(const T&);
// usually through JsonObjectReader / JsonObjectWriter. Required keys must be present and
// non-null; optionals read null as absent and are left out when absent.

#include "models/date.h"
#include "models/norm_rect.h"
#include "storage/json_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace zembra {

void decodeValue(const QJsonValue& v, const QString& path, QString& out);
void decodeValue(const QJsonValue& v, const QString& path, double& out);
void decodeValue(const QJsonValue& v, const QString& path, qint64& out);
void decodeValue(const QJsonValue& v, const QString& path, bool& out);
void decodeValue(const QJsonValue& v, const QString& path, Date& out);
void decodeValue(const QJsonValue& v, const QString& path, NormRect& out);

QJsonValue encodeValue(const QString& v);
QJsonValue encodeValue(double v);  // throws JsonError::notFinite for NaN and infinities
QJsonValue encodeValue(qint64 v);
QJsonValue encodeValue(bool v);
QJsonValue encodeValue(const Date& v);
QJsonValue encodeValue(const NormRect& v);

// Raises the error for a value of the wrong JSON type at `path`.
[[noreturn]] void throwWrongType(const QString& path, const char* expected);
[[noreturn]] void throwUnknownEnum(const QString& path, const QString& text);
// Reads `v` as a string for an enumeration (raw value) at `path`.
QString enumText(const QJsonValue& v, const QString& path);

template <class T>
void decodeValue(const QJsonValue& v, const QString& path, std::vector<T>& out)
{
    if (!v.isArray())
        throwWrongType(path, "an array");
    const QJsonArray a = v.toArray();
    out.clear();
    out.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        T item{};
        decodeValue(a.at(i), path + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'), item);
        out.push_back(std::move(item));
    }
}

template <class T>
QJsonValue encodeValue(const std::vector<T>& v)
{
    QJsonArray a;
    for (const auto& item : v)
        a.append(encodeValue(item));
    return a;
}

template <class T>
void decodeValue(const QJsonValue& v, const QString& path, std::map<QString, T>& out)
{
    if (!v.isObject())
        throwWrongType(path, "an object");
    const QJsonObject o = v.toObject();
    out.clear();
    for (auto it = o.begin(); it != o.end(); ++it) {
        T item{};
        decodeValue(it.value(), path + QLatin1Char('.') + it.key(), item);
        out.emplace(it.key(), std::move(item));
    }
}

template <class T>
QJsonValue encodeValue(const std::map<QString, T>& map)
{
    QJsonObject o;
    for (const auto& [key, value] : map)
        o.insert(key, encodeValue(value));
    return o;
}

class JsonObjectReader {
public:
    JsonObjectReader(const QJsonValue& v, QString path);

    template <class T>
    void required(const char* key, T& out) const
    {
        const QJsonValue v = value(key, true);
        decodeValue(v, keyPath(key), out);
    }

    template <class T>
    void optional(const char* key, std::optional<T>& out) const
    {
        const QJsonValue v = obj_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) {
            out.reset();
            return;
        }
        T item{};
        decodeValue(v, keyPath(key), item);
        out = std::move(item);
    }

    const QJsonObject& object() const { return obj_; }
    QString keyPath(const char* key) const;

private:
    QJsonValue value(const char* key, bool required) const;
    QJsonObject obj_;
    QString path_;
};

class JsonObjectWriter {
public:
    template <class T>
    void put(const char* key, const T& v)
    {
        obj_.insert(QLatin1String(key), encodeValue(v));
    }

    template <class T>
    void put(const char* key, const std::optional<T>& v)
    {
        if (v)
            obj_.insert(QLatin1String(key), encodeValue(*v));
    }

    QJsonObject object() const { return obj_; }

private:
    QJsonObject obj_;
};

// One list of fields per record serves both directions:
//   template <class F, class R> void screenFields(F& field, R& r) { field("id", r.id); ... }
//   decodeValue: readFields(v, path, [&](auto& f) { screenFields(f, out); });
//   encodeValue: return writeFields([&](auto& f) { screenFields(f, record); });
// Plain members are required keys, std::optional members optional ones.
class JsonFieldReader {
public:
    explicit JsonFieldReader(const JsonObjectReader& reader) : reader_(reader) {}

    template <class T>
    void operator()(const char* key, T& out) const
    {
        reader_.required(key, out);
    }

    template <class T>
    void operator()(const char* key, std::optional<T>& out) const
    {
        reader_.optional(key, out);
    }

private:
    const JsonObjectReader& reader_;
};

class JsonFieldWriter {
public:
    explicit JsonFieldWriter(JsonObjectWriter& writer) : writer_(writer) {}

    template <class T>
    void operator()(const char* key, const T& value) const
    {
        writer_.put(key, value);
    }

private:
    JsonObjectWriter& writer_;
};

template <class Visit>
void readFields(const QJsonValue& v, const QString& path, Visit&& visit)
{
    const JsonObjectReader reader(v, path);
    JsonFieldReader field(reader);
    visit(field);
}

template <class Visit>
QJsonValue writeFields(Visit&& visit)
{
    JsonObjectWriter writer;
    JsonFieldWriter field(writer);
    visit(field);
    return writer.object();
}

}  // namespace zembra
