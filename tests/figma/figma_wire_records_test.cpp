/*
 * Checks the Figma client's JSON wire layer. It covers decoding accounts, file node trees, node
 * envelopes, comment lists and created comment ids, building comment and reply request bodies, and
 * parsing internet date-time text. Decoding failures surface as JsonError with a kind and a dotted
 * path to the bad value, with array indexes in brackets. A comment list decodes all or nothing.
 * Unreadable date strings inside a comment fall back to defaults rather than failing. Dates are
 * compared as Date values counted in seconds from the reference date.
 */
#include "figma/figma_api.h"
#include "figma/internet_date_time.h"
#include "json/json_encoder.h"
#include "json/json_error.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zembra;

namespace {

// Converts a UTC calendar time to a Date by subtracting a fixed number of seconds from the Unix
// time, so the result is measured from the reference date that sinceReferenceDate uses. fraction
// adds the sub-second part that the calendar fields cannot hold.
Date utc(int y, int mo, int d, int h, int mi, int s, double fraction = 0)
{
    const QDateTime t(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
    return Date{static_cast<double>(t.toSecsSinceEpoch() - 978307200) + fraction};
}

// Wraps raw entry text in a {"comments":[...]} answer, so each test writes only the entries. An
// empty string gives an empty array.
std::vector<FigmaCommentRef> comments(const char* entries)
{
    return FigmaAPI::decodeComments(QByteArray(R"({"comments":[)") + entries + "]}");
}

// Decodes a single entry. The size check reports a wrong count, and the guard avoids calling
// front() on an empty list.
FigmaCommentRef comment(const char* entry)
{
    const auto list = comments(entry);
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? FigmaCommentRef{} : list.front();
}

}  // namespace

TEST(FigmaWireRecords, AccountDecoding)
{
    // Unknown keys such as "extra" are ignored, and a null img_url reads as absent. The fields
    // compare in the order id, handle, email, picture URL.
    EXPECT_EQ(decodeJson<FigmaAccount>(R"({"handle":"Ada","img_url":null,"extra":[1]})"),
              (FigmaAccount{std::nullopt, QStringLiteral("Ada"), std::nullopt, std::nullopt}));
    EXPECT_EQ(decodeJson<FigmaAccount>(R"({"id":"7","handle":"Ada","email":"a@b.c","img_url":"https://x/y.png"})"),
              (FigmaAccount{QStringLiteral("7"), QStringLiteral("Ada"), QStringLiteral("a@b.c"),
                            QStringLiteral("https://x/y.png")}));

    struct Bad {
        const char* json;
        JsonError::Kind kind;
        const char* path;
    };
    // handle is required and may not be null. id and email are optional but must be strings when
    // present, so a numeric id fails. The path names the failing key.
    for (const Bad& bad : {Bad{R"({"id":"7"})", JsonError::Kind::missingKey, "handle"},
                           Bad{R"({"handle":null})", JsonError::Kind::nullValue, "handle"},
                           Bad{R"({"handle":"Ada","email":5})", JsonError::Kind::wrongType, "email"},
                           Bad{R"({"handle":"Ada","id":7})", JsonError::Kind::wrongType, "id"}}) {
        SCOPED_TRACE(bad.json);
        try {
            decodeJson<FigmaAccount>(bad.json);
            ADD_FAILURE() << "decoded";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.kind(), bad.kind);
            EXPECT_EQ(e.path(), bad.path);
        }
    }
}

TEST(FigmaWireRecords, NodeDecoding)
{
    // The root comes from "document". A null bounding box and a missing name both read as absent.
    // sharedPluginData reads as a map from namespace to a string-to-string map.
    const FigmaNode node = FigmaAPI::decodeFile(R"({"document":{
        "id":"0:0","type":"DOCUMENT","absoluteBoundingBox":null,
        "sharedPluginData":{"zembra":{"flowId":"F1","importedAt":"2024-05-01T10:20:30Z"},"other":{"k":"v"}},
        "children":[{"id":"0:2","name":"B","absoluteBoundingBox":{"x":1,"y":2.5,"width":3,"height":4}},{"id":"0:1"}]}})");
    EXPECT_EQ(node.id, "0:0");
    EXPECT_EQ(node.type, "DOCUMENT");
    EXPECT_FALSE(node.name.has_value());
    EXPECT_FALSE(node.absoluteBoundingBox.has_value());
    const FigmaNode::PluginData expectedData = {
        {"zembra", {{"flowId", "F1"}, {"importedAt", "2024-05-01T10:20:30Z"}}}, {"other", {{"k", "v"}}}};
    EXPECT_EQ(node.sharedPluginData, expectedData);
    ASSERT_TRUE(node.children.has_value());
    ASSERT_EQ(node.children->size(), 2u);
    EXPECT_EQ(node.children->at(0).id, "0:2");  // answer order kept
    EXPECT_EQ(node.children->at(0).absoluteBoundingBox, (FigmaNode::Box{1, 2.5, 3, 4}));
    EXPECT_EQ(node.children->at(1).id, "0:1");
    // A node without "children" leaves children unset rather than empty.
    EXPECT_FALSE(node.children->at(1).children.has_value());

    struct Bad {
        const char* json;
        JsonError::Kind kind;
        const char* path;
    };
    // Errors inside nested values report the full path. A box missing height gives
    // document.absoluteBoundingBox.height. A plugin namespace that is not an object fails at the
    // namespace itself.
    for (const Bad& bad : {
             Bad{R"({})", JsonError::Kind::missingKey, "document"},
             Bad{R"({"document":null})", JsonError::Kind::nullValue, "document"},
             Bad{R"({"document":{"name":"x"}})", JsonError::Kind::missingKey, "document.id"},
             Bad{R"({"document":{"id":"1","absoluteBoundingBox":{"x":0,"y":0,"width":1}}})", JsonError::Kind::missingKey,
                 "document.absoluteBoundingBox.height"},
             Bad{R"({"document":{"id":"1","sharedPluginData":{"zembra":{"flowId":5}}}})", JsonError::Kind::wrongType,
                 "document.sharedPluginData.zembra.flowId"},
             Bad{R"({"document":{"id":"1","sharedPluginData":{"zembra":7}}})", JsonError::Kind::wrongType,
                 "document.sharedPluginData.zembra"},
             Bad{R"({"document":{"id":"1","type":3}})", JsonError::Kind::wrongType, "document.type"},
             Bad{R"({"document":{"id":"1","children":{}}})", JsonError::Kind::wrongType, "document.children"},
             Bad{R"({"document":{"id":"1","children":[{"name":"no id"}]}})", JsonError::Kind::missingKey,
                 "document.children[0].id"},
         }) {
        SCOPED_TRACE(bad.json);
        try {
            FigmaAPI::decodeFile(bad.json);
            ADD_FAILURE() << "decoded";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.kind(), bad.kind);
            EXPECT_EQ(e.path(), bad.path);
        }
    }
}

TEST(FigmaWireRecords, NodesAndCommentIdEnvelopes)
{
    // decodeNodes picks the node for the requested id out of the "nodes" map. It returns nothing
    // when that id is absent or the map is empty.
    const QByteArray nodes = R"({"nodes":{"1:1":{"document":{"id":"1:1"}},"2:2":{"document":{"id":"2:2","name":"n"}}}})";
    EXPECT_EQ(FigmaAPI::decodeNodes(nodes, "2:2")->name, "n");
    EXPECT_FALSE(FigmaAPI::decodeNodes(nodes, "3:3").has_value());
    EXPECT_FALSE(FigmaAPI::decodeNodes(R"({"nodes":{}})", "1:1").has_value());
    // Every entry is validated, not only the requested one. A null entry under another id, an
    // entry without "document", or an answer without "nodes" all throw.
    EXPECT_THROW(FigmaAPI::decodeNodes(R"({"nodes":{"1:1":{"document":{"id":"1:1"}},"9:9":null}})", "1:1"), JsonError);
    EXPECT_THROW(FigmaAPI::decodeNodes(R"({"nodes":{"1:1":{}}})", "1:1"), JsonError);
    EXPECT_THROW(FigmaAPI::decodeNodes(R"({"other":1})", "1:1"), JsonError);

    // Only the id is read and other keys are ignored. The id must be a string, so a number or a
    // missing id throws.
    EXPECT_EQ(FigmaAPI::decodeCommentId(R"({"id":"123","message":"x"})"), "123");
    EXPECT_THROW(FigmaAPI::decodeCommentId(R"({"id":123})"), JsonError);
    EXPECT_THROW(FigmaAPI::decodeCommentId(R"({})"), JsonError);
}

TEST(FigmaWireRecords, CommentEntryMapping)
{
    // Maps every field at once: client_meta gives the node id and offsets, user gives the author
    // fields, and both timestamps are parsed, the creation time with its fraction of a second.
    const FigmaCommentRef full = comment(R"({"id":"5","message":"Hello","parent_id":"4",
        "user":{"id":"u1","handle":"Ada","img_url":"https://a/b.png"},
        "client_meta":{"node_id":"1:2","node_offset":{"x":10.5,"y":20}},
        "created_at":"2024-05-01T10:20:30.123Z","resolved_at":"2024-05-02T00:00:00Z"})");
    FigmaCommentRef expected;
    expected.id = "5";
    expected.nodeId = "1:2";
    expected.offsetX = 10.5;
    expected.offsetY = 20;
    expected.message = "Hello";
    expected.parentId = "4";
    expected.authorHandle = "Ada";
    expected.authorImgURL = "https://a/b.png";
    expected.authorId = "u1";
    expected.createdAt = utc(2024, 5, 1, 10, 20, 30, 0.123);
    expected.resolvedAt = utc(2024, 5, 2, 0, 0, 0);
    EXPECT_EQ(full, expected);

    // Offsets: each coordinate from "node_offset" when it has one, else from the placement itself.
    const FigmaCommentRef mixed = comment(R"({"id":"1","client_meta":{"node_offset":{"x":1},"y":9,"x":8}})");
    EXPECT_EQ(mixed.offsetX, 1.0);
    EXPECT_EQ(mixed.offsetY, 9.0);
    // Without node_id, nodeId stays unset even though offsets are present.
    EXPECT_FALSE(mixed.nodeId.has_value());
    const FigmaCommentRef absolute = comment(R"({"id":"1","client_meta":{"x":3,"y":4}})");
    EXPECT_EQ(absolute.offsetX, 3.0);
    EXPECT_EQ(absolute.offsetY, 4.0);

    // A bare entry: empty texts, no placement, no author picture, the distant past.
    const FigmaCommentRef bare = comment(R"({"id":"2","parent_id":"","resolved_at":null})");
    EXPECT_EQ(bare.message, "");
    // An empty parent_id reads as no parent, and a null resolved_at reads as unresolved.
    EXPECT_FALSE(bare.parentId.has_value());
    EXPECT_EQ(bare.authorHandle, "");
    EXPECT_EQ(bare.authorId, "");
    EXPECT_FALSE(bare.authorImgURL.has_value());
    EXPECT_FALSE(bare.offsetX.has_value());
    EXPECT_FALSE(bare.offsetY.has_value());
    EXPECT_EQ(bare.createdAt, FigmaCommentRef::distantPast);
    // Pins the numeric value of distantPast so it cannot drift.
    EXPECT_EQ(FigmaCommentRef::distantPast.sinceReferenceDate, -63114076800.0);
    EXPECT_FALSE(bare.resolvedAt.has_value());

    // A date with no zone, or text that is not a date, is not an error: creation falls back to
    // distantPast and resolution to absent. Only a value of the wrong JSON type fails, as the next
    // test shows.
    const FigmaCommentRef unreadable = comment(R"({"id":"3","created_at":"2024-05-01T10:20:30","resolved_at":"soon"})");
    EXPECT_EQ(unreadable.createdAt, FigmaCommentRef::distantPast);
    EXPECT_FALSE(unreadable.resolvedAt.has_value());

    // Entries keep the order of the answer.
    EXPECT_EQ(comments(R"({"id":"a"},{"id":"b"},{"id":"c"})").at(2).id, "c");
    EXPECT_TRUE(comments("").empty());
}

TEST(FigmaWireRecords, CommentsAnswerFailsAsAWhole)
{
    // Each list holds one faulty entry or one field of the wrong type, such as a numeric parent_id
    // or created_at. Any of them makes the whole decode throw instead of returning the good
    // entries.
    for (const char* entries : {
             R"({"id":"1"},{"message":"no id"})",
             R"({"id":"1","message":5})",
             R"({"id":"1","user":"Ada"})",
             R"({"id":"1","user":{"handle":1}})",
             R"({"id":"1","client_meta":{"node_offset":{"x":"1"}}})",
             R"({"id":"1","created_at":1714558830})",
             R"({"id":"1","parent_id":4})",
         }) {
        SCOPED_TRACE(entries);
        EXPECT_THROW(comments(entries), JsonError);
    }
    // The "comments" array itself is required and may not be null.
    EXPECT_THROW(FigmaAPI::decodeComments(R"({"comments":null})"), JsonError);
    EXPECT_THROW(FigmaAPI::decodeComments(R"({})"), JsonError);
}

TEST(FigmaWireRecords, RequestBodies)
{
    // commentBody nests the frame offset under client_meta as node_id plus node_offset. Parsed
    // objects are compared, so key order in the bytes does not matter.
    const QJsonObject comment =
        QJsonDocument::fromJson(FigmaAPI::commentBody("Look here", FigmaClientMeta::frameOffset("12:34", 10.5, 20))).object();
    EXPECT_EQ(comment, (QJsonObject{{"message", "Look here"},
                                    {"client_meta", QJsonObject{{"node_id", "12:34"},
                                                                {"node_offset", QJsonObject{{"x", 10.5}, {"y", 20}}}}}}));
    // A reply names its root thread through comment_id.
    const QJsonObject reply = QJsonDocument::fromJson(FigmaAPI::replyBody("Sure", "99")).object();
    EXPECT_EQ(reply, (QJsonObject{{"message", "Sure"}, {"comment_id", "99"}}));
    // A NaN offset has no JSON form, so building the body throws.
    EXPECT_THROW(FigmaAPI::commentBody("x", FigmaClientMeta::frameOffset("1:1", 0, std::nan(""))), JsonError);
}

TEST(InternetDateTime, FormsWithAndWithoutFraction)
{
    // fractional and whole hold what parseFractional and parseWholeSeconds should return. Each
    // accepts only its own form, so at most one is set per case.
    struct Case {
        const char* text;
        std::optional<Date> fractional;
        std::optional<Date> whole;
    };
    const Date base = utc(2024, 5, 1, 10, 20, 30);
    // Zone offsets are applied to reach UTC: 05:50:30.250 at −04:30 is 10:20:30.25 UTC. The leap
    // day is checked in a leap year and a non-leap year, and 1969 covers times before the Unix
    // epoch.
    const std::vector<Case> cases = {
        {"2024-05-01T10:20:30.123Z", utc(2024, 5, 1, 10, 20, 30, 0.123), std::nullopt},
        {"2024-05-01T10:20:30.5Z", utc(2024, 5, 1, 10, 20, 30, 0.5), std::nullopt},
        {"2024-05-01T10:20:30Z", std::nullopt, base},
        {"2024-05-01T12:20:30+02:00", std::nullopt, base},
        {"2024-05-01T05:50:30.250-04:30", utc(2024, 5, 1, 10, 20, 30, 0.25), std::nullopt},
        {"2024-02-29T00:00:00Z", std::nullopt, utc(2024, 2, 29, 0, 0, 0)},
        {"1969-12-31T23:59:59Z", std::nullopt, utc(1969, 12, 31, 23, 59, 59)},
        // No zone, an impossible date or time, other separators: no date.
        {"2024-05-01T10:20:30", std::nullopt, std::nullopt},
        {"2024-05-01T10:20:30.123", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt, std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt, std::nullopt},
        {"2024-05-01T24:00:00Z", std::nullopt, std::nullopt},
        {"2024-05-01 10:20:30Z", std::nullopt, std::nullopt},
        {"2024-05-01T10:20:30.Z", std::nullopt, std::nullopt},
        {"2024-05-01T10:20:30+0200", std::nullopt, std::nullopt},
        {"2024-05-01T10:20:30Z trailing", std::nullopt, std::nullopt},
        {"2024-05-01", std::nullopt, std::nullopt},
    };
    // Each text goes through all three parsers, so it is checked against both specific forms and
    // the combined one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto fractional = InternetDateTime::parseFractional(c.text);
        const auto whole = InternetDateTime::parseWholeSeconds(c.text);
        EXPECT_EQ(fractional.has_value(), c.fractional.has_value());
        EXPECT_EQ(whole.has_value(), c.whole.has_value());
        if (fractional && c.fractional) {
            // Fractions are compared with EXPECT_DOUBLE_EQ because a value like 0.123 may not
            // survive the sum exactly. Whole seconds compare exactly.
            EXPECT_DOUBLE_EQ(fractional->sinceReferenceDate, c.fractional->sinceReferenceDate);
        }
        if (whole && c.whole) {
            EXPECT_EQ(*whole, *c.whole);
        }
        // parse succeeds exactly when one of the two specific forms does.
        EXPECT_EQ(InternetDateTime::parse(c.text).has_value(), c.fractional || c.whole);
    }
}
