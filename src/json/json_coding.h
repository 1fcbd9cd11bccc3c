#pragma once

// Strict JSON coding by field name. Records provide
//   void decodeValue(const JsonValue&, const QString& path, T&);
//   QJsonValue encodeValue(const T&);
// usually through JsonObjectReader / JsonObjectWriter. Required keys must be present and
// non-null; optionals read null as absent and are left out when absent.

#include "json/json_error.h"
#include "json/json_value.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace zembra {

void decodeValue(const JsonValue& v, const QString& path, QString& out);
void decodeValue(const JsonValue& v, const QString& path, double& out);
void decodeValue(const JsonValue& v, const QString& path, qint64& out);
void decodeValue(const JsonValue& v, const QString& path, bool& out);

QJsonValue encodeValue(const QString& v);
QJsonValue encodeValue(double v);  // throws JsonError::notFinite for NaN and infinities
QJsonValue encodeValue(qint64 v);
QJsonValue encodeValue(bool v);

// Raises the error for a value of the wrong JSON type at `path`.
[[noreturn]] void throwWrongType(const QString& path, const char* expected);
[[noreturn]] void throwUnknownEnum(const QString& path, const QString& text);
// Reads `v` as a string for an enumeration (raw value) at `path`.
QString enumText(const JsonValue& v, const QString& path);
// `path` followed by "[index]".
QString elementPath(const QString& path, qsizetype index);

template <class T>
void decodeValue(const JsonValue& v, const QString& path, std::vector<T>& out)
{
    if (!v.isArray())
        throwWrongType(path, "an array");
    out.clear();
    out.reserve(size_t(v.size()));
    qsizetype i = 0;
    for (const JsonValue item : v.items()) {
        T decoded{};
        decodeValue(item, elementPath(path, i++), decoded);
        out.push_back(std::move(decoded));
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
void decodeValue(const JsonValue& v, const QString& path, std::map<QString, T>& out)
{
    if (!v.isObject())
        throwWrongType(path, "an object");
    out.clear();
    for (const JsonMember member : v.members()) {
        const QString key = QString::fromUtf8(member.key.data(), qsizetype(member.key.size()));
        T item{};
        decodeValue(member.value, path + QLatin1Char('.') + key, item);
        out.insert_or_assign(key, std::move(item));  // a repeated key: the last one stands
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
    // Throws JsonError::notAnObject when `v` is no object.
    JsonObjectReader(const JsonValue& v, QString path);

    template <class T>
    void required(const char* key, T& out) const
    {
        decodeValue(value(key), keyPath(key), out);
    }

    template <class T>
    void optional(const char* key, std::optional<T>& out) const
    {
        const std::optional<JsonValue> v = member(key);
        if (!v || v->isNull()) {
            out.reset();
            return;
        }
        T item{};
        decodeValue(*v, keyPath(key), item);
        out = std::move(item);
    }

    // The member as it stands, absent when missing.
    std::optional<JsonValue> member(const char* key) const { return object_.member(key); }
    QString keyPath(const char* key) const;

private:
    // A required member: throws missingKey or nullValue.
    JsonValue value(const char* key) const;
    JsonValue object_;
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
void readFields(const JsonValue& v, const QString& path, Visit&& visit)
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

// Parses `data` and decodes it strictly as T; throws JsonError naming the key path.
template <class T>
T decodeJson(QByteArrayView data)
{
    const JsonDocument document = JsonDocument::parse(data);
    T out{};
    decodeValue(document.root(), QString(), out);
    return out;
}

}  // namespace zembra
