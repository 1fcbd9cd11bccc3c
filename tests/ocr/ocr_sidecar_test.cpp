/*
 * Tests how OCRSidecar is written with the shared FlowStore encoder and read back with decodeJson,
 * and which keys decide whether a sidecar file decodes. Screens are kept in a map keyed by file
 * name; each entry holds the text, an mtime and optional lines. Two helpers are also checked:
 * TextLine::setTranslation, which keeps one text per language, and ScreenOCR::searchBlob.
 */
#include "ocr/ocr_sidecar.h"
#include "ocr/screen_ocr.h"
#include "storage/flow_store.h"
#include "json/json_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zembra;

// Each box is written as [[x, y], [width, height]] and translations as an object from language to
// text. An entry without lines, and a line without translations, leave those keys out entirely.
TEST(OCRSidecarCoding, RoundTripsThroughTheSharedEncoderLeavingAbsentKeysOut)
{
    OCRSidecar sidecar;
    sidecar.version = 2;
    TextLine translated{"Bonjour", NormRect{0.1, 0.25, 0.3, 0.05}, std::nullopt};
    translated.setTranslation("Hello", "en");
    sidecar.screens["01.png"] = {"bonjour", 1700000000.123456789, std::vector<TextLine>{translated}};
    // An entry with empty text, zero mtime and no lines is still written and read back equal.
    sidecar.screens["02.png"] = {"", 0, std::nullopt};

    const QByteArray data = FlowStore::encoder().encode(sidecar);
    EXPECT_EQ(decodeJson<OCRSidecar>(data), sidecar);

    const QJsonObject json = QJsonDocument::fromJson(data).object();
    const QJsonObject first = json["screens"].toObject()["01.png"].toObject();
    const QJsonObject line = first["lines"].toArray().at(0).toObject();
    EXPECT_EQ(line["box"].toArray(), (QJsonArray{QJsonArray{0.1, 0.25}, QJsonArray{0.3, 0.05}}));
    EXPECT_EQ(line["translations"].toObject(), (QJsonObject{{"en", "Hello"}}));
    EXPECT_FALSE(json["screens"].toObject()["02.png"].toObject().contains("lines"));

    TextLine plain{"x", NormRect{}, std::nullopt};
    EXPECT_FALSE(QJsonDocument::fromJson(FlowStore::encoder().encode(OCRSidecar{2, {{"a", {"x", 0, std::vector{plain}}}}}))
                     .object()["screens"].toObject()["a"].toObject()["lines"].toArray().at(0).toObject()
                     .contains("translations"));
}

// One decoding case: whether the bytes decode, and if they do, the expected version and number of
// screen entries.
struct DecodeCase {
    const char* label;
    const char* json;
    bool decodes;
    std::optional<qint64> version;
    std::size_t entries;
};

// Lets gtest print a case by its label instead of its raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.label; }

class OCRSidecarDecoding : public ::testing::TestWithParam<DecodeCase> {};

// Failing cases check only that JsonError is thrown. The expected version and entry count apply
// only to cases that decode.
TEST_P(OCRSidecarDecoding, RequiredKeysDecideReadability)
{
    const DecodeCase& c = GetParam();
    if (!c.decodes) {
        EXPECT_THROW(decodeJson<OCRSidecar>(c.json), JsonError);
        return;
    }
    const auto sidecar = decodeJson<OCRSidecar>(c.json);
    EXPECT_EQ(sidecar.version, c.version);
    EXPECT_EQ(sidecar.screens.size(), c.entries);
}

// screens is required, while version may be missing or null. Inside an entry, mtime is required
// and lines optional; a line needs a box, and translation values must be text. The last argument
// names each instance after its label.
INSTANTIATE_TEST_SUITE_P(
    Files, OCRSidecarDecoding,
    ::testing::Values(
        DecodeCase{"versionTwoEmpty", R"({"version": 2, "screens": {}})", true, 2, 0},
        DecodeCase{"noVersion", R"({"screens": {}})", true, std::nullopt, 0},
        DecodeCase{"nullVersion", R"({"version": null, "screens": {}})", true, std::nullopt, 0},
        DecodeCase{"noScreens", R"({"version": 2})", false, std::nullopt, 0},
        DecodeCase{"entryWithoutLines", R"({"screens": {"01.png": {"text": "a", "mtime": 1.5}}})", true, std::nullopt, 1},
        DecodeCase{"entryWithoutMtime", R"({"screens": {"01.png": {"text": "a"}}})", false, std::nullopt, 0},
        DecodeCase{"lineWithoutBox",
                   R"({"screens": {"01.png": {"text": "a", "mtime": 1, "lines": [{"text": "a"}]}}})", false,
                   std::nullopt, 0},
        DecodeCase{"translationNotText",
                   R"({"screens": {"01.png": {"text": "a", "mtime": 1,
                       "lines": [{"text": "a", "box": [[0, 0], [1, 1]], "translations": {"fr": 3}}]}}})",
                   false, std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// A second call for fr replaces the earlier text, and a new language is added beside it. The
// std::map keeps languages in key order.
TEST(TextLine, SetTranslationAddsAndReplacesPerLanguage)
{
    TextLine line{"Hello", NormRect{}, std::nullopt};
    line.setTranslation("Bonjour", "fr");
    EXPECT_EQ(line.translations, (std::map<QString, QString>{{"fr", "Bonjour"}}));
    line.setTranslation("Salut", "fr");
    line.setTranslation("Hola", "es");
    EXPECT_EQ(line.translations, (std::map<QString, QString>{{"es", "Hola"}, {"fr", "Salut"}}));
}

// Line texts are joined with single spaces and lower-cased with full Unicode case mapping, as
// ÉCOLE and ΣΟΦΙΑ show. Empty lines and inner spaces are kept, so "" and " A " give "  a " with
// two leading blanks.
TEST(ScreenOCRSearchBlob, JoinsWithBlanksAndLowerCasesFully)
{
    const auto lines = [](std::initializer_list<const char*> texts) {
        std::vector<TextLine> out;
        for (const char* t : texts)
            out.push_back(TextLine{QString::fromUtf8(t), NormRect{}, std::nullopt});
        return out;
    };
    EXPECT_EQ(ScreenOCR::searchBlob(lines({"Sign In", "NOW"})), "sign in now");
    EXPECT_EQ(ScreenOCR::searchBlob(lines({""})), "");
    EXPECT_EQ(ScreenOCR::searchBlob(lines({"", " A "})), "  a ");  // nothing trimmed or dropped
    EXPECT_EQ(ScreenOCR::searchBlob({}), "");
    EXPECT_EQ(ScreenOCR::searchBlob(lines({"ÉCOLE", "ΣΟΦΙΑ"})), QString::fromUtf8("école σοφια"));
}
