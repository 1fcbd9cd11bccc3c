/*
 * Decodes a JSON Figma node tree into FigmaNode records using an explicit stack instead of
 * recursion. Walk keeps one Visit for each node it reaches: the node's JSON value, a pointer to
 * the record it fills, and its parent index and position. Following the parent indices back to the
 * top rebuilds the key path for an error. run pops a pending visit, reads its members into the
 * record, sizes the record's children vector once and queues each child. readNode resets the
 * output and runs the walk, and readFile reads the answer's "document" member through
 * JsonObjectReader.
 */
#include "figma/figma_node_reader.h"

#include "json/json_coding.h"

#include <string_view>
#include <vector>

namespace zembra {
namespace {

using namespace std::string_view_literals;

// Passes the view's explicit size, so a member key does not need a terminating null.
QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The nodes of one tree in the order they were reached; paths are built only for an error.
class Walk {
public:
    struct Visit {
        JsonValue value;
        // Points into the parent's children vector, or at the caller's record for the top node.
        // This is why that vector is sized once and never resized while the walk runs.
        FigmaNode* node;
        qsizetype parent;  // index in visits_, -1 for the top node
        qsizetype index;   // place among the parent's children
    };

    // path_ holds a reference to the caller's string, so a Walk must not outlive `path`. readNode
    // keeps both inside one call.
    Walk(const JsonValue& top, const QString& path, FigmaNode& out) : path_(path)
    {
        visits_.push_back(Visit{top, &out, -1, 0});
    }

    void run()
    {
        // Holds indices into visits_ rather than pointers, because visits_ grows, and may
        // reallocate, as children are pushed.
        std::vector<qsizetype> pending{0};
        // Suppose three children land at visit indices 5, 6 and 7. The loop below pushes 7, 6, 5,
        // so 5 is popped next, and the first child's subtree is finished before its sibling is
        // started: a depth-first, pre-order walk.
        while (!pending.empty()) {
            const qsizetype at = pending.back();
            pending.pop_back();
            const std::optional<JsonValue> children = readMembers(at);
            if (!children)
                continue;
            // The record lives outside visits_, so this reference stays valid through the
            // push_back calls below.
            FigmaNode& node = *visits_[size_t(at)].node;
            node.children.emplace(size_t(children->size()));  // never resized: children stay put
            qsizetype i = 0;
            for (const JsonValue child : children->items()) {
                // A child that is not an object fails the whole read. Its path is the parent's
                // "children" key plus the index i.
                if (!child.isObject())
                    throw JsonError(JsonError::Kind::notAnObject, elementPath(keyPath(at, "children"), i), QString());
                visits_.push_back(Visit{child, &(*node.children)[size_t(i)], at, i});
                ++i;
            }
            // Last pushed is read first: children in document order.
            for (qsizetype k = qsizetype(visits_.size()) - 1; k >= qsizetype(visits_.size()) - i; --k)
                pending.push_back(k);
        }
    }

private:
    // Reads the node's own members; returns its children array when it has one.
    std::optional<JsonValue> readMembers(qsizetype at)
    {
        const Visit visit = visits_[size_t(at)];
        FigmaNode& node = *visit.node;
        // id is required. If it is absent, missingKey is thrown after the loop; if it is null,
        // nullValue; any other non-string goes through throwWrongType.
        bool hasId = false;
        std::optional<JsonValue> children;
        // Members are read in one pass, in document order. A repeated key is read again and the
        // later one wins, for example the second of two "name" members or of two "children"
        // arrays.
        for (const JsonMember m : visit.value.members()) {
            if (m.key == "id"sv) {
                if (m.value.isNull())
                    throw JsonError(JsonError::Kind::nullValue, keyPath(at, "id"), QString());
                if (!m.value.isString())
                    throwWrongType(keyPath(at, "id"), "a string");
                node.id = m.value.toString();
                hasId = true;
            } else if (m.key == "name"sv) {
                // A null name or type leaves the field empty, the same as a missing key.
                node.name = optionalString(m.value, at, "name");
            } else if (m.key == "type"sv) {
                node.type = optionalString(m.value, at, "type");
            } else if (m.key == "absoluteBoundingBox"sv) {
                if (m.value.isNull())
                    node.absoluteBoundingBox.reset();
                else if (!m.value.isObject())
                    throw JsonError(JsonError::Kind::notAnObject, keyPath(at, "absoluteBoundingBox"), QString());
                else
                    node.absoluteBoundingBox = readBox(m.value, at);
            } else if (m.key == "sharedPluginData"sv) {
                if (m.value.isNull())
                    node.sharedPluginData.reset();
                else if (!m.value.isObject())
                    throwWrongType(keyPath(at, "sharedPluginData"), "an object of plug-in namespaces");
                else
                    node.sharedPluginData = readPluginData(m.value, at);
            } else if (m.key == "children"sv) {
                // A null or missing children member leaves children empty (no vector), while an
                // empty array gives an empty vector. This lets a leaf be told apart from a node
                // with no children listed.
                if (m.value.isNull())
                    children.reset();
                else if (!m.value.isArray())
                    throwWrongType(keyPath(at, "children"), "an array");
                else
                    children = m.value;
            }
        }
        if (!hasId)
            throw JsonError(JsonError::Kind::missingKey, keyPath(at, "id"), QString());
        if (!children)
            node.children.reset();
        return children;
    }

    std::optional<QString> optionalString(const JsonValue& v, qsizetype at, const char* key) const
    {
        if (v.isNull())
            return std::nullopt;
        if (!v.isString())
            throwWrongType(keyPath(at, key), "a string");
        return v.toString();
    }

    FigmaNode::Box readBox(const JsonValue& box, qsizetype at) const
    {
        // All four members are required, and any other members of the box are never looked at.
        static const char* const names[] = {"x", "y", "width", "height"};
        double values[4] = {};
        for (int i = 0; i < 4; ++i) {
            const std::optional<JsonValue> v = box.member(names[i]);
            const auto path = [&] { return keyPath(at, "absoluteBoundingBox") + QLatin1Char('.') + QLatin1String(names[i]); };
            if (!v)
                throw JsonError(JsonError::Kind::missingKey, path(), QString());
            if (v->isNull())
                throw JsonError(JsonError::Kind::nullValue, path(), QString());
            if (!v->isNumber())
                throwWrongType(path(), "a number");
            values[i] = v->toDouble();
        }
        return FigmaNode::Box{values[0], values[1], values[2], values[3]};
    }

    // Every namespace must be an object of strings; one stray value fails the whole answer.
    FigmaNode::PluginData readPluginData(const JsonValue& namespaces, qsizetype at) const
    {
        FigmaNode::PluginData out;
        for (const JsonMember ns : namespaces.members()) {
            const QString name = fromUtf8(ns.key);
            const auto nsPath = [&] { return keyPath(at, "sharedPluginData") + QLatin1Char('.') + name; };
            if (!ns.value.isObject())
                throwWrongType(nsPath(), "an object of strings");
            std::map<QString, QString>& entries = out[name];
            entries.clear();  // a repeated namespace: the last one stands
            for (const JsonMember entry : ns.value.members()) {
                if (!entry.value.isString())
                    throwWrongType(nsPath() + QLatin1Char('.') + fromUtf8(entry.key), "a string");
                // A repeated key inside one namespace keeps its last value.
                entries.insert_or_assign(fromUtf8(entry.key), entry.value.toString());
            }
        }
        return out;
    }

    // Builds the path only when needed: it follows parent indices up to the top and collects each
    // position. It then appends ".children" and each position from the top down. For a grandchild
    // at position 0 under a child at position 1, the chain [0, 1] is applied as 1 and then 0.
    QString nodePath(qsizetype at) const
    {
        std::vector<qsizetype> chain;
        for (qsizetype i = at; visits_[size_t(i)].parent >= 0; i = visits_[size_t(i)].parent)
            chain.push_back(visits_[size_t(i)].index);
        QString path = path_;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            path = elementPath(path + QStringLiteral(".children"), *it);
        return path;
    }

    QString keyPath(qsizetype at, const char* key) const
    {
        const QString node = nodePath(at);
        // With an empty path the key stands alone, for example "id", with no leading dot.
        return node.isEmpty() ? QString::fromLatin1(key) : node + QLatin1Char('.') + QLatin1String(key);
    }

    const QString& path_;
    std::vector<Visit> visits_;
};

}  // namespace

void FigmaNodeReader::readNode(const JsonValue& v, const QString& path, FigmaNode& out)
{
    // A top value that is not an object throws notAnObject at `path` itself.
    if (!v.isObject())
        throw JsonError(JsonError::Kind::notAnObject, path, QString());
    // Resets out first, so members absent from this value are left at their defaults and nothing
    // from an earlier value survives.
    out = FigmaNode{};
    Walk walk(v, path, out);
    walk.run();
}

FigmaNode FigmaNodeReader::readFile(QByteArrayView data)
{
    const JsonDocument document = JsonDocument::parse(data);
    const JsonObjectReader answer(document.root(), QString());
    FigmaNode tree;
    // Only the "document" member of the answer is requested here.
    answer.required("document", tree);
    return tree;
}

}  // namespace zembra
