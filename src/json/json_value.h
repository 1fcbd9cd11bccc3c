#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace zembra {

struct JsonMember;

// A value inside a JsonDocument, valid while the document lives; cheap to copy. Reading a
// value as a type it doesn't hold gives that type's empty value: callers check first.
class JsonValue {
public:
    enum class Type { null, boolean, integer, bigInteger, real, string, array, object };
    class ArrayIterator;
    class MemberIterator;
    template <class It>
    struct Range {
        It first, last;
        It begin() const { return first; }
        It end() const { return last; }
    };

    Type type() const noexcept;
    bool isNull() const noexcept { return type() == Type::null; }
    bool isBool() const noexcept { return type() == Type::boolean; }
    bool isNumber() const noexcept;
    bool isString() const noexcept { return type() == Type::string; }
    bool isArray() const noexcept { return type() == Type::array; }
    bool isObject() const noexcept { return type() == Type::object; }

    bool toBool() const noexcept;
    double toDouble() const noexcept;  // any number
    qint64 toInteger() const noexcept;  // Type::integer
    std::string_view utf8() const noexcept;  // Type::string, well-formed UTF-8
    QString toString() const;

    // Elements of an array, members of an object (in document order).
    Range<ArrayIterator> items() const noexcept;
    Range<MemberIterator> members() const noexcept;
    qsizetype size() const noexcept;
    // The member named `key`; of repeated keys the last, as a later write wins.
    std::optional<JsonValue> member(std::string_view key) const noexcept;

private:
    friend class JsonDocument;
    friend struct JsonMember;
    friend struct JsonAccess;
    using Raw = std::array<quint64, 2>;  // the parser's handle: document and tape position
    Raw raw_{};
};

struct JsonMember {
    std::string_view key;
    JsonValue value;
};

class JsonValue::ArrayIterator {
public:
    JsonValue operator*() const noexcept;
    ArrayIterator& operator++() noexcept;
    bool operator==(const ArrayIterator& other) const noexcept { return raw_ == other.raw_; }

private:
    friend struct JsonAccess;
    Raw raw_{};
};

class JsonValue::MemberIterator {
public:
    JsonMember operator*() const noexcept;
    MemberIterator& operator++() noexcept;
    bool operator==(const MemberIterator& other) const noexcept { return raw_ == other.raw_; }

private:
    friend struct JsonAccess;
    Raw raw_{};
};

// One strictly parsed JSON text: RFC 8259 only (no trailing commas, "1.", ".2", unknown
// escapes, raw control characters, lone surrogates or malformed UTF-8), nesting at most
// maxNesting deep; a UTF-8 byte order mark is skipped. Parsers are reused per thread.
class JsonDocument {
public:
    static constexpr int maxNesting = 1024;

    // Throws JsonError::syntax.
    static JsonDocument parse(QByteArrayView data);

    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    ~JsonDocument();

    JsonValue root() const noexcept { return root_; }

private:
    struct Parser;
    struct ParserReturn {
        void operator()(Parser* parser) const noexcept;
    };
    JsonDocument() = default;
    static std::vector<std::unique_ptr<Parser>>& idleParsers();
    std::unique_ptr<Parser, ParserReturn> parser_;
    JsonValue root_;
};

}  // namespace zembra
