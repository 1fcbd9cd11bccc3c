/*
 * Drives FlowStore::renumberScreens on a temporary library and checks that every screen's file,
 * saved original, patch images and text-index entry follow the screen to its number-based name.
 * The record, the index and the flow folder must all agree once a run ends. Helpers build a flow
 * whose files hold their own names, so a file's bytes show where it came from after any rename.
 * Injected fileMover, folderMover, recordWriter and indexWriter hooks fail chosen steps. Each
 * failing case then checks that files go back, or stay where a pending journal says until
 * JournalRun::open finishes the work.
 */
#include "storage/change_will_finish_error.h"
#include "ocr/ocr_sidecar.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "storage/flow_store.h"
#include "storage/store_journal.h"
#include "platform/unsafe_name_error.h"
#include "support/temp_library.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::TempLibrary;

namespace {

// Flow folder relative to the library root; every helper below builds paths under it.
const QString kFolder = QStringLiteral("app/cat/flow");

// Content that names the file it was made as, e.g. body("03.png") is "file:03.png", so a renamed
// file can be traced to its old name.
QByteArray body(const QString& name) { return "file:" + name.toUtf8(); }

// A flow whose screens have the given names, each file holding its own name.
FlowMeta addFlow(const TempLibrary& lib, const QStringList& names)
{
    // Screens are appended in the order given, so the list order is the record order that
    // renumbering follows.
    FlowMeta meta = test::sampleMeta();
    for (const QString& name : names) {
        ScreenRef s;
        s.filename = name;
        meta.screens.push_back(s);
        lib.writeFile(kFolder + "/" + name, body(name));
    }
    // The record is written before the summary is appended, so the index entry (and its screen
    // count) matches the record.
    const FlowStore store = lib.store();
    store.writeMeta(meta, kFolder);
    store.appendToIndex(FlowStore::summary(meta, kFolder));
    return meta;
}

QString inFlow(const QString& name) { return kFolder + "/" + name; }

QStringList filenames(const FlowMeta& meta)
{
    QStringList out;
    for (const auto& s : meta.screens)
        out << s.filename;
    return out;
}

// Entries of the flow folder, as the user would see them in a file manager.
QStringList visibleEntries(const TempLibrary& lib)
{
    // Without QDir::Hidden, dot-named entries such as the staging folder are left out. QDir::Name
    // sorts the list, so callers compare against a sorted expectation.
    return QDir(lib.path(kFolder)).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList setAsideFolders(const TempLibrary& lib)
{
    // Set-aside folders are dot-named, so QDir::Hidden is needed for the pattern to find them at
    // all.
    return QDir(lib.path(kFolder)).entryList({".renumber-set-aside*"}, QDir::Dirs | QDir::Hidden, QDir::Name);
}

// Turns the absolute paths in edits.renames into names inside the flow, e.g.
// "<root>/app/cat/flow/03.png" becomes "03.png". It also flags any rename that leaves the flow
// folder.
std::vector<std::pair<QString, QString>> renamePairs(const ThumbEdits& edits, const TempLibrary& lib)
{
    std::vector<std::pair<QString, QString>> out;
    const QString prefix = lib.store().folderPath(kFolder) + "/";
    for (const auto& r : edits.renames) {
        EXPECT_TRUE(r.from.startsWith(prefix) && r.to.startsWith(prefix)) << r.from.toStdString();
        out.emplace_back(r.from.mid(prefix.size()), r.to.mid(prefix.size()));
    }
    return out;
}

// A mover that fails its `failAt`-th move (1-based) out of the staging folder.
FlowStore::FileMover failingStagedMove(int failAt, bool* failed)
{
    // Only moves out of ".renumber/" into the flow are counted, so moves into staging always go
    // through. The counter is captured by value in a mutable lambda, so each mover counts from
    // zero. failed lets the test confirm that the injected throw was actually reached.
    return [failAt, failed, calls = 0](const QString& from, const QString& to) mutable {
        if (from.contains("/.renumber/") && !to.contains("/.renumber/") && ++calls == failAt) {
            *failed = true;
            throw FileError(FileError::Kind::moveFailed, from, "injected");
        }
        FileSystem::replaceItem(from, to);
    };
}

}  // namespace

// before is the record order, after the expected names at the same positions, and renames the
// expected (from, to) pairs, in order, as names inside the flow.
struct RenumberCase {
    const char* label;
    QStringList before;
    QStringList after;
    std::vector<std::pair<QString, QString>> renames;
};

// Lets gtest print the case by its label instead of dumping the struct's bytes.
void PrintTo(const RenumberCase& c, std::ostream* os) { *os << c.label; }

class RenumberOrder : public ::testing::TestWithParam<RenumberCase> {};

TEST_P(RenumberOrder, FilesFollowTheirPositions)
{
    const RenumberCase& c = GetParam();
    TempLibrary lib;
    addFlow(lib, c.before);
    // Taken before the call, so screensRenumberedAt is checked to be no earlier than the run.
    const Date started = Date::now();

    const ThumbEdits edits = lib.store().renumberScreens(kFolder);

    EXPECT_EQ(renamePairs(edits, lib), c.renames);
    EXPECT_TRUE(edits.removals.empty());
    const FlowMeta meta = lib.store().readMeta(kFolder);
    EXPECT_EQ(filenames(meta), c.after);
    ASSERT_TRUE(meta.screensRenumberedAt);
    EXPECT_GE(*meta.screensRenumberedAt, started);
    // Position i must now hold what was at position i before: content follows position, not name.
    for (int i = 0; i < c.after.size(); ++i)
        EXPECT_EQ(lib.readFile(inFlow(c.after[i])), body(c.before[i])) << c.after[i].toStdString();
    // Only the renamed screens and meta.json may be visible; the list is sorted to match the
    // QDir::Name order of visibleEntries.
    QStringList expectedEntries = c.after;
    expectedEntries << "meta.json";
    expectedEntries.sort();
    EXPECT_EQ(visibleEntries(lib), expectedEntries);
    // A clean run leaves neither a staging folder nor a set-aside folder behind.
    EXPECT_FALSE(lib.exists(inFlow(".renumber")));
    EXPECT_TRUE(setAsideFolders(lib).isEmpty());
}

// gaps: 01.png keeps its name and is absent from renames, and the clip keeps ".mov". swap and
// threeCycle need names that are still in use, so direct renames would overwrite. threeCycle also
// shows "01.MOV" keeping its upper-case extension as "02.MOV". namesThatAreNotNumbers: "notes" has
// no extension and becomes "02".
INSTANTIATE_TEST_SUITE_P(
    Mappings, RenumberOrder,
    ::testing::Values(
        RenumberCase{"gapsClosedAndClipKeepsExtension",
                     {"01.png", "03.png", "04.mov"},
                     {"01.png", "02.png", "03.mov"},
                     {{"03.png", "02.png"}, {"04.mov", "03.mov"}}},
        RenumberCase{"swap", {"02.png", "01.png"}, {"01.png", "02.png"}, {{"02.png", "01.png"}, {"01.png", "02.png"}}},
        RenumberCase{"chain",
                     {"02.png", "03.png", "04.png"},
                     {"01.png", "02.png", "03.png"},
                     {{"02.png", "01.png"}, {"03.png", "02.png"}, {"04.png", "03.png"}}},
        RenumberCase{"threeCycle",
                     {"03.png", "01.MOV", "02.png"},
                     {"01.png", "02.MOV", "03.png"},
                     {{"03.png", "01.png"}, {"01.MOV", "02.MOV"}, {"02.png", "03.png"}}},
        RenumberCase{"namesThatAreNotNumbers", {"shot.png", "notes"}, {"01.png", "02"},
                     {{"shot.png", "01.png"}, {"notes", "02"}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RenumberScreens, WidthGrowsAtTheHundredthScreenAndShrinksBack)
{
    TempLibrary lib;
    QStringList names;
    for (int i = 1; i <= 99; ++i)
        names << QStringLiteral("%1.png").arg(i, 2, 10, QLatin1Char('0'));
    names << "100.png";
    addFlow(lib, names);
    const FlowStore store = lib.store();

    const ThumbEdits grown = store.renumberScreens(kFolder);
    EXPECT_EQ(grown.renames.size(), 99u);  // 100.png already has its name
    FlowMeta meta = store.readMeta(kFolder);
    EXPECT_EQ(meta.screens.front().filename, "001.png");
    EXPECT_EQ(meta.screens[98].filename, "099.png");
    EXPECT_EQ(meta.screens.back().filename, "100.png");
    EXPECT_EQ(lib.readFile(inFlow("042.png")), body("42.png"));
    EXPECT_FALSE(lib.exists(inFlow("42.png")));

    // Dropping the last entry from the record leaves 99 screens, so the width goes back to two
    // digits: 001.png..099.png become 01.png..99.png, again 99 renames.
    meta.screens.pop_back();
    store.writeMeta(meta, kFolder);
    const ThumbEdits shrunk = store.renumberScreens(kFolder);
    EXPECT_EQ(shrunk.renames.size(), 99u);
    meta = store.readMeta(kFolder);
    EXPECT_EQ(meta.screens.front().filename, "01.png");
    EXPECT_EQ(meta.screens.back().filename, "99.png");
    // 07.png holds body("07.png") because it went 07.png, then 007.png, then back.
    EXPECT_EQ(lib.readFile(inFlow("07.png")), body("07.png"));
    // The index entry's screen count follows the record.
    EXPECT_EQ(store.loadIndexSnapshotForMutation().index.flows.front().screenCount, 99);
}

TEST(RenumberScreens, OriginalsAndPatchesTravelWithTheirScreen)
{
    TempLibrary lib;
    FlowMeta meta = addFlow(lib, {"02.png", "05.png"});
    lib.writeFile(inFlow("05.orig.png"), "original of 05");
    lib.writeFile(inFlow("05.patch-A.png"), "patch A");
    lib.writeFile(inFlow("05.patch-B.png"), "patch B");
    // The second patch names an image that doesn't exist on disk.
    meta.screens[1].patches = std::vector<RedactPatch>{
        {QUuid::createUuid(), "05.patch-A.png", NormRect{0.1, 0.2, 0.3, 0.4}},
        {QUuid::createUuid(), "05.patch-GONE.png", NormRect{0.5, 0.5, 0.1, 0.1}},  // its image is missing
        {QUuid::createUuid(), "05.patch-B.png", NormRect{0.6, 0.7, 0.2, 0.1}},
    };
    lib.store().writeMeta(meta, kFolder);

    lib.store().renumberScreens(kFolder);

    const FlowMeta after = lib.store().readMeta(kFolder);
    EXPECT_EQ(filenames(after), (QStringList{"01.png", "02.png"}));
    // 05.png became 02.png, so its original moves from 05.orig.png to 02.orig.png.
    EXPECT_EQ(lib.readFile(inFlow("02.orig.png")), "original of 05");
    EXPECT_FALSE(lib.exists(inFlow("05.orig.png")));
    EXPECT_FALSE(lib.exists(inFlow("01.orig.png")));  // 02.png had none

    ASSERT_TRUE(after.screens[1].patches);
    const auto& patches = *after.screens[1].patches;
    ASSERT_EQ(patches.size(), 3u);
    // Patches whose image exists get a new name under the new stem, with upper-case hex groups in
    // UUID layout, e.g. "02.patch-<groups>.png".
    const QRegularExpression fresh("^02\\.patch-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$");
    EXPECT_TRUE(fresh.match(patches[0].file).hasMatch()) << patches[0].file.toStdString();
    EXPECT_TRUE(fresh.match(patches[2].file).hasMatch()) << patches[2].file.toStdString();
    EXPECT_NE(patches[0].file, patches[2].file);
    // The patch without an image keeps its old name, and its place in the list is kept.
    EXPECT_EQ(patches[1].file, "05.patch-GONE.png");
    // Only the file name changes; the patch's rectangle is carried over unchanged.
    EXPECT_EQ(patches[0].rect, (NormRect{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(lib.readFile(inFlow(patches[0].file)), "patch A");
    EXPECT_EQ(lib.readFile(inFlow(patches[2].file)), "patch B");
    EXPECT_FALSE(lib.exists(inFlow("05.patch-A.png")));
    EXPECT_FALSE(lib.exists(inFlow("05.patch-B.png")));
}

TEST(RenumberScreens, TextIndexEntriesFollowTheirScreens)
{
    TempLibrary lib;
    addFlow(lib, {"02.png", "05.png", "06.png"});
    OCRSidecar sidecar;
    sidecar.version = 2;
    // 06.png gets no entry, and gone.png matches no screen in the record.
    sidecar.screens["02.png"] = {"two", 11.5, std::nullopt};
    sidecar.screens["05.png"] = {"five", 12.25, std::vector<TextLine>{{"Five", NormRect{0, 0, 1, 1}, std::nullopt}}};
    sidecar.screens["gone.png"] = {"gone", 13, std::nullopt};
    lib.writeFile(inFlow("ocr.json"), FlowStore::encoder().encode(sidecar));

    lib.store().renumberScreens(kFolder);

    const auto rekeyed = decodeJson<OCRSidecar>(lib.readFile(inFlow("ocr.json")));
    OCRSidecar expected;
    expected.version = 2;
    // Keys follow their screens (02.png to 01.png, 05.png to 02.png) and the version is kept; the
    // entry for gone.png is dropped.
    expected.screens["01.png"] = sidecar.screens["02.png"];
    expected.screens["02.png"] = sidecar.screens["05.png"];
    EXPECT_EQ(rekeyed, expected);
}

TEST(RenumberScreens, EmptyTextIndexIsNotRewritten)
{
    TempLibrary lib;
    addFlow(lib, {"02.png"});
    // The file's exact bytes are compared afterwards, so any rewrite, even to equal JSON, would be
    // seen.
    lib.writeFile(inFlow("ocr.json"), R"({"screens": {}})");
    lib.store().renumberScreens(kFolder);
    EXPECT_EQ(lib.readFile(inFlow("ocr.json")), R"({"screens": {}})");
}

TEST(RenumberScreens, NamesAlreadyRightTouchNothingEvenWithLeftovers)
{
    TempLibrary lib;
    addFlow(lib, {"01.png", "02.mov"});
    // A leftover in the staging folder with no journal behind it.
    lib.writeFile(inFlow(".renumber/07.png"), "leftover");
    const QByteArray metaBefore = lib.readFile(inFlow("meta.json"));
    const QByteArray indexBefore = lib.readFile("index.json");

    // When every name is already right the call returns empty edits. meta.json and index.json keep
    // their exact bytes, and the leftover stays where it is.
    EXPECT_TRUE(lib.store().renumberScreens(kFolder).isEmpty());

    EXPECT_EQ(lib.readFile(inFlow("meta.json")), metaBefore);
    EXPECT_EQ(lib.readFile("index.json"), indexBefore);
    EXPECT_EQ(lib.readFile(inFlow(".renumber/07.png")), "leftover");
}

TEST(RenumberScreens, UnreadableRecordDoesNothing)
{
    TempLibrary lib;
    // A record that doesn't parse, and a folder with no record at all, both yield empty edits with
    // no exception and no file touched.
    lib.writeFile(inFlow("meta.json"), "{ not json");
    lib.writeFile(inFlow("05.png"), "x");
    EXPECT_TRUE(lib.store().renumberScreens(kFolder).isEmpty());
    EXPECT_TRUE(lib.store().renumberScreens("app/cat/missing").isEmpty());
    EXPECT_TRUE(lib.exists(inFlow("05.png")));
}

// Files in the staging folder that no journal accounts for are never put in the flow by
// their names (they may sit under another screen's name): all are set aside, none is lost.
TEST(RenumberScreens, LeftoversNoJournalAccountsForAreSetAsideNotPlaced)
{
    TempLibrary lib;
    addFlow(lib, {"01.png", "04.png"});
    // 01.png and 02.png in staging share names with screens the flow will have after the run.
    lib.writeFile(inFlow(".renumber/09.png"), "leftover 09");
    lib.writeFile(inFlow(".renumber/01.png"), "leftover 01");
    lib.writeFile(inFlow(".renumber/02.png"), "leftover 02");

    const ThumbEdits edits = lib.store().renumberScreens(kFolder);

    // Only 04.png moves. 01.png keeps its own content, and no leftover is put in the flow.
    EXPECT_EQ(renamePairs(edits, lib), (std::vector<std::pair<QString, QString>>{{"04.png", "02.png"}}));
    EXPECT_EQ(lib.readFile(inFlow("01.png")), body("01.png"));
    EXPECT_EQ(lib.readFile(inFlow("02.png")), body("04.png"));
    EXPECT_FALSE(lib.exists(inFlow("09.png")));
    EXPECT_FALSE(lib.exists(inFlow(".renumber")));
    // Exactly one set-aside folder holds all three leftovers; they are matched by content, as
    // their names inside it aren't checked.
    const QStringList aside = setAsideFolders(lib);
    ASSERT_EQ(aside.size(), 1);
    QStringList kept;
    for (const QString& name : QDir(lib.path(inFlow(aside[0]))).entryList(QDir::Files))
        kept << QString::fromUtf8(lib.readFile(inFlow(aside[0] + "/" + name)));
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"leftover 01", "leftover 02", "leftover 09"}));
}

TEST(RenumberScreens, LeftoversThatCannotBeSetAsideStopTheRunBeforeAnythingMoves)
{
    TempLibrary lib;
    addFlow(lib, {"01.png", "04.png"});
    lib.writeFile(inFlow(".renumber/01.png"), "leftover 01");
    FlowStore store = lib.store();
    // Every folder move fails, so setting the leftovers aside fails.
    store.folderMover = [](const QString& from, const QString&) {
        throw FileError(FileError::Kind::moveFailed, from, "injected");
    };

    // The run throws before any screen moves: the leftover is still staged, and 01.png and 04.png
    // keep their contents.
    EXPECT_THROW(store.renumberScreens(kFolder), FileError);

    EXPECT_EQ(lib.readFile(inFlow(".renumber/01.png")), "leftover 01");
    EXPECT_EQ(lib.readFile(inFlow("04.png")), body("04.png"));
    EXPECT_EQ(lib.readFile(inFlow("01.png")), body("01.png"));
}

TEST(RenumberScreens, MissingScreenFileRollsPhaseOneBack)
{
    TempLibrary lib;
    addFlow(lib, {"02.png", "03.png", "04.png"});
    lib.writeFile(inFlow("02.orig.png"), "original");
    // 03.png is listed in the record but missing on disk, so the run fails while staging files.
    QFile::remove(lib.path(inFlow("03.png")));
    const QByteArray metaBefore = lib.readFile(inFlow("meta.json"));

    EXPECT_THROW(lib.store().renumberScreens(kFolder), FileError);

    // 02.png and its original went into staging before the failure and are back under their old
    // names. No 01.png was created, staging is removed, and the record is unchanged.
    EXPECT_EQ(lib.readFile(inFlow("02.png")), body("02.png"));
    EXPECT_EQ(lib.readFile(inFlow("02.orig.png")), "original");
    EXPECT_EQ(lib.readFile(inFlow("04.png")), body("04.png"));
    EXPECT_FALSE(lib.exists(inFlow("01.png")));
    EXPECT_FALSE(lib.exists(inFlow(".renumber")));
    EXPECT_EQ(lib.readFile(inFlow("meta.json")), metaBefore);
}

TEST(RenumberScreens, FailureInPhaseTwoRollsEverythingBack)
{
    TempLibrary lib;
    // Renumbering gives 03.png to 01.png, keeps 02.png, and turns 05.mov into 03.mov. 03.png's
    // original and patch go with it.
    FlowMeta meta = addFlow(lib, {"03.png", "02.png", "05.mov"});
    lib.writeFile(inFlow("03.orig.png"), "original");
    lib.writeFile(inFlow("03.patch-X.png"), "patch");
    meta.screens[0].patches = std::vector<RedactPatch>{{QUuid::createUuid(), "03.patch-X.png", NormRect{}}};
    lib.store().writeMeta(meta, kFolder);
    lib.writeFile(inFlow("ocr.json"), R"({"screens": {"03.png": {"mtime": 1, "text": "a"}}, "version": 2})");
    const QByteArray metaBefore = lib.readFile(inFlow("meta.json"));
    const QByteArray ocrBefore = lib.readFile(inFlow("ocr.json"));
    const QByteArray indexBefore = lib.readFile("index.json");

    // Phase two has four moves: the screen, its original, its patch and the clip.
    for (int failAt = 1; failAt <= 4; ++failAt) {
        SCOPED_TRACE(failAt);
        bool failed = false;
        FlowStore store = lib.store();
        store.fileMover = failingStagedMove(failAt, &failed);
        EXPECT_THROW(store.renumberScreens(kFolder), FileError);
        EXPECT_TRUE(failed);

        EXPECT_EQ(visibleEntries(lib), (QStringList{"02.png", "03.orig.png", "03.patch-X.png", "03.png", "05.mov",
                                                    "meta.json", "ocr.json"}));
        EXPECT_EQ(lib.readFile(inFlow("03.png")), body("03.png"));
        EXPECT_EQ(lib.readFile(inFlow("02.png")), body("02.png"));
        EXPECT_EQ(lib.readFile(inFlow("meta.json")), metaBefore);
        EXPECT_EQ(lib.readFile(inFlow("ocr.json")), ocrBefore);
        EXPECT_EQ(lib.readFile("index.json"), indexBefore);
        EXPECT_FALSE(lib.exists(inFlow(".renumber")));
        EXPECT_TRUE(setAsideFolders(lib).isEmpty());
    }
}

// The journal still names the staged file: it stays where the journal says, never set aside,
// and opening the library puts it back.
TEST(RenumberScreens, FileThatCannotBeMovedBackStaysWhereTheJournalSaysUntilTheNextOpen)
{
    TempLibrary lib;
    addFlow(lib, {"02.png", "03.png"});
    FlowStore store = lib.store();
    // Staged files carry their new names, so .renumber/02.png holds 03.png's content on its way to
    // 02.png.
    store.fileMover = [](const QString& from, const QString& to) {
        // Phase two fails on its second move; moving 03.png's file back out of staging fails too.
        if (from.endsWith("/.renumber/02.png") || (to.endsWith("/03.png") && from.contains("/.renumber/")))
            throw FileError(FileError::Kind::moveFailed, from, "injected");
        FileSystem::replaceItem(from, to);
    };

    const QByteArray metaBefore = lib.readFile(inFlow("meta.json"));
    EXPECT_THROW(store.renumberScreens(kFolder), FileError);

    // 02.png is back, but 03.png's file could not leave staging and stays there under its staged
    // name.
    EXPECT_EQ(lib.readFile(inFlow("02.png")), body("02.png"));
    EXPECT_FALSE(lib.exists(inFlow("03.png")));
    EXPECT_EQ(lib.readFile(inFlow(".renumber/02.png")), body("03.png"));
    EXPECT_TRUE(setAsideFolders(lib).isEmpty());
    EXPECT_EQ(lib.readFile(inFlow("meta.json")), metaBefore);
    // One journal is left pending for the unfinished run.
    EXPECT_EQ(JournalRun::pending(store).size(), 1);

    // Opening the library runs the pending journal: 03.png returns, staging is removed, and no
    // journal remains.
    JournalRun::open(lib.store());
    EXPECT_EQ(lib.readFile(inFlow("02.png")), body("02.png"));
    EXPECT_EQ(lib.readFile(inFlow("03.png")), body("03.png"));
    EXPECT_FALSE(lib.exists(inFlow(".renumber")));
    EXPECT_TRUE(setAsideFolders(lib).isEmpty());
    EXPECT_TRUE(JournalRun::pending(store).isEmpty());
}

TEST(RenumberScreens, UnwritableRecordPutsTheFilesBack)
{
    TempLibrary lib;
    FlowMeta meta = addFlow(lib, {"02.png", "01.png"});
    lib.writeFile(inFlow("02.orig.png"), "original");
    lib.writeFile(inFlow("ocr.json"), R"({"screens": {"02.png": {"mtime": 1, "text": "a"}}, "version": 2})");
    const QByteArray metaBefore = lib.readFile(inFlow("meta.json"));
    const QByteArray ocrBefore = lib.readFile(inFlow("ocr.json"));
    FlowStore store = lib.store();
    // Every record write fails, so the renamed files must be moved back after the failure.
    store.recordWriter = [](const QByteArray&, const QString& path) {
        throw FileError(FileError::Kind::writeFailed, path, "injected");
    };

    EXPECT_THROW(store.renumberScreens(kFolder), FileError);

    EXPECT_EQ(lib.readFile(inFlow("02.png")), body("02.png"));
    EXPECT_EQ(lib.readFile(inFlow("01.png")), body("01.png"));
    EXPECT_EQ(lib.readFile(inFlow("02.orig.png")), "original");
    // No original is left under the new name 01.orig.png.
    EXPECT_FALSE(lib.exists(inFlow("01.orig.png")));
    EXPECT_EQ(lib.readFile(inFlow("meta.json")), metaBefore);
    EXPECT_EQ(lib.readFile(inFlow("ocr.json")), ocrBefore);
    EXPECT_FALSE(lib.exists(inFlow(".renumber")));
    EXPECT_TRUE(setAsideFolders(lib).isEmpty());
}

TEST(RenumberScreens, IndexFailureIsReportedAfterTheRecordIsWritten)
{
    TempLibrary lib;
    addFlow(lib, {"02.png"});
    FlowStore store = lib.store();
    // Only the index write fails; the record write goes through.
    store.indexWriter = [](const QByteArray&, const QString& path) {
        throw FileError(FileError::Kind::writeFailed, path, "injected");
    };
    // The record is written: the renumbering stands, and is told so.
    EXPECT_THROW(store.renumberScreens(kFolder), ChangeWillFinishError);
    // The record and the file both show the renumbering in place despite the exception.
    EXPECT_EQ(filenames(lib.store().readMeta(kFolder)), QStringList{"01.png"});
    EXPECT_EQ(lib.readFile(inFlow("01.png")), body("02.png"));
}

TEST(RenumberScreens, UnsafePatchNameIsRefusedBeforeAnythingMoves)
{
    TempLibrary lib;
    FlowMeta meta = addFlow(lib, {"02.png"});
    lib.writeFile("outside.png", "not the flow's");
    // The patch name climbs out of the flow folder to a file the flow doesn't own.
    meta.screens[0].patches = std::vector<RedactPatch>{{QUuid::createUuid(), "../../../outside.png", NormRect{}}};
    lib.store().writeMeta(meta, kFolder);

    // The name is refused with UnsafeNameError before staging: the screen stays, the outside file
    // is untouched, and no staging folder is made.
    EXPECT_THROW(lib.store().renumberScreens(kFolder), UnsafeNameError);
    EXPECT_TRUE(lib.exists(inFlow("02.png")));
    EXPECT_EQ(lib.readFile("outside.png"), "not the flow's");
    EXPECT_FALSE(lib.exists(inFlow(".renumber")));
}

TEST(RenumberScreens, NamingRules)
{
    const auto screens = [](const QStringList& names) {
        std::vector<ScreenRef> out;
        for (const auto& n : names)
            out.push_back(ScreenRef{n, {}, CaptureSource::manual, {}, {}, {}, {}, {}, {}});
        return out;
    };
    // Only the last extension is kept, with its case: "y.tar.gz" becomes "02.gz". "z" has none and
    // becomes "03". A leading dot (".hidden") or a trailing dot ("w.") gives a bare number.
    EXPECT_EQ(FlowStore::renumberedNames(screens({"x.PNG", "y.tar.gz", "z", ".hidden", "w."})),
              (std::vector<QString>{"01.PNG", "02.gz", "03", "04", "05"}));
    EXPECT_TRUE(FlowStore::renumberedNames({}).empty());

    // ".orig" goes before the last extension, or at the end when there is none, e.g. "a.b.png"
    // becomes "a.b.orig.png" and "notes" becomes "notes.orig".
    const std::pair<const char*, const char*> originals[] = {
        {"03.png", "03.orig.png"}, {"02.mov", "02.orig.mov"}, {"notes", "notes.orig"}, {"a.b.png", "a.b.orig.png"}};
    for (const auto& [name, original] : originals)
        EXPECT_EQ(FlowStore::originalFilename(name), original) << name;
}
