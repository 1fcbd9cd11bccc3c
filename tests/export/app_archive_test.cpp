/*
 * Tests the application archive. exportApp zips one application's flows, as listed in the index
 * from indexForExport, under a single top folder beside a manifest, and it replaces the
 * destination only when it succeeds. extract reads the manifest from the zip before unpacking into
 * a new folder under the temporary directory. The returned Extracted resolves manifest folder
 * names to flow folders and records, and cleanup removes it. Tests cover manifest order and
 * content, exporting only recorded files, round-tripping bytes and nanosecond times, stopping
 * through a cancel callback, and refusing entries or names that reach outside the extraction
 * folder; an empty tmp.path() afterwards shows nothing was left behind.
 */
#include "export/app_archive.h"
#include "platform/file_error.h"
#include "platform/unsafe_name_error.h"
#include "support/temp_library.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zembra;
using namespace zembra::test;

namespace {

using Kind = AppArchive::ArchiveError::Kind;

// Pseudo-random bytes from a fixed seed, so each file's content is repeatable, barely compresses,
// and differs between seeds. Every size used here is a multiple of four, so fillRange covers every
// byte.
QByteArray noise(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

// A flow as the library keeps it after some life: stills, a clip, an edited still with its
// original and a clone patch, recognised text and thumbnails, each file with its own
// nanosecond modification time.
FlowMeta addRichFlow(const TempLibrary& lib, const QString& folder, const QString& name, std::optional<QString> app)
{
    FlowMeta meta = lib.addFlow(folder, name, std::move(app), QStringLiteral("Checkout"), 2);
    // The record lists what the folder holds: the clip, and the patch of the edited still.
    meta.screens.push_back(ScreenRef{});
    // A third screen record pointing at the clip, so the clip counts as listed and is exported.
    meta.screens.back().filename = QStringLiteral("03.mov");
    // The first screen gets an edit with one patch file, which is why its original "01.orig.png"
    // is exported. The patch's fresh uuid is not stored, as the round-trip test relies on.
    meta.screens.front().patches = std::vector<RedactPatch>{RedactPatch{QUuid::createUuid(), "patch-7F2E.png", {}}};
    lib.store().writeMeta(meta, folder);
    lib.writeFile(folder + "/01.png", noise(200'000, 1));
    lib.writeFile(folder + "/01.orig.png", noise(150'000, 2));
    lib.writeFile(folder + "/03.mov", noise(400'000, 3));
    lib.writeFile(folder + "/patch-7F2E.png", noise(2'000, 4));
    lib.writeFile(folder + "/ocr.json", R"({"version":2,"screens":{}})");
    lib.writeFile(folder + "/.thumbs/v1/01.jpg", noise(3'000, 5));
    long ns = 1;
    for (const QString& item : treeListing(lib.path(folder))) {
        // Gives each listed item its own time. The % binds before the +, so ns = 1 gives
        // 1'720'000'001 s and 100'000'000 + 7'654'321 = 107'654'321 ns, and ns = 2 gives
        // 115'308'642 ns. The nanoseconds always stay between 100'000'000 and 999'999'999, a valid
        // tv_nsec.
        setFileTime(lib.path(folder + "/" + item), timespec{1'720'000'000 + ns, 100'000'000 + ns * 7'654'321 % 900'000'000});
        ++ns;
    }
    return meta;
}

// The manifest sits at a fixed path inside the archive's single top folder. A missing entry throws
// from at, failing the test.
AppArchive::Manifest manifestIn(const QString& archive)
{
    return decodeJson<AppArchive::Manifest>(readZip(archive).at("TressenvaleExport/tressenvale-export.json").data);
}

// Fails the test when f returns normally and checks the kind when it throws ArchiveError. Any
// other exception escapes, and gtest reports it as a failure.
template <class F>
void expectArchiveError(F&& f, Kind kind, const char* what)
{
    try {
        f();
        ADD_FAILURE() << what << ": no error";
    } catch (const AppArchive::ArchiveError& e) {
        EXPECT_EQ(e.kind(), kind) << what << ": " << e.detail().toStdString();
    }
}

}  // namespace

TEST(AppArchive, ErrorsCarryTheirFixedTexts)
{
    EXPECT_EQ(AppArchive::ArchiveError(Kind::zipFailed).text(), QStringLiteral("The archive couldn\u2019t be created."));
    EXPECT_EQ(AppArchive::ArchiveError(Kind::unzipFailed).text(), QStringLiteral("The file couldn\u2019t be unzipped."));
    EXPECT_EQ(AppArchive::ArchiveError(Kind::notAnExport).text(),
              QStringLiteral("This zip isn\u2019t a Tressenvale application export."));
}

TEST(AppArchive, ExportHoldsTheApplicationsFlowsInIndexOrder)
{
    TempLibrary lib;
    ScopedTempDirectory tmp;  // last: the fixtures above live in the real temporary directory
    lib.addFlow("shop/a/first", "First", QStringLiteral("Shop"), QStringLiteral("A"), 1);
    lib.addFlow("other/x/elsewhere", "Elsewhere", QStringLiteral("Other"), QStringLiteral("X"), 1);
    lib.addFlow("shop/b/second", "Second", QStringLiteral("Shop"), QStringLiteral("B"), 1);
    lib.addFlow("uncategorized/uncategorized/loose", "Loose", std::nullopt, std::nullopt, 1);
    lib.addFlow("shop/a/third", "Third", QStringLiteral("Shop"), QStringLiteral("A"), 1);
    lib.addFlow("shop-empty/c/blank", "Blank", QStringLiteral(""), QStringLiteral("C"), 1);
    // The index is built once and reused for every case. Its insertion order is the order the
    // manifest must follow.
    const LibraryIndex index = AppArchive::indexForExport(lib.store());

    struct Case {
        QString application;
        std::vector<QString> flows;
    };
    // Flows without an application are exported under the label "Sans application". An
    // empty-string application matches only the flow whose application is exactly "". Matching is
    // case-sensitive, so "shop" yields an empty flow list.
    const Case cases[] = {
        {"Shop", {"shop/a/first", "shop/b/second", "shop/a/third"}},
        {"Sans application", {"uncategorized/uncategorized/loose"}},
        {"", {"shop-empty/c/blank"}},
        {"shop", {}},
    };
    // The destination lies outside the library root and already holds a file, so each export must
    // replace it.
    const QString dest = lib.path("../out/app.zembra.zip");
    QDir().mkpath(QFileInfo(dest).absolutePath());
    lib.writeFile("../out/app.zembra.zip", "an earlier archive");
    for (const Case& c : cases) {
        AppArchive::exportApp(c.application, lib.store(), index, dest);
        EXPECT_EQ(manifestIn(dest), (AppArchive::Manifest{1, c.application, c.flows})) << c.application.toStdString();

        QStringList folders;
        for (const auto& [name, info] : readZip(dest)) {
            EXPECT_TRUE(name.startsWith("TressenvaleExport/")) << name.toStdString();
            if (name.endsWith("/meta.json"))
                folders.push_back(name.mid(18).chopped(10));
        }
        folders.sort();
        QStringList expected(c.flows.begin(), c.flows.end());
        expected.sort();
        EXPECT_EQ(folders, expected) << c.application.toStdString();
        // Only the archive remains beside the destination, so no partial or temporary file is left
        // there after a replace.
        EXPECT_EQ(treeListing(QFileInfo(dest).absolutePath()), QStringList({"app.zembra.zip"}));
    }
    const QByteArray manifest = readZip(dest).at("TressenvaleExport/tressenvale-export.json").data;
    // The manifest keys are written in alphabetical order: application, then flows, then version.
    EXPECT_LT(manifest.indexOf("\"application\""), manifest.indexOf("\"flows\""));
    EXPECT_LT(manifest.indexOf("\"flows\""), manifest.indexOf("\"version\""));
    EXPECT_TRUE(treeListing(tmp.path()).isEmpty());
}

TEST(AppArchive, AFailedExportKeepsTheEarlierArchive)
{
    TempLibrary lib;
    ScopedTempDirectory tmp;  // last: the fixtures above live in the real temporary directory
    lib.addFlow("shop/a/first", "First", QStringLiteral("Shop"), QStringLiteral("A"), 1);
    lib.addFlow("shop/a/gone", "Gone", QStringLiteral("Shop"), QStringLiteral("A"), 1);
    // The flow stays in the index but its folder is gone. Reading it makes exportApp throw
    // FileError partway through.
    QDir(lib.path("shop/a/gone")).removeRecursively();
    const QString dest = lib.path("archive.zip");
    lib.writeFile("archive.zip", "an earlier archive");
    const auto before = treeListing(lib.root());

    EXPECT_THROW(AppArchive::exportApp("Shop", lib.store(), AppArchive::indexForExport(lib.store()), dest), FileError);
    // The earlier archive keeps its exact bytes, and neither the library nor the temporary
    // directory gains anything.
    EXPECT_EQ(read(dest), "an earlier archive");
    EXPECT_EQ(treeListing(lib.root()), before);
    EXPECT_TRUE(treeListing(tmp.path()).isEmpty());
}

TEST(AppArchive, AStoppedExportOrUnpackingLeavesNothingBehind)
{
    TempLibrary lib;
    ScopedTempDirectory tmp;  // last: the fixtures above live in the real temporary directory
    addRichFlow(lib, "shop/a/first", "First", QStringLiteral("Shop"));
    addRichFlow(lib, "shop/a/second", "Second", QStringLiteral("Shop"));
    const QString dest = lib.path("archive.zip");
    lib.writeFile("archive.zip", "an earlier archive");
    const auto before = treeListing(lib.root());

    // Stopped part-way through writing: the earlier archive stays, and no partial file.
    int asked = 0;
    // Returns false for the first three calls and true from the fourth call on.
    const auto stopLater = [&asked] { return ++asked > 3; };
    expectArchiveError(
        [&] { AppArchive::exportApp("Shop", lib.store(), AppArchive::indexForExport(lib.store()), dest, stopLater); },
        Kind::zipFailed, "stopped export");
    // More than three calls proves the callback was consulted during writing, not only once at the
    // start.
    EXPECT_GT(asked, 3) << "asked while writing, not only before";
    EXPECT_EQ(read(dest), "an earlier archive");
    EXPECT_EQ(treeListing(lib.root()), before);

    // Stopped part-way through unpacking: the extraction folder goes.
    AppArchive::exportApp("Shop", lib.store(), AppArchive::indexForExport(lib.store()), dest);
    ZipExtractor::Limits limits;
    asked = 0;
    limits.cancelled = stopLater;
    // The same callback, with its count reset, stops unpacking after three calls. The partly
    // filled extraction folder must be removed.
    expectArchiveError([&] { AppArchive::extract(dest, limits); }, Kind::unzipFailed, "stopped unpacking");
    EXPECT_GT(asked, 3);
    EXPECT_TRUE(treeListing(tmp.path()).isEmpty());
}

TEST(AppArchive, AnUnreadableIndexIsAnErrorNotAnEmptyLibrary)
{
    TempLibrary lib;
    // A library with no index file yet yields an empty index, not an error.
    EXPECT_TRUE(AppArchive::indexForExport(lib.store()).flows.empty());  // no index yet: nothing to export

    lib.writeFile("index.json", "{ not json");
    // Both malformed JSON and well-formed JSON that doesn't decode as an index raise zipFailed, so
    // a broken index never exports as nothing.
    expectArchiveError([&] { AppArchive::indexForExport(lib.store()); }, Kind::zipFailed, "broken index");
    lib.writeFile("index.json", R"({"flows": [{"id": "X"}], "categories": []})");
    expectArchiveError([&] { AppArchive::indexForExport(lib.store()); }, Kind::zipFailed, "undecodable index");
}

TEST(AppArchive, RoundTripKeepsEveryFileAndItsTime)
{
    TempLibrary lib;
    ScopedTempDirectory tmp;  // last: the fixtures above live in the real temporary directory
    const FlowMeta first = addRichFlow(lib, "shop/checkout/pay", "Pay", QStringLiteral("Shop"));
    const FlowMeta second = addRichFlow(lib, "shop/checkout/pay-2", "Pay again", QStringLiteral("Shop"));
    const QString dest = lib.path("../shop.zembra.zip");
    AppArchive::exportApp("Shop", lib.store(), AppArchive::indexForExport(lib.store()), dest);

    const AppArchive::Extracted extracted = AppArchive::extract(dest);
    // The extraction folder has a fixed prefix followed by an uppercase UUID, so parallel imports
    // get distinct folders.
    EXPECT_TRUE(QFileInfo(extracted.tempDir).fileName().contains(
        QRegularExpression("^tressenvale-import-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")));
    EXPECT_EQ(QFileInfo(extracted.tempDir).absolutePath(), tmp.path());
    EXPECT_EQ(extracted.payloadDir, extracted.tempDir + "/TressenvaleExport");
    EXPECT_EQ(extracted.manifest, (AppArchive::Manifest{1, "Shop", {"shop/checkout/pay", "shop/checkout/pay-2"}}));
    // As stored: a patch's id lives only in memory.
    EXPECT_EQ(FlowStore::encoder().encode(extracted.readMeta("shop/checkout/pay")), FlowStore::encoder().encode(first));
    EXPECT_EQ(FlowStore::encoder().encode(extracted.readMeta("shop/checkout/pay-2")),
              FlowStore::encoder().encode(second));

    for (const QString& folder : extracted.manifest.flows) {
        const QString original = lib.path(folder);
        const QString copy = extracted.flowFolder(folder);
        const QStringList items = treeListing(original);
        ASSERT_EQ(treeListing(copy), items);
        for (const QString& item : items) {
            EXPECT_EQ(read(original + "/" + item), read(copy + "/" + item)) << item.toStdString();
            const timespec a = fileTime(original + "/" + item), b = fileTime(copy + "/" + item);
            // Seconds and nanoseconds must both survive export and extraction unchanged for every
            // item, thumbnails and hidden folders included.
            EXPECT_TRUE(a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec)
                << item.toStdString() << ": " << a.tv_sec << "." << a.tv_nsec << " became " << b.tv_sec << "." << b.tv_nsec;
        }
    }

    // cleanup removes the whole extraction folder, leaving the temporary directory empty.
    extracted.cleanup();
    EXPECT_TRUE(treeListing(tmp.path()).isEmpty());
}

// Only what the records list goes into an archive: an original no record names, one of
// another file, or anything else lying in a flow folder stays out.
TEST(AppArchive, AnExportHoldsOnlyWhatTheRecordsList)
{
    TempLibrary lib;
    QTemporaryDir out;
    addRichFlow(lib, "shop/checkout/pay", "Pay", QStringLiteral("Shop"));
    // "02.orig.png" and "03.orig.mov" lie under listed screens' original names, but those screens
    // hold no edits and other bytes: copies that other screens left behind.
    const QStringList strays{"05.orig.mov", "02.orig.mov", "02.orig.png", "03.orig.mov",
                             "notes.txt",   ".thumbs/v1/09.jpg", "old/01.png"};
    // Each stray gets the same 1000 bytes, unlike the recorded files written by addRichFlow.
    for (const QString& stray : strays)
        lib.writeFile("shop/checkout/pay/" + stray, noise(1'000, 9));
    const QString dest = out.path() + "/shop.zembra.zip";
    AppArchive::exportApp("Shop", lib.store(), AppArchive::indexForExport(lib.store()), dest);

    const QString flow = QStringLiteral("TressenvaleExport/shop/checkout/pay/");
    QStringList files;
    for (const auto& [name, entry] : readZip(dest)) {
        // Directory entries are skipped, so only files are compared, named relative to the flow's
        // folder.
        if (!entry.isDirectory && name.startsWith(flow))
            files << name.mid(flow.size());
    }
    files.sort();
    // Kept: the two recorded stills, the clip, the edited still's original and patch, the record,
    // the recognised text and the listed screen's thumbnail. Dropped: the other thumbnail,
    // originals of unedited screens, notes and the old folder.
    EXPECT_EQ(files, (QStringList{".thumbs/v1/01.jpg", "01.orig.png", "01.png", "02.png", "03.mov", "meta.json",
                                  "ocr.json", "patch-7F2E.png"}))
        << files.join(' ').toStdString();
}

TEST(AppArchive, ExtractFindsTheManifestAtTheTopOrOneFolderDown)
{
    QTemporaryDir work;
    ScopedTempDirectory tmp;  // last: the fixtures above live in the real temporary directory
    const QString archive = work.path() + "/in.zip";
    const QByteArray manifest = R"({"application": "Shop", "flows": ["shop/a/f"], "version": 1})";

    // The manifest at the zip's root makes the payload the extraction folder itself.
    writeZip(archive, {{"tressenvale-export.json", manifest}, {"shop/a/f/meta.json", "{}"}});
    AppArchive::Extracted top = AppArchive::extract(archive);
    EXPECT_EQ(top.payloadDir, top.tempDir);
    EXPECT_EQ(top.manifest.flows, std::vector<QString>{"shop/a/f"});
    top.cleanup();

    writeZip(archive, {{"Anything/tressenvale-export.json", R"({"application": "Shop", "flows": [], "version": 7})"}});
    // A manifest one folder down makes that folder the payload, whatever its name. Version 7 is
    // accepted, since only the version's presence is checked here.
    AppArchive::Extracted down = AppArchive::extract(archive);
    EXPECT_EQ(down.payloadDir, down.tempDir + "/Anything");
    EXPECT_EQ(down.manifest.version, 7);
    down.cleanup();

    struct Case {
        const char* what;
        std::vector<ZipEntrySpec> entries;
        Kind kind;
    };
    // A manifest two levels down, one missing its version, one that isn't JSON, and a folder entry
    // under the manifest's name all count as no export.
    const Case cases[] = {
        {"two levels down", {{"a/b/tressenvale-export.json", manifest}}, Kind::notAnExport},
        {"no version", {{"X/tressenvale-export.json", R"({"application": "Shop", "flows": []})"}}, Kind::notAnExport},
        {"manifest not JSON", {{"X/tressenvale-export.json", "nope"}}, Kind::notAnExport},
        {"manifest is a folder", {{"X/tressenvale-export.json/", ""}}, Kind::notAnExport},
    };
    for (const Case& c : cases) {
        writeZip(archive, c.entries);
        expectArchiveError([&] { AppArchive::extract(archive); }, c.kind, c.what);
        EXPECT_TRUE(treeListing(tmp.path()).isEmpty()) << c.what;
    }
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a zip file");
    f.close();
    // Bytes that aren't a zip at all fail earlier, as unzipFailed rather than notAnExport.
    expectArchiveError([&] { AppArchive::extract(archive); }, Kind::unzipFailed, "not a zip");
    EXPECT_TRUE(treeListing(tmp.path()).isEmpty());
}

// An archive is judged by its manifest, read from the zip itself, before its payload is
// unpacked: a small archive of a big file that is no export costs no space and no time.
TEST(AppArchive, AnArchiveThatIsNoExportIsRefusedBeforeAnythingIsUnpacked)
{
    QTemporaryDir work;
    ScopedTempDirectory tmp;
    const QString archive = work.path() + "/zeros.zip";
    // 64 MiB of zeros, which compresses to well under 1 MiB, as the assertion in the loop checks.
    const QByteArray zeros(qsizetype(64) << 20, '\0');
    const struct {
        const char* what;
        ZipEntrySpec manifest;
    } cases[] = {
        {"no manifest", {"Export/readme.txt", "hello"}},
        {"manifest not JSON", {"Export/tressenvale-export.json", "nope"}},
        {"manifest without flows", {"Export/tressenvale-export.json", R"({"application": "Shop", "version": 1})"}},
    };
    for (const auto& c : cases) {
        writeZip(archive, {{"Export/zeros.bin", zeros, std::nullopt, true}, c.manifest});
        ASSERT_LT(QFileInfo(archive).size(), 1 << 20) << "the fixture is a small archive";
        int unpacking = 0;
        ZipExtractor::Limits limits;
        // Both limits are only consulted while unpacking the payload. A count of zero therefore
        // shows the manifest was rejected from the zip's own directory first.
        limits.freeSpace = [&](const QString&) {
            ++unpacking;
            return qint64(1) << 40;
        };
        limits.cancelled = [&] {
            ++unpacking;
            return false;
        };
        expectArchiveError([&] { AppArchive::extract(archive, limits); }, Kind::notAnExport, c.what);
        EXPECT_EQ(unpacking, 0) << c.what << ": the payload was unpacked before the manifest was checked";
        EXPECT_TRUE(treeListing(tmp.path()).isEmpty()) << c.what;
    }

    // With a manifest, the archive is unpacked: the manifest, not a file outside every flow.
    writeZip(archive, {{"Export/zeros.bin", zeros, std::nullopt, true},
                       {"Export/tressenvale-export.json", R"({"application": "Shop", "flows": [], "version": 1})"}});
    AppArchive::Extracted extracted = AppArchive::extract(archive);
    EXPECT_EQ(extracted.payloadDir, extracted.tempDir + "/Export");
    EXPECT_TRUE(QFileInfo::exists(extracted.payloadDir + "/tressenvale-export.json"));
    // With an empty flow list, the large file lies outside every flow and is not unpacked. Only
    // the manifest is written.
    EXPECT_FALSE(QFileInfo::exists(extracted.payloadDir + "/zeros.bin"));
    extracted.cleanup();
}

TEST(AppArchive, HostileArchivesWriteNothingOutsideTheExtractionFolder)
{
    QTemporaryDir work;
    TempLibrary donor;
    ScopedTempDirectory tmp;  // last: the fixtures above live in the real temporary directory
    const QString archive = work.path() + "/hostile.zip";
    const QByteArray manifest = R"({"application": "Shop", "flows": ["shop/a/f"], "version": 1})";
    QDir().mkpath(work.path() + "/outside");
    QFile(work.path() + "/outside/tressenvale-export.json").open(QIODevice::WriteOnly);

    ZipExtractor::Limits small;
    // 4 << 20 is 4'194'304 bytes, well below the 16 MiB zero entry below, which must be refused.
    small.maxTotalBytes = 4 << 20;
    struct Case {
        const char* what;
        std::vector<ZipEntrySpec> entries;
        Kind kind;
    };
    // Each case pairs a valid manifest with one crafted entry. Parent, deep parent, absolute and
    // backslash paths fail as unzipFailed. A compressed entry larger than maxTotalBytes also fails
    // as unzipFailed. The third field, S_IFLNK | 0777, marks an entry as a symbolic link whose
    // content is its target; a manifest stored that way counts as no export.
    const Case cases[] = {
        {"parent entry", {{"TressenvaleExport/tressenvale-export.json", manifest}, {"../evil", "x"}}, Kind::unzipFailed},
        {"deep parent entry", {{"TressenvaleExport/tressenvale-export.json", manifest}, {"a/../../../evil", "x"}}, Kind::unzipFailed},
        {"absolute entry", {{"TressenvaleExport/tressenvale-export.json", manifest}, {tmp.sandbox() + "/evil", "x"}}, Kind::unzipFailed},
        {"backslash entry", {{"TressenvaleExport/tressenvale-export.json", manifest}, {"..\\..\\evil", "x"}}, Kind::unzipFailed},
        {"zip bomb", {{"TressenvaleExport/tressenvale-export.json", manifest}, {"TressenvaleExport/zeros.png", QByteArray(16 << 20, '\0'), std::nullopt, true}}, Kind::unzipFailed},
        {"manifest as a link", {{"TressenvaleExport/tressenvale-export.json", (work.path() + "/outside/tressenvale-export.json").toUtf8(), S_IFLNK | 0777}}, Kind::notAnExport},
    };
    for (const Case& c : cases) {
        writeZip(archive, c.entries);
        expectArchiveError([&] { AppArchive::extract(archive, small); }, c.kind, c.what);
        // After each refusal, the sandbox holds only its temporary folder, and the outside folder
        // holds only the file placed there beforehand.
        EXPECT_EQ(treeListing(tmp.sandbox()), QStringList({"tmp/"})) << c.what;
        EXPECT_EQ(treeListing(work.path() + "/outside"), QStringList({"tressenvale-export.json"})) << c.what;
    }

    // A link to outside is left out; what the archive puts "behind" it stays inside.
    writeZip(archive, {{"TressenvaleExport/tressenvale-export.json", manifest},
                       {"TressenvaleExport/shop", (work.path() + "/outside").toUtf8(), S_IFLNK | 0777},
                       {"TressenvaleExport/shop/a/f/meta.json", "{}"}});
    // "shop" is stored as a link to the outside folder. It is not created as a link, so the record
    // written under it lands in a real folder inside the payload.
    const AppArchive::Extracted linked = AppArchive::extract(archive, small);
    EXPECT_FALSE(QFileInfo(linked.payloadDir + "/shop").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(linked.flowFolder("shop/a/f") + "/meta.json"));
    EXPECT_EQ(treeListing(work.path() + "/outside"), QStringList({"tressenvale-export.json"}));
    linked.cleanup();

    // Manifest folder names are outside input too: one that leaves the payload is refused,
    // even where a readable record waits at the place it points to.
    QDir().mkpath(tmp.sandbox() + "/x");
    const FlowMeta bait = donor.addFlow("a/b/c", "Bait", QStringLiteral("Shop"), std::nullopt);
    QFile::copy(donor.path("a/b/c/meta.json"), tmp.sandbox() + "/x/meta.json");
    writeZip(archive, {{"TressenvaleExport/tressenvale-export.json",
                        R"({"application": "Shop", "flows": ["../../../x", "/etc", "a/./b", "ok"], "version": 1})"}});
    const AppArchive::Extracted escaping = AppArchive::extract(archive);
    for (const char* entry : {"../../../x", "/etc", "a/./b"}) {
        // A parent escape, an absolute path and a "." segment each throw UnsafeNameError before
        // any file is read.
        EXPECT_THROW(escaping.flowFolder(entry), UnsafeNameError) << entry;
        EXPECT_THROW(escaping.readMeta(entry), UnsafeNameError) << entry;
    }
    EXPECT_EQ(escaping.flowFolder("ok"), escaping.payloadDir + "/ok");
    // "ok" resolves inside the payload, but no record exists there, so readMeta throws FileError.
    EXPECT_THROW(escaping.readMeta("ok"), FileError);
    escaping.cleanup();
    EXPECT_TRUE(treeListing(tmp.path()).isEmpty());
    // The record placed where "../../../x" points stays exactly as copied, unread and unchanged.
    EXPECT_EQ(decodeJson<FlowMeta>(read(tmp.sandbox() + "/x/meta.json")), bait);
}
