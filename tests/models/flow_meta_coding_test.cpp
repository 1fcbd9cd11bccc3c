/*
 * Checks how FlowMeta, FlowSummary and LibraryIndex are read with decodeJson and written with
 * FlowStore::encoder(). Most tests start from the kValidMeta fixture, parsed by validObject,
 * edited directly or through withFirstScreen, and turned back into bytes by toBytes before
 * decoding. The tests fix several rules. A failed decode throws JsonError with a kind and a key
 * path that gives array indices. Null, absent and empty optionals stay distinct when written.
 * Out-of-range geometry is kept. Encoding sorts keys, spans several lines, escapes slashes, keeps
 * dates bit-exact and refuses non-finite numbers.
 */
#include "models/flow_meta.h"
#include "models/library_index.h"
#include "storage/flow_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <limits>

using namespace zembra;

namespace {

// The first screen carries every optional collection (redactions, redactStyle, patches, comments,
// figmaThreads) and the second carries none, so one decode covers both the present and the absent
// case. The date has more digits than a double holds, so it is compared only against the same
// literal, rounded the same way.
const char* kValidMeta = R"({
  "id": "0F6A3C52-3B49-4B55-9D8A-6B1C1E6F0A11",
  "application": "Photo Editor",
  "name": "Sign Up",
  "categoryL1": "Onboarding",
  "date": 700000000.123456789,
  "width": 390,
  "height": 844,
  "screens": [
    {"filename": "01.png", "capturedAt": 700000001.5, "source": "manual",
     "redactions": [{"kind": "ellipse", "rect": [[0.1, 0.2], [0.5, 0.25]]}],
     "redactStyle": {"red": 1, "green": 1, "blue": 1, "opacity": 0.35, "blur": 50},
     "patches": [{"file": "01.patch-X.png", "rect": [[0, 0], [1, 1]]}],
     "comments": [{"id": "P1", "x": 0.5, "y": 0.25, "text": "Tap", "createdAt": 1.0}],
     "figmaThreads": [{"rootId": "r", "text": "t", "authorHandle": "h", "authorId": "u",
                       "createdAt": 2, "resolved": false, "replies": []}]},
    {"filename": "02.mov", "capturedAt": 700000002, "source": "auto"}
  ]
})";

// Parses the fixture afresh on each call, so callers may edit the returned object without
// affecting other cases.
QJsonObject validObject()
{
    return QJsonDocument::fromJson(kValidMeta).object();
}

// Serialises an edited object so decodeJson reads it through the same byte path as a stored file.
QByteArray toBytes(const QJsonObject& o)
{
    return QJsonDocument(o).toJson();
}

// Applies `edit` to the first screen of the valid fixture.
QJsonObject withFirstScreen(const std::function<void(QJsonObject&)>& edit)
{
    QJsonObject root = validObject();
    QJsonArray screens = root["screens"].toArray();
    QJsonObject first = screens[0].toObject();
    edit(first);
    // QJsonArray and QJsonObject are value types, so the edited screen must be written back into
    // the array, and the array back into the root. Without these two assignments the edit would be
    // lost.
    screens[0] = first;
    root["screens"] = screens;
    return root;
}

}  // namespace

// Samples fields at each level of the fixture. The nested pairs [[0.1, 0.2], [0.5, 0.25]] become
// NormRect{0.1, 0.2, 0.5, 0.25}, the raw "auto" maps to autoCapture, and keys the fixture omits
// come out as empty optionals.
TEST(FlowMetaCoding, ValidFixtureReadsEveryField)
{
    const FlowMeta m = decodeJson<FlowMeta>(kValidMeta);
    EXPECT_EQ(m.id, "0F6A3C52-3B49-4B55-9D8A-6B1C1E6F0A11");
    // Exact equality holds because this literal and the fixture's literal round to the same
    // double.
    EXPECT_EQ(m.date.sinceReferenceDate, 700000000.123456789);
    ASSERT_EQ(m.screens.size(), 2u);
    EXPECT_EQ(m.screens[0].redactions->at(0).kind, RedactShape::Kind::ellipse);
    EXPECT_EQ(m.screens[0].redactions->at(0).rect, (NormRect{0.1, 0.2, 0.5, 0.25}));
    EXPECT_EQ(m.screens[1].source, CaptureSource::autoCapture);
    EXPECT_FALSE(m.screens[1].comments.has_value());
    EXPECT_FALSE(m.deviceName.has_value());
}

// Each case breaks one rule and expects the matching JsonError kind and path. Paths join keys with
// dots and give array positions in brackets, e.g. screens[0].redactions[0].kind.
TEST(FlowMetaCoding, UnreadableFilesNameTheKeyPath)
{
    const struct {
        const char* label;
        QJsonObject json;
        JsonError::Kind kind;
        const char* path;
    } cases[] = {
        {"no screens", [] { auto o = validObject(); o.remove("screens"); return o; }(), JsonError::Kind::missingKey, "screens"},
        {"fractional width", [] { auto o = validObject(); o["width"] = 390.5; return o; }(), JsonError::Kind::fractionalInteger, "width"},
        {"null name", [] { auto o = validObject(); o["name"] = QJsonValue(); return o; }(), JsonError::Kind::nullValue, "name"},
        {"date as text", [] { auto o = validObject(); o["date"] = "2024-01-01"; return o; }(), JsonError::Kind::wrongType, "date"},
        {"unknown source", withFirstScreen([](QJsonObject& s) { s["source"] = "robot"; }), JsonError::Kind::unknownEnumValue, "screens[0].source"},
        {"unknown kind", withFirstScreen([](QJsonObject& s) {
             // The rect beside the unknown kind is well formed, so the error can only come from
             // the enum value "star".
             s["redactions"] = QJsonArray{QJsonObject{{"kind", "star"}, {"rect", QJsonArray{QJsonArray{0, 0}, QJsonArray{1, 1}}}}};
         }), JsonError::Kind::unknownEnumValue, "screens[0].redactions[0].kind"},
        {"shape without rect", withFirstScreen([](QJsonObject& s) { s["redactions"] = QJsonArray{QJsonObject{{"kind", "rect"}}}; }),
         JsonError::Kind::missingKey, "screens[0].redactions[0].rect"},
        {"short rect", withFirstScreen([](QJsonObject& s) {
             // The second point has a single coordinate, so the error names the inner array
             // rect[1] rather than the rect as a whole.
             s["patches"] = QJsonArray{QJsonObject{{"file", "p.png"}, {"rect", QJsonArray{QJsonArray{0, 0}, QJsonArray{1}}}}};
         }), JsonError::Kind::wrongType, "screens[0].patches[0].rect[1]"},
        {"style without blur", withFirstScreen([](QJsonObject& s) {
             // Only blur is removed, which shows blur is required inside a style even though the
             // style itself may be absent, as on the second screen.
             auto st = s["redactStyle"].toObject(); st.remove("blur"); s["redactStyle"] = st;
         }), JsonError::Kind::missingKey, "screens[0].redactStyle.blur"},
        {"optional of wrong type", [] { auto o = validObject(); o["preservesWhenEmpty"] = "yes"; return o; }(), JsonError::Kind::wrongType, "preservesWhenEmpty"},
        {"thread without replies", withFirstScreen([](QJsonObject& s) {
             // The fixture's thread has an empty replies array, so only removing the key, not
             // emptying it, yields missingKey.
             auto threads = s["figmaThreads"].toArray(); auto t = threads[0].toObject(); t.remove("replies");
             threads[0] = t; s["figmaThreads"] = threads;
         }), JsonError::Kind::missingKey, "screens[0].figmaThreads[0].replies"},
    };
    // A case that decodes without throwing is reported by its label. A thrown JsonError is checked
    // against the expected kind and path.
    for (const auto& c : cases) {
        try {
            decodeJson<FlowMeta>(toBytes(c.json));
            ADD_FAILURE() << c.label << ": read without error";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.label;
            EXPECT_EQ(e.path().toStdString(), c.path) << c.label;
        }
    }
    // Text cut off mid-object and a top-level array are both refused with the same exception type.
    EXPECT_THROW(decodeJson<FlowMeta>("{\"id\": "), JsonError);
    EXPECT_THROW(decodeJson<FlowMeta>("[]"), JsonError);
}

// Sets up three optional states in one document. preservesWhenEmpty is explicitly null, deviceName
// is absent, and the second screen's comments is an empty array.
TEST(FlowMetaCoding, OptionalsNullEmptyAndAbsentStayDistinct)
{
    QJsonObject o = validObject();
    o["preservesWhenEmpty"] = QJsonValue();
    // The id is not checked against UUID form, either when read or when written back.
    o["id"] = "not-a-uuid";
    QJsonArray screens = o["screens"].toArray();
    QJsonObject second = screens[1].toObject();
    second["comments"] = QJsonArray{};
    screens[1] = second;
    o["screens"] = screens;

    const FlowMeta m = decodeJson<FlowMeta>(toBytes(o));
    // An explicit null reads as absent, the same as a missing key.
    EXPECT_FALSE(m.preservesWhenEmpty.has_value());
    // An empty array, by contrast, stays a present but empty vector.
    ASSERT_TRUE(m.screens[1].comments.has_value());
    EXPECT_TRUE(m.screens[1].comments->empty());

    // On writing, absent optionals are left out rather than written as null, while the empty
    // comments array is written as [].
    const QJsonObject written = QJsonDocument::fromJson(FlowStore::encoder().encode(m)).object();
    EXPECT_FALSE(written.contains("preservesWhenEmpty"));
    EXPECT_FALSE(written.contains("deviceName"));
    EXPECT_EQ(written["id"].toString(), "not-a-uuid");
    EXPECT_EQ(written["screens"].toArray()[1].toObject()["comments"].toArray().size(), 0);
    EXPECT_FALSE(written["screens"].toArray()[1].toObject().contains("redactions"));
    // The enum is written with its raw spelling "auto", not as the C++ name autoCapture.
    EXPECT_EQ(written["screens"].toArray()[1].toObject()["source"].toString(), "auto");
}

// Redaction ids are not stored in the JSON, so each decode makes new ones. Two reads of the same
// bytes therefore differ as FlowMeta values yet encode to identical bytes.
TEST(FlowMetaCoding, ZoneIdsAreFreshOnEveryReadingButJsonRoundTrips)
{
    const FlowMeta a = decodeJson<FlowMeta>(kValidMeta);
    const FlowMeta b = decodeJson<FlowMeta>(kValidMeta);
    EXPECT_NE(a.screens[0].redactions->at(0).id, b.screens[0].redactions->at(0).id);
    EXPECT_NE(a, b);
    EXPECT_EQ(FlowStore::encoder().encode(a), FlowStore::encoder().encode(b));
    // Re-encoding gives the input back, apart from spelling.
    EXPECT_EQ(QJsonDocument::fromJson(FlowStore::encoder().encode(a)).object(), validObject());
}

// Coordinates below 0 and above 1 are neither clamped nor rejected, and re-encoding reproduces the
// edited object exactly.
TEST(FlowMetaCoding, OutOfRangeGeometryIsKept)
{
    const QJsonObject o = withFirstScreen([](QJsonObject& s) {
        s["redactions"] = QJsonArray{QJsonObject{{"kind", "rect"}, {"rect", QJsonArray{QJsonArray{-0.5, 1.5}, QJsonArray{-0.25, 2}}}}};
    });
    const FlowMeta m = decodeJson<FlowMeta>(toBytes(o));
    EXPECT_EQ(m.screens[0].redactions->at(0).rect, (NormRect{-0.5, 1.5, -0.25, 2}));
    EXPECT_EQ(QJsonDocument::fromJson(FlowStore::encoder().encode(m)).object(), o);
}

// Checks the encoder's output shape. Keys come in sorted order (categoryL1, then date, then
// folderName), output spans several lines, each slash is escaped as \/, and the nullopt
// application is omitted.
TEST(JsonEncoder, WritesSortedPrettyEscapedAndExactDates)
{
    // The date 7e8 + 1/3 has a fraction with no short decimal form, so it comes back bit for bit
    // only if the encoder writes a shortest round-trip spelling.
    FlowSummary s{"ID", std::nullopt, "A/B", "app/cat/flow", QStringLiteral("Cat"), Date{1.0 / 3.0 + 7e8}, 3};
    const QByteArray json = FlowStore::encoder().encode(s);
    EXPECT_TRUE(json.contains(R"("folderName": "app\/cat\/flow")")) << json.toStdString();
    EXPECT_FALSE(json.contains("application"));
    EXPECT_TRUE(json.contains("\n"));
    EXPECT_LT(json.indexOf("\"categoryL1\""), json.indexOf("\"date\""));
    EXPECT_LT(json.indexOf("\"date\""), json.indexOf("\"folderName\""));
    EXPECT_TRUE(json.contains(R"("screenCount": 3)"));

    const FlowSummary back = decodeJson<FlowSummary>(json);
    EXPECT_EQ(back, s);  // dates keep every bit
}

// A single NaN deep inside a comment makes the whole encode throw, so no bytes are returned. After
// x is restored, an infinite date fails the same way.
TEST(JsonEncoder, NonFiniteNumberFailsTheWholeEncode)
{
    FlowMeta m = decodeJson<FlowMeta>(kValidMeta);
    m.screens[0].comments->at(0).x = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(FlowStore::encoder().encode(m), JsonError);
    m.screens[0].comments->at(0).x = 0.5;
    m.date = Date{std::numeric_limits<double>::infinity()};
    EXPECT_THROW(FlowStore::encoder().encode(m), JsonError);
}

// screenCount is required on every flow entry, so the first index fails to decode. The second
// index shows an escaped \/ read back as a plain slash and application: null read as absent.
TEST(LibraryIndexCoding, EntryWithoutScreenCountMakesTheFileUnreadable)
{
    const QByteArray bad = R"({"categories": [], "flows": [{"id": "a", "name": "n", "folderName": "x/y/z", "date": 1}]})";
    EXPECT_THROW(decodeJson<LibraryIndex>(bad), JsonError);
    const QByteArray good = R"({"categories": [{"name": "C"}], "flows": [{"id": "a", "name": "n", "folderName": "x\/y\/z",
        "date": 1, "screenCount": 2, "application": null}]})";
    const LibraryIndex index = decodeJson<LibraryIndex>(good);
    EXPECT_EQ(index.flows.at(0).folderName, "x/y/z");
    EXPECT_FALSE(index.flows.at(0).application.has_value());
    EXPECT_EQ(index.categories.at(0).name, "C");
}
