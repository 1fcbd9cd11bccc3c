/*
 * Exercises exporting one application's flows to a zip archive and importing it into another
 * library, through FlowLibrary's exportApplication, inspectArchive and importArchive. Each test
 * builds libraries on disk with TempLibrary, opens a Model over them, and checks the summaries,
 * the stored records, file contents and times, and the temporary import folders left behind. An
 * import takes two calls in order: inspectArchive unpacks into a temporary folder and counts
 * conflicts, and its extracted result is then given to importArchive or cleaned up. The
 * ImportWithConflicts fixture prepares a source archive and a target library that share flow ids,
 * for the replace and duplicate modes.
 */
#include "library/flow_library.h"
#include "library/library_harness.h"
#include "json/json_coding.h"
#include "platform/file_steps.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zembra;
using namespace zembra::test;

namespace {

using Kind = AppArchive::ArchiveError::Kind;
using Resolution = FlowLibrary::ImportConflictResolution;

// The recognizer is kept as a member so tests can read how many recognitions the library ran; it
// and settings are declared before library, so they are built before it and destroyed after it.
struct Model {
    std::shared_ptr<CountingRecognizer> recognizer = std::make_shared<CountingRecognizer>();
    TestSettings settings;
    FlowLibrary library;

    explicit Model(const TempLibrary& lib) : settings(lib.root()), library(*settings, recognizer) {}
    // Runs before any member is destroyed, so indexing still in progress finishes while the
    // library and its settings exist.
    ~Model() { waitForIndexing(library); }
    // Lets tests write model->exportApplication(...) instead of
    // model.library.exportApplication(...).
    FlowLibrary* operator->() { return &library; }
};

// A flow after some life: stills, a clip, an edited still with its original and a clone
// patch, thumbnails, each with its own nanosecond time; ocr.json comes from the pass.
FlowMeta addLivedInFlow(const TempLibrary& lib, const QString& folder, std::optional<QString> app,
                        std::optional<QString> category, int width)
{
    // Two stills of the given widths and a clip given no width, so the flow holds both kinds of
    // screen.
    FlowMeta meta = addScreensFlow(lib, folder, std::move(app), std::move(category),
                                   {{"01.png", width}, {"02.mov"}, {"03.png", width + 1}});
    // The record is written again after the patch is attached, so the patch file name is on disk
    // and goes into the archive.
    meta.screens.front().patches = std::vector<RedactPatch>{RedactPatch{QUuid::createUuid(), "patch-7F2E.png", {}}};
    lib.store().writeMeta(meta, folder);
    writeScreen(lib, folder + "/01.orig.png", width + 2);
    writeScreen(lib, folder + "/patch-7F2E.png", 5);
    lib.writeFile(folder + "/.thumbs/v1/01.jpg", "jpeg");
    // Every listed item advances n, folders and meta.json included, so no two files share a time.
    // For width 31 the first item gets seconds base plus 31 and nanoseconds 100'000'000 + (31 *
    // 7'654'321) % 800'000'000 = 337'283'951; the nanoseconds always stay below 900'000'000.
    long n = width;
    for (const QString& item : treeListing(lib.path(folder))) {
        // meta.json keeps the time its write gave it; only the files the archive must carry
        // unchanged get set times.
        if (!item.endsWith('/') && item != "meta.json")
            setFileTime(lib.path(folder + "/" + item), timespec{1'720'000'000 + n, 100'000'000 + n * 7'654'321 % 800'000'000});
        ++n;
    }
    return meta;
}

// Files of a flow folder with their content and time, for comparing two copies.
struct FileState {
    QByteArray data;
    timespec time;
    // Seconds and nanoseconds are both compared, so a copy that keeps file times only to the
    // second counts as different.
    bool operator==(const FileState& o) const
    {
        return data == o.data && time.tv_sec == o.time.tv_sec && time.tv_nsec == o.time.tv_nsec;
    }
};
// Maps each file path relative to the folder to its bytes and time; folders are skipped, and so is
// meta.json, whose content the round-trip test compares separately through the encoder.
std::map<QString, FileState> filesOf(const QString& folder)
{
    std::map<QString, FileState> out;
    for (const QString& item : treeListing(folder)) {
        if (item.endsWith('/') || item == "meta.json")
            continue;
        QFile f(folder + "/" + item);
        f.open(QIODevice::ReadOnly);
        out[item] = FileState{f.readAll(), fileTime(folder + "/" + item)};
    }
    return out;
}

// Hidden folders are included, so an import folder left behind is found whether or not its name
// starts with a dot; tests expect the list to be empty once an import or a cleanup is over.
QStringList importFolders(const ScopedTempDirectory& tmp)
{
    return QDir(tmp.path()).entryList({"tressenvale-import-*"}, QDir::Dirs | QDir::Hidden);
}

// The record of a library flow written under a given id, as if imported earlier.
void addFlowWithId(const TempLibrary& lib, const QString& folder, const QString& name, const QString& category,
                   const QString& id)
{
    // Both the index entry and the record are rewritten with the new id, so the library finds the
    // same id whichever of the two it reads.
    FlowMeta meta = lib.addFlow(folder, name, QStringLiteral("Shop"), category, 1);
    LibraryIndex index = lib.store().loadIndexSnapshotForMutation().index;
    for (auto& f : index.flows) {
        if (f.id == meta.id)
            f.id = id;
    }
    lib.writeFile("index.json", FlowStore::encoder().encode(index));
    meta.id = id;
    lib.store().writeMeta(meta, folder);
}

}  // namespace

// The destination exists empty beforehand, and the index is corrupted only after the Model is
// open; the export must throw zipFailed and leave that file at size 0 instead of replacing it with
// an empty archive.
TEST(ApplicationArchive, ExportingALibraryWithAnUnreadableIndexFailsInsteadOfWritingAnEmptyArchive)
{
    TempLibrary lib;
    lib.addFlow("shop/checkout/pay", "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"));
    Model model(lib);
    QTemporaryDir out;
    const QString destination = out.path() + "/Shop.zembra.zip";
    QFile(destination).open(QIODevice::WriteOnly);

    lib.writeFile("index.json", "{ not json");
    try {
        model->exportApplication("Shop", destination);
        ADD_FAILURE() << "no error";
    } catch (const AppArchive::ArchiveError& e) {
        EXPECT_EQ(e.kind(), Kind::zipFailed);
        EXPECT_EQ(e.text(), "The archive couldn\u2019t be created.");
    }
    EXPECT_EQ(QFileInfo(destination).size(), 0) << "the earlier file stays as it was";
}

// Three flows in two applications; only Shop's two are exported, and the Maps flow checks that
// export filters by application.
TEST(ApplicationArchive, RoundTripKeepsEveryFileAndItsTimeSoNothingIsRecognisedAgain)
{
    TempLibrary source;
    TempLibrary target;
    QTemporaryDir out;
    ScopedTempDirectory tmp;
    addLivedInFlow(source, "shop/checkout/pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 31);
    addLivedInFlow(source, "maps/search/find", QStringLiteral("Maps"), std::nullopt, 41);
    addLivedInFlow(source, "shop/onboarding/hello", QStringLiteral("Shop"), QStringLiteral("Onboarding"), 51);
    const QString archive = out.path() + "/Shop.zembra.zip";
    LibraryOcrIndex sourceIndex;
    {
        Model exporter(source);
        ASSERT_TRUE(waitForIndexing(exporter.library));
        // Six recognitions for three flows that each list two stills; the importer's count must
        // stay at zero because ocr.json and the exact file times travel with the archive.
        EXPECT_EQ(exporter.recognizer->calls, 6);
        sourceIndex = exporter->ocrIndex();
        exporter->exportApplication("Shop", archive);
    }
    EXPECT_TRUE(source.exists("shop/checkout/pay/ocr.json"));

    Model importer(target);
    FlowLibrary::Inspection inspection = importer->inspectArchive(archive);
    EXPECT_EQ(inspection.conflicts, 0);
    // The manifest names only Shop's flows, by their folders, and no entry for the Maps flow.
    EXPECT_EQ(inspection.extracted.manifest,
              (AppArchive::Manifest{1, "Shop", {"shop/checkout/pay", "shop/onboarding/hello"}}));
    const FlowLibrary::ImportResult result = importer->importArchive(inspection.extracted, Resolution::replace);
    EXPECT_EQ(result.application, "Shop");
    EXPECT_EQ(result.imported, 2);
    EXPECT_EQ(result.failed, 0);
    EXPECT_TRUE(importFolders(tmp).isEmpty());

    EXPECT_EQ(folders(importer->summaries()), (std::vector<QString>{"shop/checkout/pay", "shop/onboarding/hello"}));
    for (const QString& folder : {QStringLiteral("shop/checkout/pay"), QStringLiteral("shop/onboarding/hello")}) {
        SCOPED_TRACE(folder.toStdString());
        // filesOf compares times to the nanosecond, so this holds only if the import restores each
        // file's time exactly.
        EXPECT_EQ(filesOf(target.path(folder)), filesOf(source.path(folder)));
        // As stored: a patch's id lives only in memory.
        EXPECT_EQ(FlowStore::encoder().encode(target.store().readMeta(folder)),
                  FlowStore::encoder().encode(source.store().readMeta(folder)));
    }
    ASSERT_TRUE(waitForIndexing(importer.library));
    EXPECT_EQ(importer.recognizer->calls, 0);
    EXPECT_EQ(importer->ocrIndex().at("shop/checkout/pay"), sourceIndex.at("shop/checkout/pay"));
    EXPECT_EQ(importer->mediaIndex().at("shop/checkout/pay"), (MediaCounts{2, 1}));
}

// A real export made to read two ways: the checks see it as exported, libzip the same entries
// with one still swapped for 32 MiB of zeros. The import refuses it and adds nothing.
TEST(ApplicationArchive, AnExportThatReadsTwoWaysImportsNothing)
{
    TempLibrary source;
    TempLibrary target;
    QTemporaryDir out;
    ScopedTempDirectory tmp;
    addLivedInFlow(source, "shop/checkout/pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 31);
    const QString archive = out.path() + "/Shop.zembra.zip";
    {
        Model exporter(source);
        exporter->exportApplication("Shop", archive);
    }
    // checked keeps the export as written; the archive is then rebuilt with the same entry names
    // but every 01.png replaced by 32 MiB of zeros, and unpacked keeps those bytes.
    const QByteArray checked = read(archive);
    const std::map<QString, ZipEntryInfo> entries = readZip(archive);
    std::vector<ZipEntrySpec> swapped;
    for (const QString& name : zipNames(archive)) {
        if (name.endsWith(QLatin1String("/01.png")))
            swapped.push_back({name, QByteArray(32 << 20, '\0'), std::nullopt, true});
        else
            swapped.push_back({name, entries.at(name).data});
    }
    writeZip(archive, swapped);
    const QByteArray unpacked = read(archive);

    // Each round writes a file that reads as checked one way and as unpacked the other, and opens
    // a fresh Model; the import must throw unzipFailed and leave no folder, summary or shop
    // directory behind.
    for (const TwoWay how : {TwoWay::twoEndRecords, TwoWay::zip64Locator}) {
        SCOPED_TRACE(how == TwoWay::twoEndRecords ? "two end records" : "zip64 locator");
        write(archive, readsTwoWays(checked, unpacked, how));
        Model importer(target);
        try {
            FlowLibrary::Inspection inspection = importer->inspectArchive(archive);
            const FlowLibrary::ImportResult result = importer->importArchive(inspection.extracted, Resolution::replace);
            ADD_FAILURE() << "imported " << result.imported;
        } catch (const AppArchive::ArchiveError& e) {
            EXPECT_EQ(e.kind(), Kind::unzipFailed);
        }
        EXPECT_TRUE(importFolders(tmp).isEmpty());
        EXPECT_TRUE(importer->summaries().empty());
        EXPECT_FALSE(target.exists("shop"));
    }
}

// A big file no record lists, in a flow folder or outside every flow, is neither unpacked,
// counted for space nor kept: the small rest of the archive is imported on a disk that
// couldn't hold the big one.
TEST(ApplicationArchive, AnImportTakesOnlyWhatTheRecordsList)
{
    // The stray goes once inside the flow's folder and once at the archive root, outside every
    // flow.
    for (const QString& stray : {QStringLiteral("shop/checkout/pay/big.bin"), QStringLiteral("big.bin")}) {
        SCOPED_TRACE(stray.toStdString());
        TempLibrary source;
        TempLibrary target;
        QTemporaryDir out;
        ScopedTempDirectory tmp;
        addLivedInFlow(source, "shop/checkout/pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 31);
        const QString archive = out.path() + "/Shop.zembra.zip";
        {
            Model exporter(source);
            exporter->exportApplication("Shop", archive);
        }
        std::vector<ZipEntrySpec> entries;
        for (const auto& [name, entry] : readZip(archive))
            entries.push_back({name, entry.data});
        // 96 MiB of the stray, more than the 64 MiB the space hook reports below, so an import
        // that counted or unpacked it would run out of room.
        entries.push_back({"TressenvaleExport/" + stray, QByteArray(96 << 20, 'z'), std::nullopt, true});
        writeZip(archive, entries);

        // 64 MiB free: the flow fits, the stray would not.
        FileSteps::setSpaceHook([](const QString&) { return qint64(64) << 20; });
        Model importer(target);
        FlowLibrary::Inspection inspection = importer->inspectArchive(archive);
        // Inspection already leaves the stray out of the temporary folder, not just the later copy
        // into the library.
        EXPECT_FALSE(treeListing(inspection.extracted.tempDir).join(' ').contains("big.bin"));
        FlowLibrary::ImportResult result;
        try {
            result = importer->importArchive(inspection.extracted, Resolution::replace);
        } catch (const AppError& e) {
            ADD_FAILURE() << e.text().toStdString();
        }
        // The space hook is reset before the checks, so the 64 MiB limit reaches no later code.
        FileSteps::setSpaceHook({});
        EXPECT_EQ(result.imported, 1);
        EXPECT_EQ(result.failed, 0);
        EXPECT_EQ(folders(importer->summaries()), std::vector<QString>{"shop/checkout/pay"});
        EXPECT_FALSE(treeListing(target.root()).join(' ').contains("big.bin"));
        // The listed files came (the archive was rebuilt here, so their times are not the same).
        for (const QString& file : QStringList{"01.png", "01.orig.png", "02.mov", "03.png", "patch-7F2E.png", ".thumbs/v1/01.jpg"})
            EXPECT_EQ(read(target.path("shop/checkout/pay/" + file)), read(source.path("shop/checkout/pay/" + file)))
                << file.toStdString();
        EXPECT_TRUE(importFolders(tmp).isEmpty());
    }
}

// A library that holds two of the archive's three flows (by id), one of them refiled since.
class ImportWithConflicts : public ::testing::Test {
protected:
    // Source holds three exportable flows plus one whose record is removed after it is added, so
    // the archive carries a folder without meta.json. Target holds First under another folder and
    // category with First's id, Second in the same folder with Second's id, a Third that shares
    // only name and folder, and a flow of another application.
    void SetUp() override
    {
        first = source.addFlow("shop/checkout/first", "First", QStringLiteral("Shop"), QStringLiteral("Checkout"), 2);
        second = source.addFlow("shop/checkout/second", "Second", QStringLiteral("Shop"), QStringLiteral("Checkout"), 3);
        third = source.addFlow("shop/checkout/third", "Third", QStringLiteral("Shop"), QStringLiteral("Checkout"), 1);
        // Exported with its folder but without a record: neither counted nor imported.
        source.addFlow("shop/checkout/broken", "Broken", QStringLiteral("Shop"), QStringLiteral("Checkout"));
        QFile::remove(source.path("shop/checkout/broken/meta.json"));
        {
            Model exporter(source);
            exporter->exportApplication("Shop", archive());
        }

        addFlowWithId(target, "shop/old/first", "First (mine)", "Old", first.id);
        addFlowWithId(target, "shop/checkout/second", "Second (mine)", "Checkout", second.id);
        target.addFlow("shop/checkout/third", "Third", QStringLiteral("Shop"), QStringLiteral("Checkout"));
        target.addFlow("maps/search/find", "Find", QStringLiteral("Maps"), QStringLiteral("Search"));
    }

    QString archive() const { return out.path() + "/Shop.zembra.zip"; }

    TempLibrary source;
    TempLibrary target;
    QTemporaryDir out;
    ScopedTempDirectory tmp;
    FlowMeta first, second, third;
};

// Two conflicts: First and Second match by id; Third matches only by name and the recordless
// folder isn't counted. The inspection leaves one import folder until cleanup removes it.
TEST_F(ImportWithConflicts, ConflictsAreCountedByFlowId)
{
    Model model(target);
    FlowLibrary::Inspection inspection = model->inspectArchive(archive());
    EXPECT_EQ(inspection.conflicts, 2) << "same name, other id: no conflict; no record: not counted";
    EXPECT_EQ(importFolders(tmp).size(), 1);
    inspection.extracted.cleanup();  // the user cancelled
    EXPECT_TRUE(importFolders(tmp).isEmpty());
    EXPECT_EQ(folders(model->summaries()).size(), 4u);
}

// Three of the four archived folders are imported; the one without a record is the single failure.
TEST_F(ImportWithConflicts, ReplaceAdoptsTheArchivesFlowsUnderTheirIdsAndRemovesTheOldFolders)
{
    Model model(target);
    const FlowLibrary::ImportResult result =
        model->importArchive(model->inspectArchive(archive()).extracted, Resolution::replace);
    EXPECT_EQ(result.application, "Shop");
    EXPECT_EQ(result.imported, 3);
    EXPECT_EQ(result.failed, 1);
    EXPECT_TRUE(importFolders(tmp).isEmpty());

    std::map<QString, QString> folderOfId;
    for (const FlowSummary& s : model->summaries())
        EXPECT_TRUE(folderOfId.emplace(s.id, s.folderName).second) << "one entry per id";
    // Five entries: the three adopted flows, the library's own Third, and the Maps flow; First and
    // Second replace their library versions instead of adding to them.
    EXPECT_EQ(model->summaries().size(), 5u);

    EXPECT_EQ(folderOfId.at(first.id), "shop/checkout/first");
    EXPECT_EQ(target.store().readMeta("shop/checkout/first"), first);
    EXPECT_FALSE(target.exists("shop/old")) << "the replaced flow's emptied category folder goes too";

    // Adopted beside the old folder first, which is removed afterwards.
    const QString adoptedSecond = folderOfId.at(second.id);
    // The old folder still holds the library's Second when the archive's copy arrives, so the copy
    // takes the next free name, -2, and the old folder is removed afterwards.
    EXPECT_EQ(adoptedSecond, "shop/checkout/second-2");
    EXPECT_EQ(target.store().readMeta(adoptedSecond), second);
    EXPECT_EQ(target.readFile(adoptedSecond + "/03.png"), "png:03.png");
    EXPECT_FALSE(target.exists("shop/checkout/second"));

    // No conflict: the archive's flow arrives beside the library's flow of the same name.
    EXPECT_EQ(folderOfId.at(third.id), "shop/checkout/third-2");
    EXPECT_TRUE(target.exists("shop/checkout/third/meta.json"));
    EXPECT_TRUE(target.exists("maps/search/find/meta.json"));
}

// With shop/checkout removed and its index entries erased, index and disk agree before the file is
// put in the folder's place.
TEST_F(ImportWithConflicts, AFailedAdoptionInReplaceModeKeepsTheLibrarysFlow)
{
    // A file where the archive's category folder goes: every adoption fails.
    QDir(target.path("shop/checkout")).removeRecursively();
    LibraryIndex index = target.store().loadIndexSnapshotForMutation().index;
    std::erase_if(index.flows, [](const FlowSummary& s) { return s.folderName.startsWith("shop/checkout/"); });
    target.writeFile("index.json", FlowStore::encoder().encode(index));
    target.writeFile("shop/checkout", "");

    Model model(target);
    const FlowLibrary::ImportResult result =
        model->importArchive(model->inspectArchive(archive()).extracted, Resolution::replace);
    EXPECT_EQ(result.imported, 0);
    // Four failures: the three flows that can't be placed and the folder without a record; the
    // library's First, under shop/old, stays as it was.
    EXPECT_EQ(result.failed, 4);
    EXPECT_EQ(target.store().readMeta("shop/old/first").name, "First (mine)");
    EXPECT_EQ(folders(model->summaries()), (std::vector<QString>{"shop/old/first", "maps/search/find"}));
    EXPECT_TRUE(importFolders(tmp).isEmpty());
}

// A library application named Shop copy already exists, so the duplicate takes the next free name,
// Shop copy 2, with its folders under shop-copy-2.
TEST_F(ImportWithConflicts, DuplicateImportsANewApplicationWithNewIds)
{
    target.addFlow("shop-copy/x/y", "Y", QStringLiteral("Shop copy"), QStringLiteral("X"));
    Model model(target);
    const std::vector<FlowSummary> before = model->summaries();

    const FlowLibrary::ImportResult result =
        model->importArchive(model->inspectArchive(archive()).extracted, Resolution::duplicate);
    EXPECT_EQ(result.application, "Shop copy 2");
    EXPECT_EQ(result.imported, 3);
    EXPECT_EQ(result.failed, 1);

    const auto imported = model->categories("Shop copy 2");
    ASSERT_EQ(imported.size(), 1u);
    ASSERT_EQ(imported[0].flows.size(), 3u);
    for (const FlowSummary& s : imported[0].flows) {
        EXPECT_NE(s.id, first.id);
        EXPECT_NE(s.id, second.id);
        EXPECT_NE(s.id, third.id);
        EXPECT_TRUE(s.folderName.startsWith("shop-copy-2/checkout/")) << s.folderName.toStdString();
        EXPECT_EQ(target.store().readMeta(s.folderName).application, "Shop copy 2");
    }
    // Every flow listed before the import keeps its record and id.
    for (const FlowSummary& s : before)
        EXPECT_EQ(target.store().readMeta(s.folderName).id, s.id) << "the library's flows are untouched";
}

// Names are compared as they stand: "shop" and "Shop " don't clash with "Shop". The first free
// suffix is taken, so with "Shop" and "Shop copy 2" taken the result is "Shop copy", and with
// "Shop" and "Shop copy" taken it is "Shop copy 2".
TEST(ApplicationArchive, UniqueApplicationNames)
{
    const struct {
        QStringList existing;
        QString expected;
    } cases[] = {
        {{}, "Shop"},
        {{"shop"}, "Shop"},
        {{"Shop "}, "Shop"},
        {{"Shop"}, "Shop copy"},
        {{"Shop", "Shop copy"}, "Shop copy 2"},
        {{"Shop", "Shop copy", "Shop copy 2", "Shop copy 3"}, "Shop copy 4"},
        {{"Shop", "Shop copy 2"}, "Shop copy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FlowLibrary::uniqueApplicationName("Shop", c.existing), c.expected) << c.existing.join('|').toStdString();
}

TEST(ApplicationArchive, HostileArchivesAreRefusedAndNothingLandsOutsideTheTemporaryFolder)
{
    TempLibrary lib;
    const FlowMeta mine = lib.addFlow("shop/checkout/pay", "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 1);
    QTemporaryDir work;
    Model model(lib);
    // Created after the other fixtures so they stay in the real temporary directory while the
    // import folders go into the sandbox checked below.
    ScopedTempDirectory tmp;  // last: the fixtures above live in the real temporary directory
    const QStringList libraryBefore = treeListing(lib.root());
    const QString archive = work.path() + "/hostile.zip";
    const QByteArray manifest = R"({"application": "Shop", "flows": ["shop/a/f"], "version": 1})";
    QDir().mkpath(work.path() + "/outside");
    // A file outside the archive for the linked manifest to point at; it must stay empty and alone
    // in its folder after every refusal.
    QFile(work.path() + "/outside/tressenvale-export.json").open(QIODevice::WriteOnly);

    const struct {
        const char* what;
        std::vector<ZipEntrySpec> entries;
        Kind kind;
    } refused[] = {
        {"an entry ../evil", {{"TressenvaleExport/tressenvale-export.json", manifest}, {"../evil", "x"}}, Kind::unzipFailed},
        {"an absolute entry", {{"TressenvaleExport/tressenvale-export.json", manifest}, {tmp.sandbox() + "/evil", "x"}},
         Kind::unzipFailed},
        {"the manifest as a link",
         {{"TressenvaleExport/tressenvale-export.json", (work.path() + "/outside/tressenvale-export.json").toUtf8(),
           S_IFLNK | 0777}},
         Kind::notAnExport},
    };
    // After each refused archive, the sandbox holds only its tmp folder, so no entry was written
    // outside it, even for a moment.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        writeZip(archive, c.entries);
        try {
            model->inspectArchive(archive);
            ADD_FAILURE() << "accepted";
        } catch (const AppArchive::ArchiveError& e) {
            EXPECT_EQ(e.kind(), c.kind);
        }
        EXPECT_EQ(treeListing(tmp.sandbox()), QStringList({"tmp/"}));
        EXPECT_EQ(treeListing(work.path() + "/outside"), QStringList({"tressenvale-export.json"}));
    }

    // Manifest names that leave the payload are refused even where a record with a known id
    // waits; a link inside a flow is left out, never copied into the library.
    QDir().mkpath(tmp.sandbox() + "/x");
    QFile::copy(lib.path("shop/checkout/pay/meta.json"), tmp.sandbox() + "/x/meta.json");
    FlowMeta linked = test::sampleMeta("Linked", 1);
    writeZip(archive, {{"TressenvaleExport/tressenvale-export.json",
                        R"({"application": "Shop", "flows": ["../../../x", "/etc", "shop/a/../../../x", "shop/a/f"],)"
                        R"( "version": 1})"},
                       {"TressenvaleExport/shop/a/f/meta.json", FlowStore::encoder().encode(linked)},
                       {"TressenvaleExport/shop/a/f/02.png", "/etc/passwd", S_IFLNK | 0777},
                       {"TressenvaleExport/shop/a/f/01.png", "png"}});
    FlowLibrary::Inspection inspection = model->inspectArchive(archive);
    EXPECT_EQ(inspection.conflicts, 0);
    const FlowLibrary::ImportResult result = model->importArchive(inspection.extracted, Resolution::replace);
    // One flow imported, shop/a/f; the three manifest names that leave the payload are counted as
    // failed.
    EXPECT_EQ(result.imported, 1);
    EXPECT_EQ(result.failed, 3);
    EXPECT_EQ(treeListing(tmp.sandbox()), QStringList({"tmp/", "x/", "x/meta.json"}));

    // The library gains exactly the one imported flow's folders with 01.png and meta.json; the
    // linked 02.png is absent and the library's own Pay record is unchanged.
    QStringList expected = libraryBefore;
    expected << "photo-editor/" << "photo-editor/sign-up/" << "photo-editor/sign-up/f/"
             << "photo-editor/sign-up/f/01.png" << "photo-editor/sign-up/f/meta.json";
    expected.sort();
    EXPECT_EQ(treeListing(lib.root()), expected);
    EXPECT_EQ(lib.store().readMeta("shop/checkout/pay"), mine);
}
