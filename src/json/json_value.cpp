/*
 * Wraps simdjson's DOM behind JsonValue, storing each element or iterator as raw bits and
 * converting back on every call. Queries never throw: a value of another type reads as false, 0,
 * empty or absent. JsonDocument::parse takes a parser from a per-thread pool and keeps it as long
 * as the document, because every JsonValue points into that parser. ParserReturn puts the parser
 * back in the pool.
 */
#include "json/json_value.h"

#include "json/json_error.h"

#include <simdjson.h>

#include <bit>
#include <vector>

namespace zembra {

namespace dom = simdjson::dom;

// simdjson's handles are a document pointer and a tape position: kept as raw bits so that
// the header need not include simdjson.
struct JsonAccess {
    // Our wrapper (JsonValue or one of its iterators) of a simdjson handle, and back.
    template <class Wrapper, class Handle>
    static Wrapper wrap(const Handle& handle) noexcept
    {
        // bit_cast needs equal sizes and a trivially copyable source, so this assertion fails the
        // build if a simdjson handle stops matching Raw.
        static_assert(sizeof(Handle) == sizeof(JsonValue::Raw) && std::is_trivially_copyable_v<Handle>);
        Wrapper out;
        out.raw_ = std::bit_cast<JsonValue::Raw>(handle);
        return out;
    }
    template <class Handle, class Wrapper>
    static Handle unwrap(const Wrapper& wrapper) noexcept
    {
        return std::bit_cast<Handle>(wrapper.raw_);
    }
    static dom::element element(const JsonValue& v) noexcept { return unwrap<dom::element>(v); }
    static JsonValue value(const dom::element& e) noexcept { return wrap<JsonValue>(e); }
};

JsonValue::Type JsonValue::type() const noexcept
{
    // simdjson reports whole numbers that fit in 64 signed bits as INT64, and only larger positive
    // ones as UINT64, which become bigInteger.
    switch (JsonAccess::element(*this).type()) {
    case dom::element_type::ARRAY: return Type::array;
    case dom::element_type::OBJECT: return Type::object;
    case dom::element_type::INT64: return Type::integer;
    case dom::element_type::UINT64: return Type::bigInteger;
    case dom::element_type::DOUBLE: return Type::real;
    case dom::element_type::STRING: return Type::string;
    case dom::element_type::BOOL: return Type::boolean;
    case dom::element_type::NULL_VALUE: return Type::null;
    }
    return Type::null;
}

bool JsonValue::isNumber() const noexcept
{
    const Type t = type();
    return t == Type::integer || t == Type::bigInteger || t == Type::real;
}

bool JsonValue::toBool() const noexcept
{
    bool out = false;
    // get returns a nonzero error code on failure, so a non-Boolean reads as false.
    return JsonAccess::element(*this).get_bool().get(out) ? false : out;
}

double JsonValue::toDouble() const noexcept
{
    const dom::element e = JsonAccess::element(*this);
    switch (e.type()) {
    case dom::element_type::INT64: return double(e.get_int64().value_unsafe());
    case dom::element_type::UINT64: return double(e.get_uint64().value_unsafe());
    case dom::element_type::DOUBLE: return e.get_double().value_unsafe();
    default: return 0;
    }
}

qint64 JsonValue::toInteger() const noexcept
{
    int64_t out = 0;
    // A bigInteger or a real fails get_int64 and reads as 0.
    return JsonAccess::element(*this).get_int64().get(out) ? 0 : out;
}

std::string_view JsonValue::utf8() const noexcept
{
    std::string_view out;
    return JsonAccess::element(*this).get_string().get(out) ? std::string_view() : out;
}

QString JsonValue::toString() const
{
    const std::string_view text = utf8();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

JsonValue::Range<JsonValue::ArrayIterator> JsonValue::items() const noexcept
{
    dom::array a;
    if (JsonAccess::element(*this).get_array().get(a))
        return {};
    return {JsonAccess::wrap<ArrayIterator>(a.begin()), JsonAccess::wrap<ArrayIterator>(a.end())};
}

JsonValue::Range<JsonValue::MemberIterator> JsonValue::members() const noexcept
{
    dom::object o;
    if (JsonAccess::element(*this).get_object().get(o))
        return {};
    return {JsonAccess::wrap<MemberIterator>(o.begin()), JsonAccess::wrap<MemberIterator>(o.end())};
}

qsizetype JsonValue::size() const noexcept
{
    const dom::element e = JsonAccess::element(*this);
    dom::array a;
    // get returns zero on success, hence the negation. Arrays and objects report their counts, and
    // anything else gives 0.
    if (!e.get_array().get(a))
        return qsizetype(a.size());
    dom::object o;
    if (!e.get_object().get(o))
        return qsizetype(o.size());
    return 0;
}

std::optional<JsonValue> JsonValue::member(std::string_view key) const noexcept
{
    dom::object o;
    if (JsonAccess::element(*this).get_object().get(o))
        return std::nullopt;
    std::optional<JsonValue> found;
    // There is no early break, so with repeated keys the last match is kept, like insert_or_assign
    // in the map decoder.
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key_equals(key))
            found = JsonAccess::value(it.value());
    }
    return found;
}

JsonValue JsonValue::ArrayIterator::operator*() const noexcept
{
    return JsonAccess::value(*JsonAccess::unwrap<dom::array::iterator>(*this));
}

// Unwraps a copy of the handle, advances it and stores it back, since the wrapper holds only raw
// bits.
JsonValue::ArrayIterator& JsonValue::ArrayIterator::operator++() noexcept
{
    *this = JsonAccess::wrap<ArrayIterator>(++JsonAccess::unwrap<dom::array::iterator>(*this));
    return *this;
}

JsonMember JsonValue::MemberIterator::operator*() const noexcept
{
    const auto it = JsonAccess::unwrap<dom::object::iterator>(*this);
    return JsonMember{it.key(), JsonAccess::value(it.value())};
}

JsonValue::MemberIterator& JsonValue::MemberIterator::operator++() noexcept
{
    *this = JsonAccess::wrap<MemberIterator>(++JsonAccess::unwrap<dom::object::iterator>(*this));
    return *this;
}

struct JsonDocument::Parser {
    dom::parser parser{};
};
// Ties the depth limit published by JsonDocument to the one simdjson enforces; a deeper document
// fails with DEPTH_ERROR.
static_assert(JsonDocument::maxNesting == simdjson::DEFAULT_MAX_DEPTH);

namespace {

// Parsers kept for reuse on this thread: a fresh one costs page faults over buffers ten times
// the document's size, which for a large Figma file is more than the parse itself. Only one
// made for a document beyond 64 MiB is let go.
constexpr size_t kKeptCapacity = size_t(64) << 20;
constexpr size_t kKeptParsers = 4;

QString syntaxText(simdjson::error_code error)
{
    switch (error) {
    case simdjson::DEPTH_ERROR: return QStringLiteral("too deeply nested");
    case simdjson::EMPTY: return QStringLiteral("no document");
    default: return QString::fromUtf8(simdjson::error_message(error));
    }
}

}  // namespace

std::vector<std::unique_ptr<JsonDocument::Parser>>& JsonDocument::idleParsers()
{
    // Each thread has its own pool, so no lock is needed.
    thread_local std::vector<std::unique_ptr<Parser>> idle;
    return idle;
}

void JsonDocument::ParserReturn::operator()(Parser* parser) const noexcept
{
    std::unique_ptr<Parser> owned(parser);
    auto& idle = idleParsers();
    // A parser grown past 64 MiB, or one returned to a full pool of four, is freed by owned when
    // this call ends. The pool used is that of the thread destroying the document.
    if (owned->parser.capacity() <= kKeptCapacity && idle.size() < kKeptParsers)
        idle.push_back(std::move(owned));
}

JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

JsonDocument JsonDocument::parse(QByteArrayView data)
{
    // Skips a leading UTF-8 byte order mark so the parse starts at the first JSON character.
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    JsonDocument doc;
    auto& idle = idleParsers();
    // The most recently returned parser is reused first, so a thread parsing file after file keeps
    // its buffers warm.
    if (idle.empty()) {
        doc.parser_.reset(new Parser);
    } else {
        doc.parser_.reset(idle.back().release());
        idle.pop_back();
    }
    dom::element root;
    // The final true lets simdjson copy the input into a padded buffer of its own, as the view's
    // bytes carry no padding guarantee.
    const simdjson::error_code error =
        doc.parser_->parser.parse(reinterpret_cast<const uint8_t*>(data.data()), size_t(data.size()), true).get(root);
    // When this throws, doc is destroyed and its parser goes back to the pool.
    if (error)
        throw JsonError(JsonError::Kind::syntax, QString(), syntaxText(error));
    // The root points into the parser held by doc. The parser's address stays fixed when doc is
    // moved out, so the root stays valid.
    doc.root_ = JsonAccess::value(root);
    return doc;
}

}  // namespace zembra
