#include "figma/figma_node_reader.h"
#include "storage/json_coding.h"
#include "storage/json_encoder.h"
#include "support/figma_test_tree.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// The same answer through QJsonDocument and the record decoders.
FigmaNode viaDocument(const QByteArray& data)
{
    const JsonObjectReader r(parseJson(data), QString());
    FigmaNode node;
    r.required("document", node);
    return node;
}

QByteArray fileAnswer(const QJsonObject& document)
{
    return QJsonDocument(QJsonObject{{"name", "File"}, {"lastModified", "2024-05-01T00:00:00Z"}, {"document", document},
                                     {"components", QJsonObject{{"a", QJsonArray{1, true, QJsonValue::Null, "x"}}}}})
        .toJson();
}

// A random tree with every kind of member the reader meets, and members it must pass over.
QJsonObject randomNode(QRandomGenerator& rng, int depth, int& next)
{
    QJsonObject node{{"id", QStringLiteral("%1:%2").arg(depth).arg(next++)}};
    if (rng.bounded(2))
        node["name"] = rng.bounded(2) ? QJsonValue(QStringLiteral("Écran \"%1\" \\ / \n ☃ 😀").arg(next)) : QJsonValue::Null;
    if (rng.bounded(2))
        node["type"] = "FRAME";
    switch (rng.bounded(3)) {
    case 0: node["absoluteBoundingBox"] = QJsonValue::Null; break;
    case 1:
        node["absoluteBoundingBox"] = QJsonObject{{"x", rng.generateDouble() * 1e4 - 5e3}, {"y", -0.5}, {"width", 1e-7},
                                                  {"height", 12345678901.0}, {"rotation", 0}};
        break;
    default: break;
    }
    if (rng.bounded(3) == 0)
        node["sharedPluginData"] = QJsonObject{{"zembra", QJsonObject{{"file", QStringLiteral("%1.png").arg(next)}}},
                                               {"other", QJsonObject{}}};
    node["fills"] = QJsonArray{QJsonObject{{"blendMode", "NORMAL"}, {"color", QJsonObject{{"r", 0.1}, {"a", 1}}}}, false};
    if (depth < 4) {
        QJsonArray children;
        const int n = static_cast<int>(rng.bounded(4));
        for (int i = 0; i < n; ++i)
            children.append(randomNode(rng, depth + 1, next));
        node["children"] = children;
    } else if (rng.bounded(2)) {
        node["children"] = QJsonValue::Null;
    }
    return node;
}

QByteArray chain(int depth, const QByteArray& leaf = R"({"id":"leaf"})")
{
    QByteArray out = R"({"document":)";
    for (int i = 0; i < depth; ++i)
        out += R"({"id":"n","children":[)";
    out += leaf;
    for (int i = 0; i < depth; ++i)
        out += "]}";
    return out + "}";
}

}  // namespace

TEST(FigmaNodeReader, ReadsWhatTheDocumentRouteReads)
{
    QRandomGenerator rng(20240501);
    for (int round = 0; round < 20; ++round) {
        int next = 0;
        const QByteArray data = fileAnswer(randomNode(rng, 0, next));
        SCOPED_TRACE(round);
        EXPECT_EQ(FigmaNodeReader::readFile(data), viaDocument(data));
    }
    const QByteArray board = fileAnswer(sampleBoardDocument("FLOW", {"01.png", "02.png"}));
    EXPECT_EQ(FigmaNodeReader::readFile(board), viaDocument(board));
}

TEST(FigmaNodeReader, DecodesEscapesAndUtf8)
{
    const FigmaNode node = FigmaNodeReader::readFile(
        "\xEF\xBB\xBF" R"( {"document": {"id":"a\u00e9\ud83d\ude00","name":"\"q\" \\ \/ \b\f\n\r\t","type":"Caf)"
        "\xC3\xA9" R"("} } )");
    EXPECT_EQ(node.id, QString::fromUtf8("aé😀"));
    EXPECT_EQ(node.name, QStringLiteral("\"q\" \\ / \b\f\n\r\t"));
    EXPECT_EQ(node.type, QString::fromUtf8("Café"));
}

TEST(FigmaNodeReader, MalformedJsonIsASyntaxError)
{
    const std::vector<QByteArray> bad = {
        "",
        "   ",
        "\"document\"",
        "{",
        R"({"document":{"id":"1"})",
        R"({"document":{"id":"1"}} x)",
        R"({"document":{"id":"1",}})",
        R"({"document":{"id":"1"},})",
        R"({"document" {"id":"1"}})",
        R"({"document":{"id":"1" "name":"x"}})",
        R"({"document":{"id":"\x"}})",
        R"({"document":{"id":"\u12"}})",
        R"({"document":{"id":"1)",
        "{\"document\":{\"id\":\"a\tb\"}}",
        "{\"document\":{\"id\":\"\xC0\xAF\"}}",       // overlong
        "{\"document\":{\"id\":\"\xED\xA0\x80\"}}",   // an encoded surrogate
        "{\"document\":{\"id\":\"\xF4\x90\x80\x80\"}}",  // above U+10FFFF
        "{\"document\":{\"id\":\"\xE2\x82\"}}",       // cut short
        R"({"document":{"id":"1","v":01}})",
        R"({"document":{"id":"1","v":1.}})",
        R"({"document":{"id":"1","v":-}})",
        R"({"document":{"id":"1","v":1e}})",
        R"({"document":{"id":"1","v":+1}})",
        R"({"document":{"id":"1","v":1e400}})",
        R"({"document":{"id":"1","v":tru}})",
        R"({"document":{"id":"1","v":[1,]}})",
        R"({"document":{"id":"1","v":{"a":1,}}})",
        R"({"document":{"id":"1","children":[{"id":"2"},]}})",
        R"({"document":{"id":"1","children":[{"id":"2"} {"id":"3"}]}})",
        R"({"document":{"id":"1","absoluteBoundingBox":{"x":1 "y":2}}})",
        R"({"document":{"id":"1","children":[)",
    };
    for (const QByteArray& data : bad) {
        SCOPED_TRACE(data.toStdString());
        try {
            FigmaNodeReader::readFile(data);
            ADD_FAILURE() << "read";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.kind(), JsonError::Kind::syntax) << e.text().toStdString();
        }
    }
    // The document route refuses the same, but for three forms it lets through: an unknown
    // escape, a raw control character in a string and a number ending in ".".
    const std::set<QByteArray> lenient = {R"({"document":{"id":"\x"}})", "{\"document\":{\"id\":\"a\tb\"}}",
                                          R"({"document":{"id":"1","v":1.}})"};
    for (const QByteArray& data : bad) {
        if (!lenient.count(data)) {
            EXPECT_THROW(viaDocument(data), JsonError) << data.toStdString();
        }
    }
}

TEST(FigmaNodeReader, NestingIsBoundedLikeTheDocumentRoute)
{
    // 500 nodes deep: 1,001 nested containers, within the limit.
    const FigmaNode deep = FigmaNodeReader::readFile(chain(500));
    int depth = 0;
    for (const FigmaNode* n = &deep; n->children; n = &n->children->front())
        ++depth;
    EXPECT_EQ(depth, 500);

    // Beyond it, and far beyond it, the answer is refused rather than built (or recursed through).
    for (const int nodes : {600, 200000}) {
        try {
            FigmaNodeReader::readFile(chain(nodes));
            ADD_FAILURE() << "read " << nodes;
        } catch (const JsonError& e) {
            EXPECT_EQ(e.kind(), JsonError::Kind::syntax);
            EXPECT_TRUE(e.text().contains("too deeply nested")) << e.text().toStdString();
        }
    }
    // Deep values under members the reader passes over are bounded too.
    const QByteArray deepValue = R"({"document":{"id":"1","extra":)" + QByteArray(1100, '[') + QByteArray(1100, ']') + "}}";
    EXPECT_THROW(FigmaNodeReader::readFile(deepValue), JsonError);
    const QByteArray fine = R"({"document":{"id":"1","extra":)" + QByteArray(1000, '[') + QByteArray(1000, ']') + "}}";
    EXPECT_EQ(FigmaNodeReader::readFile(fine).id, "1");
}
