/*
 * Holds a set of JSON readers to strict JSON. Each reader gets a sound document, then the same
 * document with one bad value added as an extra first member, and it must throw a JsonError of
 * kind syntax for every bad value. A second test feeds documents that are sound JSON but wrong for
 * their reader. It checks the error's kind and its key path, written as dotted keys with array
 * indices in brackets.
 */
#include "export/app_archive.h"
#include "export/figma_export.h"
#include "figma/figma_account.h"
#include "figma/figma_api.h"
#include "figma/figma_node_reader.h"
#include "json/json_encoder.h"
#include "models/flow_meta.h"
#include "models/library_index.h"
#include "ocr/ocr_sidecar.h"
#include "update/update_feed.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zembra;

namespace {

// One reader under test: read throws JsonError when it refuses its input and returns normally when
// it accepts.
struct Reader {
    const char* name;
    QByteArray valid;  // a document the reader accepts, starting with "{"
    std::function<void(const QByteArray&)> read;
};

std::vector<Reader> everyReader()
{
    // Models that have an encoder get their valid document from JsonEncoder; the Figma inputs, the
    // account and the update feed are written by hand.
    const JsonEncoder encoder;
    FlowMeta meta;
    meta.id = "F";
    meta.name = "Sign up";
    meta.screens.push_back(ScreenRef{});
    meta.screens.back().filename = "01.png";
    LibraryIndex index;
    index.flows.push_back(FlowSummary{"F", "App", "Sign up", "app/sign-up", std::nullopt, Date{1}, 1});
    OCRSidecar ocr;
    ocr.version = OCRSidecar::currentVersion;
    ocr.screens["01.png"] = OCRSidecar::Entry{"Hello", 12.5, std::nullopt};
    AppArchive::Manifest archive;
    archive.application = "App";
    archive.flows = {"app/sign-up"};
    FigmaExport::Manifest figmaExport;
    figmaExport.id = "F";
    figmaExport.title = "Sign up";
    return {
        {"meta.json", encoder.encode(meta), [](const QByteArray& d) { decodeJson<FlowMeta>(d); }},
        {"index.json", encoder.encode(index), [](const QByteArray& d) { decodeJson<LibraryIndex>(d); }},
        {"ocr.json", encoder.encode(ocr), [](const QByteArray& d) { decodeJson<OCRSidecar>(d); }},
        {"archive manifest", encoder.encode(archive), [](const QByteArray& d) { decodeJson<AppArchive::Manifest>(d); }},
        {"Figma export manifest", encoder.encode(figmaExport),
         [](const QByteArray& d) { decodeJson<FigmaExport::Manifest>(d); }},
        {"Figma account", R"({"handle":"Ada"})", [](const QByteArray& d) { decodeJson<FigmaAccount>(d); }},
        {"Figma file", R"({"document":{"id":"0:0","children":[{"id":"1:1"}]}})",
         [](const QByteArray& d) { FigmaNodeReader::readFile(d); }},
        {"Figma nodes", R"({"nodes":{"1:1":{"document":{"id":"1:1"}}}})",
         [](const QByteArray& d) { FigmaAPI::decodeNodes(d, "1:1"); }},
        {"Figma comments", R"({"comments":[{"id":"7","message":"Hi"}]})",
         [](const QByteArray& d) { FigmaAPI::decodeComments(d); }},
        {"Figma comment id", R"({"id":"7"})", [](const QByteArray& d) { FigmaAPI::decodeCommentId(d); }},
        {"update feed", R"({"version":"1.4.0","url":"https://example.org/r"})",
         [](const QByteArray& d) {
             // The feed reports any fault as its own malformed error; here it counts as refused.
             try {
                 UpdateFeed::decode(d);
             } catch (const UpdateFeed::Error& e) {
                 if (e.kind() == UpdateFeed::Error::Kind::malformed)
                     throw JsonError(JsonError::Kind::syntax, {}, e.text());
                 throw;
             }
         }},
    };
}

// `document` with `value` as an extra first member, which every reader passes over.
QByteArray withExtra(const QByteArray& document, const QByteArray& value)
{
    // Inserts the member after the first brace, so withExtra({"a":1}, 2) gives {"extra":2,"a":1}.
    // The document must hold at least one member, or a trailing comma is left behind.
    return "{\"extra\":" + value + "," + document.mid(document.indexOf('{') + 1);
}

QByteArray summaryWithCount(const QByteArray& count)
{
    // Builds an index document with one flow whose screenCount is the given text, unchanged, so
    // each number spelling reaches the reader as written.
    return R"({"categories":[],"flows":[{"id":"F","name":"n","folderName":"f","date":1,"screenCount":)" + count + "}]}";
}

}  // namespace

TEST(StrictJson, EveryReaderRefusesWhatIsNotJson)
{
    struct Invalid {
        const char* what;
        QByteArray value;
    };
    // Each value is wrong on its own. Placed in a member the reader passes over, it must be
    // refused by the parser itself.
    const Invalid invalid[] = {
        {"number ending in a point", "1."},
        {"number starting with a point", ".2"},
        {"leading zero", "01"},
        {"plus sign", "+1"},
        {"bare minus", "-"},
        {"exponent without digits", "1e"},
        {"hexadecimal", "0x1F"},
        {"infinity", "Infinity"},
        {"not a number", "NaN"},
        {"number beyond double", "1e400"},
        {"unknown escape", R"("a\ab")"},
        {"escaped x", R"("\x41")"},
        {"short unicode escape", R"("\u12")"},
        {"raw tab in a string", "\"a\tb\""},
        {"raw newline in a string", "\"a\nb\""},
        {"raw control character", QByteArray("\"a\x01z\"", 5)},
        {"lone high surrogate", R"("\uD800")"},
        {"lone low surrogate", R"("\uDC00")"},
        {"high surrogate then a letter", R"("\uD800\u0041")"},
        {"encoded surrogate", "\"\xED\xA0\x80\""},
        {"overlong encoding", "\"\xC0\xAF\""},
        {"beyond U+10FFFF", "\"\xF4\x90\x80\x80\""},
        {"cut-short sequence", "\"\xE2\x82\""},
        {"single quotes", "'a'"},
        {"trailing comma in an array", "[1,]"},
        {"trailing comma in an object", R"({"a":1,})"},
        {"missing colon", R"({"a" 1})"},
        {"comment", "/* c */ 1"},
        {"misspelt literal", "tru"},
        {"unterminated string", "\"abc"},
        {"too deeply nested", QByteArray(1100, '[') + QByteArray(1100, ']')},
    };
    for (const Reader& reader : everyReader()) {
        SCOPED_TRACE(reader.name);
        // The documents are sound as they stand and with a sound extra member.
        EXPECT_NO_THROW(reader.read(reader.valid));
        // The sound extra value mixes an exponent, negative zero, escapes including a surrogate
        // pair and an escaped slash, null and an empty object.
        EXPECT_NO_THROW(reader.read(withExtra(reader.valid, R"([1.5e3, -0, "\u00e9\ud83d\ude00\/", null, {}])")));
        EXPECT_NO_THROW(reader.read("\xEF\xBB\xBF" + reader.valid));
        for (const Invalid& c : invalid) {
            try {
                reader.read(withExtra(reader.valid, c.value));
                // Reaching this point means the bad value was accepted.
                ADD_FAILURE() << "accepted " << c.what;
            } catch (const JsonError& e) {
                // Refusals of any other kind fail the case, because a bad value must be caught
                // while parsing.
                EXPECT_EQ(e.kind(), JsonError::Kind::syntax) << c.what << ": " << e.text().toStdString();
            }
        }
        // Trailing text, two documents back to back, a document missing its last character and
        // empty input are all refused as syntax errors.
        for (const QByteArray& whole : {reader.valid + " x", reader.valid + reader.valid, reader.valid.trimmed().chopped(1), QByteArray()}) {
            try {
                reader.read(whole);
                ADD_FAILURE() << "accepted " << whole.toStdString();
            } catch (const JsonError& e) {
                EXPECT_EQ(e.kind(), JsonError::Kind::syntax) << whole.toStdString();
            }
        }
    }
}

TEST(StrictJson, FaultsInSoundJsonNameTheirKeyPath)
{
    struct Case {
        const char* what;
        std::function<void()> read;
        JsonError::Kind kind;
        const char* path;
    };
    // A number too large for 64 bits is reported as fractionalInteger, the same kind as 1.5.
    const Case cases[] = {
        {"integer written with a fraction", [] { decodeJson<LibraryIndex>(summaryWithCount("1.5")); },
         JsonError::Kind::fractionalInteger, "flows[0].screenCount"},
        {"integer beyond 64 bits", [] { decodeJson<LibraryIndex>(summaryWithCount("18446744073709551615")); },
         JsonError::Kind::fractionalInteger, "flows[0].screenCount"},
        {"string where a number belongs",
         [] { FigmaNodeReader::readFile(R"({"document":{"id":"0","children":[{"id":"1"},{"id":"2","absoluteBoundingBox":{"x":"1","y":0,"width":1,"height":1}}]}})"); },
         JsonError::Kind::wrongType, "document.children[1].absoluteBoundingBox.x"},
        {"node without an id", [] { FigmaNodeReader::readFile(R"({"document":{"id":"0","children":[{"id":"1","children":[{"name":"x"}]}]}})"); },
         JsonError::Kind::missingKey, "document.children[0].children[0].id"},
        {"child that is no object", [] { FigmaNodeReader::readFile(R"({"document":{"id":"0","children":[{"id":"1"},3]}})"); },
         JsonError::Kind::notAnObject, "document.children[1]"},
        {"null entry in a node answer", [] { FigmaAPI::decodeNodes(R"({"nodes":{"1:1":null}})", "1:1"); },
         JsonError::Kind::nullValue, "nodes.1:1"},
    };
    // Whole numbers in other spellings are still whole numbers.
    EXPECT_EQ(decodeJson<LibraryIndex>(summaryWithCount("3.0")).flows.at(0).screenCount, 3);
    EXPECT_EQ(decodeJson<LibraryIndex>(summaryWithCount("1e3")).flows.at(0).screenCount, 1000);
    // The large value must come back digit for digit.
    EXPECT_EQ(decodeJson<LibraryIndex>(summaryWithCount("9007199254740993")).flows.at(0).screenCount, 9007199254740993);
    for (const Case& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "accepted " << c.what;
        } catch (const JsonError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.what << ": " << e.text().toStdString();
            // A key that holds a colon, as in nodes.1:1, appears in the path as it is.
            EXPECT_EQ(e.path(), c.path) << c.what;
        }
    }
}
