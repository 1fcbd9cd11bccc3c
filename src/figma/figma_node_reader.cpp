#include "figma/figma_node_reader.h"

#include "storage/json_coding.h"
#include "storage/json_error.h"

#include <charconv>
#include <vector>

namespace zembra {
namespace {

// A cursor over JSON bytes that checks the grammar as it goes.
class Lexer {
public:
    explicit Lexer(const QByteArray& data) : p_(data.constData()), begin_(p_), end_(p_ + data.size())
    {
        if (end_ - p_ >= 3 && static_cast<uchar>(p_[0]) == 0xEF && static_cast<uchar>(p_[1]) == 0xBB &&
            static_cast<uchar>(p_[2]) == 0xBF)
            p_ += 3;
    }

    char peek()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
        return p_ < end_ ? *p_ : '\0';
    }
    bool atEnd() { return peek() == '\0' && p_ == end_; }
    bool consume(char c)
    {
        if (peek() != c)
            return false;
        ++p_;
        return true;
    }
    void expect(char c)
    {
        if (!consume(c))
            fail(c == ':' ? "expected ':'" : c == ',' ? "expected ','" : "unterminated object or array");
    }

    [[noreturn]] void fail(const char* what) const
    {
        throw JsonError(JsonError::Kind::syntax, QString(),
                        QString::fromLatin1(what) + QStringLiteral(" at offset ") + QString::number(p_ - begin_));
    }

    // A string's raw bytes when it has no escapes; otherwise its decoded text in `decoded`.
    struct Text {
        QByteArrayView raw;
        bool escaped = false;
        QString decoded;

        bool is(QByteArrayView name) const
        {
            return escaped ? decoded == QLatin1String(name.data(), name.size()) : raw == name;
        }
        QString toString() const { return escaped ? decoded : QString::fromUtf8(raw); }
    };

    Text readText()
    {
        if (peek() != '"')
            fail("expected a string");
        ++p_;
        Text t;
        const char* run = p_;
        for (;;) {
            if (p_ >= end_)
                fail("unterminated string");
            const uchar c = static_cast<uchar>(*p_);
            if (c == '"') {
                checkUtf8(run, p_);
                if (t.escaped)
                    t.decoded += QString::fromUtf8(run, p_ - run);
                else
                    t.raw = QByteArrayView(run, p_ - run);
                ++p_;
                return t;
            }
            if (c < 0x20)
                fail("control character in a string");
            if (c != '\\') {
                ++p_;
                continue;
            }
            checkUtf8(run, p_);
            t.decoded += QString::fromUtf8(run, p_ - run);
            t.escaped = true;
            ++p_;
            if (p_ >= end_)
                fail("unterminated string");
            switch (*p_++) {
            case '"': t.decoded += QLatin1Char('"'); break;
            case '\\': t.decoded += QLatin1Char('\\'); break;
            case '/': t.decoded += QLatin1Char('/'); break;
            case 'b': t.decoded += QLatin1Char('\b'); break;
            case 'f': t.decoded += QLatin1Char('\f'); break;
            case 'n': t.decoded += QLatin1Char('\n'); break;
            case 'r': t.decoded += QLatin1Char('\r'); break;
            case 't': t.decoded += QLatin1Char('\t'); break;
            case 'u': t.decoded += QChar(hex4()); break;  // surrogate halves pair up in the QString
            default: fail("invalid escape sequence");
            }
            run = p_;
        }
    }

    double readNumber()
    {
        const char* start = p_;
        if (p_ < end_ && *p_ == '-')
            ++p_;
        if (p_ < end_ && *p_ == '0')
            ++p_;
        else if (!digits())
            fail("illegal number");
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (!digits())
                fail("illegal number");
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (!digits())
                fail("illegal number");
        }
        double value = 0;
        const auto [end, ec] = std::from_chars(start, p_, value);
        if (ec != std::errc() || end != p_)
            fail("number out of range");
        return value;
    }

    void readLiteral(QByteArrayView word)
    {
        if (end_ - p_ < word.size() || QByteArrayView(p_, word.size()) != word)
            fail("illegal value");
        p_ += word.size();
    }

    // Consumes "null" when it is next.
    bool consumeNull()
    {
        if (peek() != 'n')
            return false;
        readLiteral("null");
        return true;
    }

    // Checks and passes over any value; `depth` is the nesting of the container holding it.
    void skipValue(int depth)
    {
        std::vector<char> open;
        for (;;) {
            switch (peek()) {
            case '{':
            case '[': {
                const char c = *p_++;
                if (depth + static_cast<int>(open.size()) + 1 > FigmaNodeReader::maxNesting)
                    fail("too deeply nested");
                open.push_back(c);
                if (consume(c == '{' ? '}' : ']')) {
                    open.pop_back();
                    break;
                }
                if (c == '{')
                    memberKey();
                continue;
            }
            case '"': readText(); break;
            case 't': readLiteral("true"); break;
            case 'f': readLiteral("false"); break;
            case 'n': readLiteral("null"); break;
            default: readNumber(); break;
            }
            // A value ended: close what it ended, or go on with the next member.
            for (;;) {
                if (open.empty())
                    return;
                if (consume(',')) {
                    if (open.back() == '{')
                        memberKey();
                    break;
                }
                expect(open.back() == '{' ? '}' : ']');
                open.pop_back();
            }
        }
    }

    // A member's key and its ':'.
    Text memberKey()
    {
        Text key = readText();
        expect(':');
        return key;
    }

    // Whether a value starts at the cursor (by its first character).
    bool startsValue()
    {
        const char c = peek();
        return c == '{' || c == '[' || c == '"' || c == 't' || c == 'f' || c == 'n' || c == '-' || (c >= '0' && c <= '9');
    }

private:
    bool digits()
    {
        const char* start = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
        return p_ != start;
    }

    char16_t hex4()
    {
        if (end_ - p_ < 4)
            fail("invalid escape sequence");
        char16_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= c - '0';
            else if (c >= 'a' && c <= 'f')
                v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v |= c - 'A' + 10;
            else
                fail("invalid escape sequence");
        }
        return v;
    }

    // Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF.
    void checkUtf8(const char* from, const char* to) const
    {
        auto s = reinterpret_cast<const uchar*>(from);
        const auto e = reinterpret_cast<const uchar*>(to);
        while (s < e) {
            if (*s < 0x80) {
                ++s;
                continue;
            }
            int extra = 0;
            char32_t cp = 0;
            char32_t min = 0;
            if ((*s & 0xE0) == 0xC0) {
                extra = 1, cp = *s & 0x1F, min = 0x80;
            } else if ((*s & 0xF0) == 0xE0) {
                extra = 2, cp = *s & 0x0F, min = 0x800;
            } else if ((*s & 0xF8) == 0xF0) {
                extra = 3, cp = *s & 0x07, min = 0x10000;
            } else {
                fail("invalid UTF-8 in a string");
            }
            if (e - s <= extra)
                fail("invalid UTF-8 in a string");
            for (int i = 1; i <= extra; ++i) {
                if ((s[i] & 0xC0) != 0x80)
                    fail("invalid UTF-8 in a string");
                cp = (cp << 6) | (s[i] & 0x3F);
            }
            if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                fail("invalid UTF-8 in a string");
            s += extra + 1;
        }
    }

    const char* p_;
    const char* begin_;
    const char* end_;
};

// One node being read; its place in its parent is the parent's current child count.
struct Frame {
    enum class State { members, children };
    FigmaNode node;
    State state = State::members;
    int members = 0;  // members read so far, for the separator rule
    bool hasId = false;
};

QString nodePath(const std::vector<Frame>& stack, size_t upto)
{
    QString path = QStringLiteral("document");
    for (size_t i = 1; i <= upto; ++i)
        path += QStringLiteral(".children[") + QString::number(stack[i - 1].node.children->size()) + QLatin1Char(']');
    return path;
}

QString keyPath(const std::vector<Frame>& stack, const char* key)
{
    return nodePath(stack, stack.size() - 1) + QLatin1Char('.') + QLatin1String(key);
}

FigmaNode::Box readBox(Lexer& lx, int depth, const std::vector<Frame>& stack)
{
    static const char* const names[] = {"x", "y", "width", "height"};
    double values[4] = {};
    bool seen[4] = {};
    const auto path = [&](const char* key) { return keyPath(stack, "absoluteBoundingBox") + QLatin1Char('.') + QLatin1String(key); };
    lx.expect('{');
    if (!lx.consume('}')) {
        do {
            const Lexer::Text key = lx.memberKey();
            int field = -1;
            for (int i = 0; i < 4; ++i) {
                if (key.is(names[i]))
                    field = i;
            }
            if (field < 0) {
                lx.skipValue(depth);
                continue;
            }
            const char c = lx.peek();
            if (c == 'n') {
                lx.readLiteral("null");
                throw JsonError(JsonError::Kind::nullValue, path(names[field]), QString());
            }
            if (c != '-' && !(c >= '0' && c <= '9'))
                throwWrongType(path(names[field]), "a number");
            values[field] = lx.readNumber();
            seen[field] = true;
        } while (lx.consume(','));
        lx.expect('}');
    }
    for (int i = 0; i < 4; ++i) {
        if (!seen[i])
            throw JsonError(JsonError::Kind::missingKey, path(names[i]), QString());
    }
    return FigmaNode::Box{values[0], values[1], values[2], values[3]};
}

FigmaNode::PluginData readPluginData(Lexer& lx, int depth, const std::vector<Frame>& stack)
{
    FigmaNode::PluginData out;
    lx.expect('{');
    if (lx.consume('}'))
        return out;
    do {
        const QString ns = lx.memberKey().toString();
        const auto nsPath = [&] { return keyPath(stack, "sharedPluginData") + QLatin1Char('.') + ns; };
        if (lx.peek() != '{')
            throwWrongType(nsPath(), "an object of strings");
        if (depth + 1 > FigmaNodeReader::maxNesting)
            lx.fail("too deeply nested");
        lx.expect('{');
        std::map<QString, QString>& entries = out[ns];
        entries.clear();  // a repeated namespace: the last one stands
        if (lx.consume('}'))
            continue;
        do {
            const QString key = lx.memberKey().toString();
            if (lx.peek() != '"')
                throwWrongType(nsPath() + QLatin1Char('.') + key, "a string");
            entries.insert_or_assign(key, lx.readText().toString());
        } while (lx.consume(','));
        lx.expect('}');
    } while (lx.consume(','));
    lx.expect('}');
    return out;
}

std::optional<QString> readOptionalString(Lexer& lx, const std::vector<Frame>& stack, const char* key)
{
    if (lx.consumeNull())
        return std::nullopt;
    if (lx.peek() != '"')
        throwWrongType(keyPath(stack, key), "a string");
    return lx.readText().toString();
}

// The document node and everything under it, on an explicit stack.
FigmaNode readTree(Lexer& lx)
{
    std::vector<Frame> stack;
    // The envelope is nesting level 1; node k's object is at 2k + 2 and its children array at 2k + 3.
    const auto objectDepth = [&] { return 2 * static_cast<int>(stack.size()); };
    // A node is taken only when the containers of its members fit too.
    const auto push = [&] {
        if (objectDepth() + 3 > FigmaNodeReader::maxNesting)
            lx.fail("too deeply nested");
        lx.expect('{');
        stack.emplace_back();
    };
    push();
    for (;;) {
        Frame& f = stack.back();
        if (f.state == Frame::State::children) {
            const bool more = f.node.children->empty() ? lx.peek() != ']' : lx.consume(',');
            if (more) {
                if (lx.peek() != '{') {
                    if (!lx.startsValue())
                        lx.fail("illegal value");
                    throw JsonError(JsonError::Kind::notAnObject,
                                    nodePath(stack, stack.size() - 1) + QStringLiteral(".children[") +
                                        QString::number(f.node.children->size()) + QLatin1Char(']'),
                                    QString());
                }
                push();
                continue;
            }
            lx.expect(']');
            f.state = Frame::State::members;
            ++f.members;
            continue;
        }

        const bool more = f.members == 0 ? lx.peek() != '}' : lx.consume(',');
        if (!more) {
            lx.expect('}');
            if (!f.hasId)
                throw JsonError(JsonError::Kind::missingKey, keyPath(stack, "id"), QString());
            FigmaNode done = std::move(f.node);
            stack.pop_back();
            if (stack.empty())
                return done;
            stack.back().node.children->push_back(std::move(done));
            continue;
        }

        const Lexer::Text key = lx.memberKey();
        const int depth = objectDepth();
        if (key.is("id")) {
            if (lx.consumeNull())
                throw JsonError(JsonError::Kind::nullValue, keyPath(stack, "id"), QString());
            if (lx.peek() != '"')
                throwWrongType(keyPath(stack, "id"), "a string");
            f.node.id = lx.readText().toString();
            f.hasId = true;
        } else if (key.is("name")) {
            f.node.name = readOptionalString(lx, stack, "name");
        } else if (key.is("type")) {
            f.node.type = readOptionalString(lx, stack, "type");
        } else if (key.is("absoluteBoundingBox")) {
            if (lx.consumeNull())
                f.node.absoluteBoundingBox.reset();
            else if (lx.peek() != '{')
                throw JsonError(JsonError::Kind::notAnObject, keyPath(stack, "absoluteBoundingBox"), QString());
            else
                f.node.absoluteBoundingBox = readBox(lx, depth + 1, stack);
        } else if (key.is("sharedPluginData")) {
            if (lx.consumeNull())
                f.node.sharedPluginData.reset();
            else if (lx.peek() != '{')
                throwWrongType(keyPath(stack, "sharedPluginData"), "an object of plug-in namespaces");
            else
                f.node.sharedPluginData = readPluginData(lx, depth + 1, stack);
        } else if (key.is("children")) {
            if (lx.consumeNull()) {
                f.node.children.reset();
            } else if (lx.peek() != '[') {
                throwWrongType(keyPath(stack, "children"), "an array");
            } else {
                lx.expect('[');
                f.node.children = std::vector<FigmaNode>{};
                f.state = Frame::State::children;
                continue;  // the member counts once its array closes
            }
        } else {
            lx.skipValue(depth);
        }
        ++f.members;
    }
}

}  // namespace

FigmaNode FigmaNodeReader::readFile(const QByteArray& data)
{
    Lexer lx(data);
    std::optional<FigmaNode> document;
    const char first = lx.peek();
    if (first != '{' && first != '[')
        lx.fail(first == '\0' ? "no document" : "expected an object");
    if (first == '[') {
        lx.skipValue(0);
        if (!lx.atEnd())
            lx.fail("garbage at the end of the document");
        throw JsonError(JsonError::Kind::notAnObject, QString(), QString());
    }
    lx.expect('{');
    if (!lx.consume('}')) {
        do {
            const Lexer::Text key = lx.memberKey();
            if (!key.is("document")) {
                lx.skipValue(1);
                continue;
            }
            if (lx.consumeNull())
                throw JsonError(JsonError::Kind::nullValue, QStringLiteral("document"), QString());
            if (lx.peek() != '{') {
                if (!lx.startsValue())
                    lx.fail("illegal value");
                throw JsonError(JsonError::Kind::notAnObject, QStringLiteral("document"), QString());
            }
            document = readTree(lx);
        } while (lx.consume(','));
        lx.expect('}');
    }
    if (!lx.atEnd())
        lx.fail("garbage at the end of the document");
    if (!document)
        throw JsonError(JsonError::Kind::missingKey, QStringLiteral("document"), QString());
    return std::move(*document);
}

}  // namespace zembra
