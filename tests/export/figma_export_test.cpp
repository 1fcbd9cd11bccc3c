/*
 * Tests that build a manifest from a flow's metadata, name its archive after the flow, and write a
 * zip holding that manifest and the flow's still images. The manifest test checks which screens
 * are kept, how empty and absent optional fields map, and the exact encoded JSON. The archive
 * tests work in a temporary library and read the zip back. They check the entry layout and that a
 * re-export replaces the archive under a new top-level folder. They also check that a failing
 * export keeps the earlier archive bytes and adds no file.
 */
#include "export/figma_export.h"
#include "platform/file_error.h"
#include "storage/flow_store.h"
#include "platform/unsafe_name_error.h"
#include "support/temp_library.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// The capture date is fixed, so the screens a test builds differ only in filename and optional
// name.
ScreenRef screen(const QString& file, std::optional<QString> name = std::nullopt)
{
    ScreenRef s;
    s.filename = file;
    s.capturedAt = Date{700000000.0};
    s.name = std::move(name);
    return s;
}

// The single top-level folder of an archive, checked to be "figflow-" and an upper-case UUID.
QString topFolder(const std::map<QString, ZipEntryInfo>& entries)
{
    QString top;
    for (const auto& [name, info] : entries) {
        const QString first = name.section('/', 0, 0);
        // Each entry's first path segment must equal the previous one, so entries
        // "figflow-A/01.png" and then "figflow-B/flow.json" fail at the second entry.
        EXPECT_TRUE(top.isEmpty() || top == first) << name.toStdString();
        top = first;
    }
    EXPECT_TRUE(QRegularExpression("^figflow-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(top).hasMatch())
        << top.toStdString();
    // The folder is returned so a test can compare folders across exports and build the expected
    // entry names from it.
    return top;
}

// The names come out in the map's sorted key order, so expected lists are written alphabetically,
// with the folder entry "top/" first.
QStringList names(const std::map<QString, ZipEntryInfo>& entries)
{
    QStringList out;
    for (const auto& [name, info] : entries)
        out.push_back(name);
    return out;
}

}  // namespace

TEST(FigmaExport, ManifestListsStillsWithTheirCaptions)
{
    FlowMeta meta = sampleMeta("Sign/Up");
    meta.id = "5D0A6C1E-0000-4000-8000-00000000ABCD";
    meta.application = QStringLiteral("");
    meta.categoryL1 = QStringLiteral("");
    // Of the five screens, the two with a mov extension in either letter case are dropped. The
    // empty caption of 04.png becomes absent, while 05.png has none to begin with.
    meta.screens = {screen("01.png", "Welcome"), screen("02.mov", "Clip"), screen("03.MOV"), screen("04.png", ""),
                    screen("05.png")};

    const FigmaExport::Manifest m = FigmaExport::manifest(meta);
    // The empty application stays an empty string, but the empty first-level category becomes
    // absent. The numbers 390 and 844 are fixed and do not come from the metadata.
    EXPECT_EQ(m, (FigmaExport::Manifest{2, meta.id, "Sign/Up", QString(""), std::nullopt, 390, 844,
                                        {{"01.png", "Welcome"}, {"04.png", std::nullopt}, {"05.png", std::nullopt}}}));
    // The encoder sorts keys, indents by four, escapes the slash in the title as "\/", and omits
    // absent fields such as the category and the captions of 04 and 05.
    EXPECT_EQ(FlowStore::encoder().encode(m), QByteArray(R"({
    "application": "",
    "height": 844,
    "id": "5D0A6C1E-0000-4000-8000-00000000ABCD",
    "screens": [
        {
            "caption": "Welcome",
            "file": "01.png"
        },
        {
            "file": "04.png"
        },
        {
            "file": "05.png"
        }
    ],
    "title": "Sign\/Up",
    "version": 2,
    "width": 390
}
)"));
    EXPECT_EQ(decodeJson<FigmaExport::Manifest>(FlowStore::encoder().encode(m)), m);

    // An absent application stays absent, and a non-empty category passes through unchanged.
    meta.application.reset();
    meta.categoryL1 = QStringLiteral("Onboarding");
    const FigmaExport::Manifest other = FigmaExport::manifest(meta);
    EXPECT_EQ(other.application, std::nullopt);
    EXPECT_EQ(other.category, QStringLiteral("Onboarding"));

    // The slash in the flow name becomes a hyphen in the file name, and an empty name falls back
    // to "flow".
    EXPECT_EQ(FigmaExport::archiveFileName(meta), "Sign-Up.figflow.zip");
    meta.name.clear();
    EXPECT_EQ(FigmaExport::archiveFileName(meta), "flow.figflow.zip");
}

TEST(FigmaExport, ArchiveHoldsTheManifestAndTheStills)
{
    TempLibrary lib;
    // The flow gets three stills, and then the second screen is pointed at a clip, so 02.png stays
    // on disk but is no longer a screen of the flow.
    FlowMeta meta = lib.addFlow("shop/a/pay", "Pay", QStringLiteral("Shop"), QStringLiteral("A"), 3);
    meta.screens[1].filename = "02.mov";
    lib.writeFile("shop/a/pay/02.mov", "clip");
    ScopedTempDirectory tmp;
    const QString dest = lib.path("shop/a/pay/" + FigmaExport::archiveFileName(meta));

    // exportFlow returns the path it wrote, here the requested destination inside the flow folder.
    EXPECT_EQ(FigmaExport::exportFlow(meta, lib.path("shop/a/pay"), dest), dest);
    const auto first = readZip(dest);
    const QString top = topFolder(first);
    // Only 01.png and 03.png are packed: 02.mov is a clip, and 02.png is not listed in the
    // metadata any more.
    EXPECT_EQ(names(first), QStringList({top + "/", top + "/01.png", top + "/03.png", top + "/flow.json"}));
    EXPECT_EQ(decodeJson<FigmaExport::Manifest>(first.at(top + "/flow.json").data), FigmaExport::manifest(meta));
    EXPECT_EQ(first.at(top + "/03.png").data, lib.readFile("shop/a/pay/03.png"));
    // After the export, the scoped temporary directory holds nothing.
    EXPECT_TRUE(treeListing(tmp.path()).isEmpty());

    // Exported again: replaced, under a new top-level folder, with nothing left beside it.
    FigmaExport::exportFlow(meta, lib.path("shop/a/pay"), dest);
    // Each export uses a fresh folder name, so two exports of the same flow differ.
    const QString second = topFolder(readZip(dest));
    EXPECT_NE(second, top);
    // The flow folder holds its own files plus the one archive, so the re-export left no extra
    // file beside it.
    EXPECT_EQ(treeListing(lib.path("shop/a/pay")),
              QStringList({"01.png", "02.mov", "02.png", "03.png", "Pay.figflow.zip", "meta.json"}));

    // With only a clip as a screen, the zip holds just the folder and flow.json, and the
    // manifest's screen list is empty.
    meta.screens = {screen("02.mov")};
    FigmaExport::exportFlow(meta, lib.path("shop/a/pay"), dest);
    const auto clipsOnly = readZip(dest);
    const QString third = topFolder(clipsOnly);
    EXPECT_EQ(names(clipsOnly), QStringList({third + "/", third + "/flow.json"}));
    EXPECT_TRUE(FigmaExport::manifest(meta).screens.empty());
}

TEST(FigmaExport, AFailedExportLeavesTheEarlierArchive)
{
    TempLibrary lib;
    const FlowMeta meta = lib.addFlow("shop/a/pay", "Pay", QStringLiteral("Shop"), QStringLiteral("A"), 2);
    // This file lies outside the flow folder and can be reached only through a name starting with
    // "../".
    lib.writeFile("shop/secret.png", "not part of the flow");
    ScopedTempDirectory tmp;
    const QString dest = lib.path("shop/a/pay/Pay.figflow.zip");
    FigmaExport::exportFlow(meta, lib.path("shop/a/pay"), dest);
    const QByteArray earlier = read(dest);

    // With a listed still missing, the export throws FileError, and the archive at dest keeps the
    // bytes of the earlier export.
    QFile::remove(lib.path("shop/a/pay/02.png"));
    EXPECT_THROW(FigmaExport::exportFlow(meta, lib.path("shop/a/pay"), dest), FileError);
    EXPECT_EQ(read(dest), earlier);

    // A screen name from meta.json that leaves the flow folder is never read.
    FlowMeta hostile = meta;
    hostile.screens = {screen("../secret.png")};
    EXPECT_THROW(FigmaExport::exportFlow(hostile, lib.path("shop/a/pay"), dest), UnsafeNameError);
    EXPECT_EQ(read(dest), earlier);
    // The listing shows the deleted 02.png gone, with no partial archive and no copy of the
    // outside file.
    EXPECT_EQ(treeListing(lib.path("shop/a/pay")), QStringList({"01.png", "Pay.figflow.zip", "meta.json"}));
    EXPECT_TRUE(treeListing(tmp.path()).isEmpty());
}
