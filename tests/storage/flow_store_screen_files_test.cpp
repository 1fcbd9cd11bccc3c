/*
 * Checks how FlowStore deletes, reorders, moves and duplicates screens, always renumbering what
 * remains. Saved originals, patch images, pins and recognised text must go with their screen.
 * Every screen file holds a label naming its flow and screen. contents() reads a flow back in
 * record order and also asserts that the folder holds exactly the files the record names, hidden
 * ones included. snapshot() captures the whole library tree with every file's bytes. Each failure
 * case injects a throwing fileMover, fileCopier, recordWriter, indexWriter or folderLister at a
 * counted step and requires the snapshot to be unchanged afterwards.
 */
#include "storage/change_will_finish_error.h"
#include "storage/stale_target_error.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "json/json_coding.h"
#include "ocr/ocr_sidecar.h"
#include "storage/flow_store.h"
#include "storage/screen_order_error.h"
#include "platform/unsafe_name_error.h"
#include "support/temp_library.h"
#include "store_faults.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <limits>

using namespace zembra;
using zembra::test::TempLibrary;

namespace {

// Two flows in one category, so screens can be moved between them.
const QString kA = QStringLiteral("app/cat/a");
const QString kB = QStringLiteral("app/cat/b");

using Pairs = std::vector<std::pair<QString, QString>>;

QString in(const QString& folder, const QString& name) { return folder + "/" + name; }

// Zero-padded to the width, e.g. numbered(3, 2) is "03.png" and numbered(3, 3) is "003.png".
QString numbered(int i, int width) { return QStringLiteral("%1.png").arg(i, width, 10, QLatin1Char('0')); }

QStringList numberedNames(int count)
{
    QStringList names;
    // Three digits from 100 screens up, matching the width the store gives flows of that size.
    const int width = count >= 100 ? 3 : 2;
    for (int i = 1; i <= count; ++i)
        names << numbered(i, width);
    return names;
}

// Every file of a screen holds a label naming the flow and the screen it was made for, so
// that tests can follow it through renames and moves: "a:02.png", "a:02.png/orig", "a:02.png/patch1".
QByteArray label(const QString& folder, const QString& name, const QString& part = QString())
{
    // Uses the last path part, e.g. label("app/cat/a", "02.png", "orig") is "a:02.png/orig".
    QString text = folder.section('/', -1) + ":" + name;
    if (!part.isEmpty())
        text += "/" + part;
    return text.toUtf8();
}

FlowMeta addFlow(const TempLibrary& lib, const QString& folder, const QStringList& names)
{
    // The sample record is named after the folder's last part.
    FlowMeta meta = test::sampleMeta(folder.section('/', -1));
    for (int i = 0; i < names.size(); ++i) {
        ScreenRef s;
        s.filename = names[i];
        // A distinct capture time per screen (1000 + index), so a screen can be found by it after
        // its name changes.
        s.capturedAt = Date{1000.0 + i};
        meta.screens.push_back(s);
        lib.writeFile(in(folder, names[i]), label(folder, names[i]));
    }
    // Makes the folder even when names is empty, so an empty flow still has a place for its
    // record.
    QDir().mkpath(lib.path(folder));
    const FlowStore store = lib.store();
    store.writeMeta(meta, folder);
    store.appendToIndex(FlowStore::summary(meta, folder));
    return meta;
}

// Gives the named screen a saved original and two clone patches, with their files.
void edit(const TempLibrary& lib, const QString& folder, const QString& name)
{
    const FlowStore store = lib.store();
    FlowMeta meta = store.readMeta(folder);
    for (ScreenRef& s : meta.screens) {
        if (s.filename != name)
            continue;
        // The stem is everything before the first dot, e.g. "03.png" gives patches
        // "03.patch-patch1.png" and "03.patch-patch2.png".
        const QString stem = name.section('.', 0, 0);
        lib.writeFile(in(folder, FlowStore::originalFilename(name)), label(folder, name, "orig"));
        s.patches = std::vector<RedactPatch>{};
        for (const QString part : {"patch1", "patch2"}) {
            const QString file = stem + ".patch-" + part + ".png";
            lib.writeFile(in(folder, file), label(folder, name, part));
            s.patches->push_back(RedactPatch{QUuid::createUuid(), file, NormRect{0.1, 0.2, 0.3, 0.4}});
        }
        // Redactions, style and a custom name are set as well, so moves and copies can be checked
        // to carry every edit.
        s.redactions = std::vector<RedactShape>{RedactShape{QUuid::createUuid(), RedactShape::Kind::ellipse,
                                                            NormRect{0.5, 0.5, 0.25, 0.25}}};
        s.redactStyle = RedactStyle{};
        s.name = "Edited " + name;
    }
    store.writeMeta(meta, folder);
}

QStringList filenames(const FlowMeta& meta)
{
    QStringList out;
    for (const auto& s : meta.screens)
        out << s.filename;
    return out;
}

// What each screen of the flow holds on disk, in record order: its own label, and for an
// edited screen its original's and patches' labels. Also checks that the folder holds
// nothing but what the record names.
QStringList contents(const TempLibrary& lib, const QString& folder)
{
    const FlowMeta meta = lib.store().readMeta(folder);
    QStringList out;
    QStringList named{"meta.json"};
    const QRegularExpression patchName("^\\d+\\.patch-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$");
    for (const ScreenRef& s : meta.screens) {
        QString entry = QString::fromUtf8(lib.readFile(in(folder, s.filename)));
        named << s.filename;
        const QString original = FlowStore::originalFilename(s.filename);
        if (lib.exists(in(folder, original))) {
            named << original;
            entry += " +" + QString::fromUtf8(lib.readFile(in(folder, original)));
        }
        if (s.patches) {
            for (const RedactPatch& p : *s.patches) {
                named << p.file;
                EXPECT_TRUE(patchName.match(p.file).hasMatch() || p.file.contains(".patch-patch")) << p.file.toStdString();
                // Each patch must sit under its screen's current stem, so a screen renamed without
                // its patches fails here.
                EXPECT_TRUE(p.file.startsWith(s.filename.section('.', 0, 0) + ".patch-")) << p.file.toStdString();
                entry += " +" + QString::fromUtf8(lib.readFile(in(folder, p.file)));
            }
        }
        out << entry;
    }
    named.sort();
    // QDir::Hidden is included, so a leftover staging folder or any other stray entry breaks the
    // equality below.
    QStringList onDisk = QDir(lib.path(folder)).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                                          QDir::Name);
    // ocr.json is dropped because the record never names it.
    onDisk.removeAll("ocr.json");
    EXPECT_EQ(onDisk, named) << "in " << folder.toStdString();
    return out;
}

QString edited(const QString& folder, const QString& name)
{
    // The expected text of an edited screen, e.g. "a:03.png +a:03.png/orig +a:03.png/patch1
    // +a:03.png/patch2", in the order contents() builds it.
    return QString::fromUtf8(label(folder, name)) + " +" + label(folder, name, "orig") + " +" +
           label(folder, name, "patch1") + " +" + label(folder, name, "patch2");
}

QString plain(const QString& folder, const QString& name) { return QString::fromUtf8(label(folder, name)); }

// Paths are made relative to the library root, not the flow, so renames in both flows of a move
// can be compared in one list.
Pairs relativeRenames(const TempLibrary& lib, const ThumbEdits& edits)
{
    Pairs out;
    const QString root = lib.store().root() + "/";
    for (const auto& r : edits.renames)
        out.emplace_back(r.from.mid(root.size()), r.to.mid(root.size()));
    return out;
}

QStringList relativeRemovals(const TempLibrary& lib, const ThumbEdits& edits)
{
    QStringList out;
    const QString root = lib.store().root() + "/";
    for (const auto& r : edits.removals)
        out << r.mid(root.size());
    return out;
}

// Everything of both flows and the index, to compare before and after a failure.
struct Snapshot {
    QStringList tree;
    QList<QByteArray> files;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const TempLibrary& lib)
{
    Snapshot s;
    s.tree = test::tree(lib.root());
    for (const QString& path : s.tree) {
        if (!QFileInfo(lib.path(path)).isDir())
            s.files << lib.readFile(path);
    }
    return s;
}

ScreenComment pin(const QString& id, std::optional<QString> postedId)
{
    // A pin counts as published when it has a postedId; only then does it carry a signature.
    return ScreenComment{id, 0.5, 0.25, "note " + id, Date{10}, postedId, postedId ? std::optional<QString>("sig") : std::nullopt};
}

FigmaThread thread(const QString& rootId)
{
    FigmaThread t;
    t.rootId = rootId;
    t.text = "thread";
    t.authorHandle = "ana";
    t.authorId = "1";
    return t;
}

FileError injected(const QString& path) { return test::injectedError(FileError::Kind::moveFailed, path); }

}  // namespace

// ---------- deleting ----------

struct DeleteCase {
    const char* label;
    int screens;
    std::vector<QString> deleted;
    // renames and removals are paths relative to the library root, in the order the edits report
    // them.
    QStringList remaining;  // original names, in order
    Pairs renames;
    QStringList removals;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.label; }

class DeleteScreens : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteScreens, RemovesFilesAndRenumbersTheRest)
{
    const DeleteCase& c = GetParam();
    TempLibrary lib;
    addFlow(lib, kA, numberedNames(c.screens));
    // 03.png is edited in every case, so deletion must remove its original and patches, and
    // renumbering must carry them.
    edit(lib, kA, "03.png");

    const ThumbEdits edits = lib.store().deleteScreens(kA, c.deleted);

    EXPECT_EQ(relativeRenames(lib, edits), c.renames);
    EXPECT_EQ(relativeRemovals(lib, edits), c.removals);
    QStringList expected;
    for (const QString& name : c.remaining)
        expected << (name == "03.png" ? edited(kA, name) : plain(kA, name));
    EXPECT_EQ(contents(lib, kA), expected);
    // The index entry's screen count follows the remaining screens.
    EXPECT_EQ(lib.store().loadIndexSnapshotForMutation().index.flows.front().screenCount, c.remaining.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteScreens,
    ::testing::Values(
        DeleteCase{"middle", 3, {"02.png"}, {"01.png", "03.png"}, {{in(kA, "03.png"), in(kA, "02.png")}},
                   {in(kA, "02.png")}},
        DeleteCase{"editedScreenWithItsOriginalAndPatches", 3, {"03.png"}, {"01.png", "02.png"}, {}, {in(kA, "03.png")}},
        DeleteCase{"only", 1, {"01.png"}, {}, {}, {in(kA, "01.png")}},
        DeleteCase{"removalsInRecordOrder", 4, {"04.png", "01.png", "04.png", "nope.png"}, {"02.png", "03.png"},
                   {{in(kA, "02.png"), in(kA, "01.png")}, {in(kA, "03.png"), in(kA, "02.png")}},
                   {in(kA, "01.png"), in(kA, "04.png")}},
        DeleteCase{"unknownNamesOnly", 2, {"07.png"}, {"01.png", "02.png"}, {}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// Deleting two of 100 screens leaves 98, so every survivor drops to two digits and 98 renames
// result.
TEST(DeleteScreensAcrossTheHundredth, NamesShrinkToTwoDigitsWithOriginalsAndPatches)
{
    TempLibrary lib;
    addFlow(lib, kA, numberedNames(100));
    edit(lib, kA, "050.png");
    edit(lib, kA, "100.png");

    const ThumbEdits edits = lib.store().deleteScreens(kA, {"050.png", "001.png"});

    EXPECT_EQ(relativeRemovals(lib, edits), (QStringList{in(kA, "001.png"), in(kA, "050.png")}));
    ASSERT_EQ(edits.renames.size(), 98u);
    EXPECT_EQ(relativeRenames(lib, edits).front(), std::make_pair(in(kA, "002.png"), in(kA, "01.png")));
    EXPECT_EQ(relativeRenames(lib, edits).back(), std::make_pair(in(kA, "100.png"), in(kA, "98.png")));
    const QStringList after = contents(lib, kA);
    ASSERT_EQ(after.size(), 98);
    EXPECT_EQ(after[0], plain(kA, "002.png"));
    // With 001.png gone, positions 0..47 hold 002.png..049.png and position 48 holds 051.png.
    EXPECT_EQ(after[47], plain(kA, "049.png"));
    EXPECT_EQ(after[48], plain(kA, "051.png"));
    EXPECT_EQ(after[97], edited(kA, "100.png"));
    EXPECT_EQ(filenames(lib.store().readMeta(kA)), numberedNames(98));
}

TEST(DeleteScreen, PublishedPinsAreQueuedForRemoteDeletion)
{
    TempLibrary lib;
    FlowMeta meta = addFlow(lib, kA, numberedNames(3));
    meta.screens[1].comments = std::vector<ScreenComment>{pin("P1", "F-9"), pin("P2", std::nullopt), pin("P3", "F-2")};
    meta.screens[2].comments = std::vector<ScreenComment>{pin("P4", "F-5")};
    meta.figmaPendingDeletes = std::vector<QString>{"F-7"};
    lib.store().writeMeta(meta, kA);

    lib.store().deleteScreen(kA, "02.png");
    // The published ids F-9 and F-2 on the deleted screen are queued after the existing F-7.
    // Unpublished P2 adds nothing, and P4 stays because its screen survives.
    EXPECT_EQ(lib.store().readMeta(kA).figmaPendingDeletes, (std::vector<QString>{"F-7", "F-2", "F-9"}));

    lib.store().deleteScreens(kA, {"01.png"});  // its pins were never published
    EXPECT_EQ(lib.store().readMeta(kA).figmaPendingDeletes, (std::vector<QString>{"F-7", "F-2", "F-9"}));
}

// Only screens the record lists are deleted: the flow's record, its thumbnails folder and
// stray files are no screens, whatever name the caller passes.
TEST(DeleteScreen, NameTheRecordDoesNotListRemovesNothing)
{
    // None of these names is a screen in the record, so each call returns empty edits and leaves
    // the folder tree and the record's bytes unchanged.
    for (const QString name : {"stray.png", "meta.json", ".thumbs", "ocr.json"}) {
        SCOPED_TRACE(name.toStdString());
        TempLibrary lib;
        addFlow(lib, kA, numberedNames(2));
        lib.writeFile(in(kA, "stray.png"), "stray");
        lib.writeFile(in(kA, "ocr.json"), R"({"screens": {}})");
        lib.writeFile(in(kA, ".thumbs/01.png.jpg"), "thumb");
        const QStringList before = test::tree(lib.path(kA));
        const QByteArray metaBefore = lib.readFile(in(kA, "meta.json"));

        const ThumbEdits edits = lib.store().deleteScreen(kA, name);

        EXPECT_TRUE(edits.isEmpty());
        EXPECT_EQ(test::tree(lib.path(kA)), before);
        EXPECT_EQ(lib.readFile(in(kA, "meta.json")), metaBefore);
    }
}

TEST(DeleteScreen, UnreadableRecordOrUnsafeNameTouchesNothing)
{
    TempLibrary lib;
    lib.writeFile(in(kA, "meta.json"), "{");
    lib.writeFile(in(kA, "01.png"), "x");
    // deleteScreen returns empty edits on an unreadable record, while deleteScreens throws
    // StaleTargetError for the same record.
    EXPECT_TRUE(lib.store().deleteScreen(kA, "01.png").isEmpty());
    // The batch operation tells its caller the record is gone, so the failure can be shown.
    EXPECT_THROW(lib.store().deleteScreens(kA, {"01.png"}), StaleTargetError);
    EXPECT_TRUE(lib.exists(in(kA, "01.png")));

    addFlow(lib, kB, numberedNames(1));
    lib.writeFile("app/cat/outside.png", "not the flow's");
    // The name is refused with UnsafeNameError even though the record doesn't list it.
    EXPECT_THROW(lib.store().deleteScreen(kB, "../outside.png"), UnsafeNameError);
    EXPECT_TRUE(lib.exists("app/cat/outside.png"));
}

// Files go only once the record no longer lists them.
TEST(DeleteScreen, FailedRecordWriteKeepsEveryFile)
{
    // Both the single and the batch form must keep every file when the record cannot be written.
    for (const bool several : {false, true}) {
        SCOPED_TRACE(several);
        TempLibrary lib;
        addFlow(lib, kA, numberedNames(3));
        edit(lib, kA, "02.png");
        const Snapshot before = snapshot(lib);
        FlowStore store = lib.store();
        store.recordWriter = [](const QByteArray&, const QString& path) {
            throw test::injectedError(FileError::Kind::writeFailed, path);
        };

        if (several)
            EXPECT_THROW(store.deleteScreens(kA, {"02.png", "03.png"}), FileError);
        else
            EXPECT_THROW(store.deleteScreen(kA, "02.png"), FileError);

        EXPECT_EQ(snapshot(lib), before);
    }
}

TEST(DeleteScreen, IndexFailureAfterTheRecordStillRemovesTheFiles)
{
    TempLibrary lib;
    addFlow(lib, kA, numberedNames(3));
    edit(lib, kA, "03.png");
    FlowStore store = lib.store();
    store.indexWriter = test::failingIndexWriter();

    // The record no longer lists the screen: the deletion stands, and is told so.
    EXPECT_THROW(store.deleteScreen(kA, "03.png"), ChangeWillFinishError);

    // The index write fails after the record is written, yet 03.png and its original and patches
    // are gone.
    EXPECT_EQ(contents(lib, kA), (QStringList{plain(kA, "01.png"), plain(kA, "02.png")}));
}

// ---------- reordering ----------

TEST(ReorderScreens, FilesFollowTheNewOrder)
{
    TempLibrary lib;
    addFlow(lib, kA, numberedNames(3));
    edit(lib, kA, "01.png");

    // Moving 03.png to the front shifts every position, so all three names rotate. Edited 01.png
    // arrives at 02.png with its original and patches.
    const ThumbEdits edits = lib.store().reorderScreens(kA, {"03.png", "01.png", "02.png"});

    EXPECT_EQ(relativeRenames(lib, edits), (Pairs{{in(kA, "03.png"), in(kA, "01.png")},
                                                 {in(kA, "01.png"), in(kA, "02.png")},
                                                 {in(kA, "02.png"), in(kA, "03.png")}}));
    EXPECT_TRUE(edits.removals.empty());
    EXPECT_EQ(contents(lib, kA), (QStringList{plain(kA, "03.png"), edited(kA, "01.png"), plain(kA, "02.png")}));
}

// Every screen changes position, so all 100 are renamed. The set of three-digit names stays the
// same.
TEST(ReorderScreens, HundredScreenFlowMovesItsLastToTheFront)
{
    TempLibrary lib;
    const QStringList names = numberedNames(100);
    addFlow(lib, kA, names);
    edit(lib, kA, "100.png");
    edit(lib, kA, "001.png");
    std::vector<QString> order{"100.png"};
    for (int i = 0; i < 99; ++i)
        order.push_back(names[i]);

    const ThumbEdits edits = lib.store().reorderScreens(kA, order);

    EXPECT_EQ(edits.renames.size(), 100u);
    const QStringList after = contents(lib, kA);
    EXPECT_EQ(after[0], edited(kA, "100.png"));
    EXPECT_EQ(after[1], edited(kA, "001.png"));
    EXPECT_EQ(after[99], plain(kA, "099.png"));
    EXPECT_EQ(filenames(lib.store().readMeta(kA)), names);
}

TEST(ReorderScreens, SameOrderRewritesTheRecordAndRenamesNothing)
{
    TempLibrary lib;
    addFlow(lib, kA, numberedNames(2));
    auto writes = std::make_shared<int>(0);
    FlowStore store = lib.store();
    // Wraps the atomic writer to count record writes.
    store.recordWriter = [writes](const QByteArray& data, const QString& path) {
        ++*writes;
        FileSystem::writeFileAtomically(path, data);
    };
    EXPECT_TRUE(store.reorderScreens(kA, {"01.png", "02.png"}).isEmpty());
    // An unchanged order renames nothing but still writes the record once.
    EXPECT_EQ(*writes, 1);
}

struct RefusedOrder {
    const char* label;
    std::vector<QString> order;
    ScreenOrderError::Kind kind;
    // The file named in the error; the test also requires it to appear in the error text.
    QString culprit;
};

void PrintTo(const RefusedOrder& c, std::ostream* os) { *os << c.label; }

class ReorderRefused : public ::testing::TestWithParam<RefusedOrder> {};

TEST_P(ReorderRefused, NothingChanges)
{
    const RefusedOrder& c = GetParam();
    TempLibrary lib;
    addFlow(lib, kA, numberedNames(3));
    const Snapshot before = snapshot(lib);

    try {
        lib.store().reorderScreens(kA, c.order);
        // Reached only if no ScreenOrderError was thrown. After any refusal, the whole library
        // must match the snapshot.
        ADD_FAILURE() << "order accepted";
    } catch (const ScreenOrderError& e) {
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.filename(), c.culprit);
        EXPECT_TRUE(e.text().contains(c.culprit));
    }
    EXPECT_EQ(snapshot(lib), before);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ReorderRefused,
    ::testing::Values(
        RefusedOrder{"leavesOneOut", {"03.png", "01.png"}, ScreenOrderError::Kind::missingScreen, "02.png"},
        RefusedOrder{"unknownInPlaceOfOne", {"03.png", "01.png", "09.png"}, ScreenOrderError::Kind::unknownScreen, "09.png"},
        RefusedOrder{"oneTwiceAnotherLeftOut", {"01.png", "01.png", "03.png"}, ScreenOrderError::Kind::repeatedScreen,
                     "01.png"},
        RefusedOrder{"tooMany", {"01.png", "02.png", "03.png", "03.png"}, ScreenOrderError::Kind::repeatedScreen,
                     "03.png"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------- moving ----------

TEST(MoveScreens, BlockArrivesInSourceOrderAndBothFlowsAreRenumbered)
{
    TempLibrary lib;
    addFlow(lib, kA, numberedNames(5));
    addFlow(lib, kB, numberedNames(3));

    // 04.png and 02.png are inserted into B at index 1 in their source order (02, then 04), and
    // both flows are renumbered.
    const ThumbEdits edits = lib.store().moveScreens(kA, {"04.png", "02.png"}, kB, 1);

    EXPECT_EQ(contents(lib, kA), (QStringList{plain(kA, "01.png"), plain(kA, "03.png"), plain(kA, "05.png")}));
    EXPECT_EQ(contents(lib, kB), (QStringList{plain(kB, "01.png"), plain(kA, "02.png"), plain(kA, "04.png"),
                                              plain(kB, "02.png"), plain(kB, "03.png")}));
    // The moved files arrived as 04.png and 05.png in B before renumbering.
    EXPECT_EQ(relativeRenames(lib, edits), (Pairs{{in(kA, "03.png"), in(kA, "02.png")},
                                                 {in(kA, "05.png"), in(kA, "03.png")},
                                                 {in(kB, "04.png"), in(kB, "02.png")},
                                                 {in(kB, "05.png"), in(kB, "03.png")},
                                                 {in(kB, "02.png"), in(kB, "04.png")},
                                                 {in(kB, "03.png"), in(kB, "05.png")}}));
    EXPECT_EQ(relativeRemovals(lib, edits), (QStringList{in(kA, "02.png"), in(kA, "04.png")}));
    const auto flows = lib.store().loadIndexSnapshotForMutation().index.flows;
    ASSERT_EQ(flows.size(), 2u);
    // The index entries follow: A drops to 3 screens, B grows to 5.
    EXPECT_EQ(flows[0].screenCount, 3);
    EXPECT_EQ(flows[1].screenCount, 5);
}

// A screen whose file is gone is still identified by its name in the record, so a new file
// given that name would be taken for its file. The renumbering that follows stops at the
// missing file; what counts is that records and files still agree.
static QStringList recordedNames(const FlowMeta& meta)
{
    QStringList names = filenames(meta);
    names.removeDuplicates();
    return names;
}

TEST(MoveScreens, ArrivingScreenNeverTakesANameTheTargetRecordStillLists)
{
    TempLibrary lib;
    addFlow(lib, kA, numberedNames(2));
    addFlow(lib, kB, numberedNames(1));
    // B's record still lists 01.png, but its file is gone.
    ASSERT_TRUE(QFile::remove(lib.path(in(kB, "01.png"))));

    // The renumbering after the move stops at the missing file. The exception is swallowed because
    // only agreement between record and files is checked.
    try {
        lib.store().moveScreens(kA, {"02.png"}, kB, 0);
    } catch (const FileError&) {
    }

    const FlowMeta target = lib.store().readMeta(kB);
    ASSERT_EQ(target.screens.size(), 2u);
    EXPECT_EQ(recordedNames(target), filenames(target)) << "every screen keeps a name of its own";
    for (const ScreenRef& screen : target.screens) {
        // Date{1001.0} is the capture time of A's second screen, so this picks out the arrived
        // screen whatever name it now has.
        if (screen.capturedAt == Date{1001.0})
            EXPECT_EQ(lib.readFile(in(kB, screen.filename)), label(kA, "02.png")) << "the arrived screen keeps its file";
        else
            EXPECT_FALSE(lib.exists(in(kB, screen.filename))) << "the missing screen gets no other screen's file";
    }
}

TEST(DuplicateScreens, CopyNeverTakesANameTheRecordStillLists)
{
    TempLibrary lib;
    addFlow(lib, kA, numberedNames(3));
    // 03.png stays listed in the record with no file, so the copy must not be given that name.
    ASSERT_TRUE(QFile::remove(lib.path(in(kA, "03.png"))));

    try {
        lib.store().duplicateScreens(kA, {"01.png"});
    } catch (const FileError&) {
    }

    const FlowMeta meta = lib.store().readMeta(kA);
    ASSERT_EQ(meta.screens.size(), 4u);
    EXPECT_EQ(recordedNames(meta), filenames(meta)) << "every screen keeps a name of its own";
    // The copy sits right after 01.png; the missing screen is now last.
    EXPECT_EQ(lib.readFile(in(kA, meta.screens[1].filename)), label(kA, "01.png")) << "the copy";
    EXPECT_FALSE(lib.exists(in(kA, meta.screens[3].filename))) << "the missing screen stays missing";
}

TEST(MoveScreens, InsertionIndexIsClamped)
{
    const std::pair<qint64, QStringList> cases[] = {
        {std::numeric_limits<qint64>::max(), {plain(kB, "01.png"), plain(kB, "02.png"), plain(kA, "01.png")}},
        {-3, {plain(kA, "01.png"), plain(kB, "01.png"), plain(kB, "02.png")}},
    };
    for (const auto& [index, expected] : cases) {
        SCOPED_TRACE(index);
        TempLibrary lib;
        addFlow(lib, kA, numberedNames(2));
        addFlow(lib, kB, numberedNames(2));
        lib.store().moveScreens(kA, {"01.png"}, kB, index);
        EXPECT_EQ(contents(lib, kB), expected);
    }
}

TEST(MoveScreens, EditedScreenCrossesTheHundredthWithItsOriginalAndPatches)
{
    TempLibrary lib;
    addFlow(lib, kA, numberedNames(3));
    edit(lib, kA, "02.png");
    addFlow(lib, kB, numberedNames(99));
    edit(lib, kB, "99.png");

    // Inserting at the front of B's 99 screens makes 100, so all of B's names take three digits.
    const ThumbEdits edits = lib.store().moveScreens(kA, {"02.png"}, kB, 0);

    EXPECT_EQ(contents(lib, kA), (QStringList{plain(kA, "01.png"), plain(kA, "03.png")}));
    const QStringList b = contents(lib, kB);
    ASSERT_EQ(b.size(), 100);
    EXPECT_EQ(b[0], edited(kA, "02.png"));
    EXPECT_EQ(b[1], plain(kB, "01.png"));
    EXPECT_EQ(b[99], edited(kB, "99.png"));
    EXPECT_EQ(filenames(lib.store().readMeta(kB)), numberedNames(100));
    EXPECT_EQ(relativeRemovals(lib, edits), QStringList{in(kA, "02.png")});
    // One rename in A (03.png to 02.png) plus one for each of B's 100 screens.
    EXPECT_EQ(edits.renames.size(), 1u + 100u);  // A's 03 -> 02, then every screen of B

    const FlowMeta written = lib.store().readMeta(kB);
    const ScreenRef& moved = written.screens[0];
    // The screen's name, redactions and redaction style arrive with it.
    EXPECT_EQ(moved.name, QStringLiteral("Edited 02.png"));
    ASSERT_TRUE(moved.redactions);
    EXPECT_EQ(moved.redactions->size(), 1u);
    EXPECT_TRUE(moved.redactStyle);
}

TEST(MoveScreens, PinsArriveUnpublishedAndThreadsAreDropped)
{
    TempLibrary lib;
    FlowMeta a = addFlow(lib, kA, numberedNames(2));
    a.screens[0].comments = std::vector<ScreenComment>{pin("P1", "F-9"), pin("P2", std::nullopt), pin("P3", "F-3")};
    a.screens[0].figmaThreads = std::vector<FigmaThread>{thread("F-9")};
    lib.store().writeMeta(a, kA);
    FlowMeta b = addFlow(lib, kB, numberedNames(1));
    b.figmaPendingDeletes = std::vector<QString>{"F-1"};
    lib.store().writeMeta(b, kB);

    // Index 5 is past B's end, so the screen lands after B's one screen.
    lib.store().moveScreens(kA, {"01.png"}, kB, 5);

    // A queues the published ids of the moved pins, F-3 and F-9, for deletion. B's queue keeps
    // only its own F-1.
    EXPECT_EQ(lib.store().readMeta(kA).figmaPendingDeletes, (std::vector<QString>{"F-3", "F-9"}));
    const FlowMeta after = lib.store().readMeta(kB);
    EXPECT_EQ(after.figmaPendingDeletes, std::vector<QString>{"F-1"});
    const ScreenRef& moved = after.screens[1];
    EXPECT_FALSE(moved.figmaThreads);
    ASSERT_TRUE(moved.comments);
    ASSERT_EQ(moved.comments->size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const ScreenComment& c = (*moved.comments)[i];
        EXPECT_EQ(c.id, (*a.screens[0].comments)[i].id);
        EXPECT_EQ(c.text, (*a.screens[0].comments)[i].text);
        // Moved pins keep id and text but lose postedId and signature, so they arrive unpublished.
        EXPECT_FALSE(c.postedId);
        EXPECT_FALSE(c.postedSignature);
    }
}

TEST(MoveScreens, EmptyTargetTakesTheSourceDimensions)
{
    for (const bool targetHasScreens : {false, true}) {
        SCOPED_TRACE(targetHasScreens);
        TempLibrary lib;
        addFlow(lib, kA, {"01.png", "02.mov", "notes"});
        FlowMeta b = addFlow(lib, kB, targetHasScreens ? numberedNames(1) : QStringList{});
        // Zero dimensions and no device name, so the source's values can be seen to arrive.
        b.width = 0;
        b.height = 0;
        b.deviceName.reset();
        lib.store().writeMeta(b, kB);

        lib.store().moveScreens(kA, {"01.png", "02.mov", "notes"}, kB, 0);

        const FlowMeta after = lib.store().readMeta(kB);
        // Only a target without screens takes the source's width, height and device name; a target
        // with screens keeps its zeros.
        EXPECT_EQ(after.width, targetHasScreens ? 0 : 390);
        EXPECT_EQ(after.height, targetHasScreens ? 0 : 844);
        EXPECT_EQ(after.deviceName, targetHasScreens ? std::nullopt : std::optional<QString>("Test Phone"));
        // A clip stays a clip; a name without extension arrives as a still.
        QStringList expected{"01.png", "02.mov", "03.png"};
        if (targetHasScreens)
            expected << "04.png";
        EXPECT_EQ(filenames(after), expected);
        // The source ends with no screens, but its record file stays.
        EXPECT_TRUE(lib.store().readMeta(kA).screens.empty());
        EXPECT_TRUE(lib.exists(in(kA, "meta.json")));
    }
}

TEST(MoveScreens, UpperCaseClipsNeverShareAProvisionalName)
{
    TempLibrary lib;
    addFlow(lib, kA, {"01.MOV", "02.MOV"});
    addFlow(lib, kB, {"01.png", "02.MOV"});

    lib.store().moveScreens(kA, {"01.MOV", "02.MOV"}, kB, 2);

    // All four files keep their own content, so no two arrived clips overwrote each other under a
    // shared provisional name.
    EXPECT_EQ(contents(lib, kB), (QStringList{plain(kB, "01.png"), plain(kB, "02.MOV"), plain(kA, "01.MOV"),
                                              plain(kA, "02.MOV")}));
}

TEST(MoveScreens, NothingToDoReturnsEmpty)
{
    TempLibrary lib;
    addFlow(lib, kA, numberedNames(2));
    addFlow(lib, kB, numberedNames(1));
    const Snapshot before = snapshot(lib);
    const FlowStore store = lib.store();
    // Moving within one flow, or moving only unknown names, returns empty edits.
    EXPECT_TRUE(store.moveScreens(kA, {"01.png"}, kA, 0).isEmpty());
    EXPECT_TRUE(store.moveScreens(kA, {"09.png"}, kB, 0).isEmpty());
    EXPECT_THROW(store.moveScreens(kA, {"01.png"}, "app/cat/missing", 0), StaleTargetError)
        << "a target without a record is a failure to tell";
    EXPECT_EQ(snapshot(lib), before);
}

// Every point of failure before the records are written leaves both flows exactly as they were.
TEST(MoveScreens, FailurePartWayLeavesBothFlowsAsTheyWere)
{
    // 02.png is edited: screen, original, two patches, then 03.png: five file moves.
    for (int failAt = 2; failAt <= 5; ++failAt) {
        SCOPED_TRACE(failAt);
        TempLibrary lib;
        addFlow(lib, kA, numberedNames(3));
        edit(lib, kA, "02.png");
        addFlow(lib, kB, numberedNames(2));
        const Snapshot before = snapshot(lib);
        FlowStore store = lib.store();
        int calls = 0;
        store.fileMover = [&](const QString& from, const QString& to) {
            if (++calls == failAt)
                throw injected(from);
            FileSystem::replaceItem(from, to);
        };

        EXPECT_THROW(store.moveScreens(kA, {"02.png", "03.png"}, kB, 0), FileError);
        EXPECT_EQ(snapshot(lib), before);
    }
}

TEST(MoveScreens, FailedRecordWriteLeavesBothFlowsAsTheyWere)
{
    for (const QString& failing : {kA, kB}) {
        SCOPED_TRACE(failing.toStdString());
        TempLibrary lib;
        addFlow(lib, kA, numberedNames(3));
        edit(lib, kA, "01.png");
        addFlow(lib, kB, numberedNames(2));
        const Snapshot before = snapshot(lib);
        FlowStore store = lib.store();
        store.recordWriter = [&](const QByteArray& data, const QString& path) {
            // Fails only the record write of the flow under test, matched by its folder in the
            // path; the other writes go through.
            if (path.contains("/" + failing + "/"))
                throw test::injectedError(FileError::Kind::writeFailed, path);
            FileSystem::writeFileAtomically(path, data);
        };

        EXPECT_THROW(store.moveScreens(kA, {"01.png", "03.png"}, kB, 1), FileError);
        EXPECT_EQ(snapshot(lib), before);
    }
}

TEST(MoveScreens, UnlistableTargetFailsBeforeAnythingMoves)
{
    TempLibrary lib;
    addFlow(lib, kA, numberedNames(2));
    addFlow(lib, kB, numberedNames(2));
    const Snapshot before = snapshot(lib);
    FlowStore store = lib.store();
    // The target's folder cannot be listed. Both a move and a duplicate fail before any file or
    // record changes.
    store.folderLister = [](const QString& folder) -> QStringList {
        throw test::injectedError(FileError::Kind::listFailed, folder);
    };
    EXPECT_THROW(store.moveScreens(kA, {"01.png"}, kB, 0), FileError);
    EXPECT_THROW(store.duplicateScreens(kA, {"01.png"}), FileError);
    EXPECT_EQ(snapshot(lib), before);
}

TEST(MoveScreens, UnsafePatchNameIsRefusedBeforeAnythingMoves)
{
    TempLibrary lib;
    FlowMeta a = addFlow(lib, kA, numberedNames(2));
    // The patch path leaves A for B's 01.png. It is refused before anything moves, so B's file is
    // untouched.
    a.screens[0].patches = std::vector<RedactPatch>{{QUuid::createUuid(), "../b/01.png", NormRect{}}};
    lib.store().writeMeta(a, kA);
    addFlow(lib, kB, numberedNames(1));
    const Snapshot before = snapshot(lib);
    EXPECT_THROW(lib.store().moveScreens(kA, {"01.png"}, kB, 0), UnsafeNameError);
    EXPECT_EQ(snapshot(lib), before);
}

// ---------- duplicating ----------

TEST(DuplicateScreens, CopiesFollowTheLastChosenScreen)
{
    TempLibrary lib;
    addFlow(lib, kA, numberedNames(4));

    // 03.png is asked for twice but copied once. The copies are made in record order (01.png, then
    // 03.png) and land right after 03.png, the last chosen screen.
    const FlowStore::DuplicatedScreens result = lib.store().duplicateScreens(kA, {"03.png", "01.png", "03.png"});

    // newFilenames are the copies' names after renumbering; the old 04.png moves to 06.png.
    EXPECT_EQ(result.newFilenames, (std::vector<QString>{"04.png", "05.png"}));
    EXPECT_EQ(contents(lib, kA), (QStringList{plain(kA, "01.png"), plain(kA, "02.png"), plain(kA, "03.png"),
                                              plain(kA, "01.png"), plain(kA, "03.png"), plain(kA, "04.png")}));
    // The copies were made as 05.png and 06.png; the old 04.png made room for them.
    EXPECT_EQ(relativeRenames(lib, result.edits), (Pairs{{in(kA, "05.png"), in(kA, "04.png")},
                                                         {in(kA, "06.png"), in(kA, "05.png")},
                                                         {in(kA, "04.png"), in(kA, "06.png")}}));
    EXPECT_TRUE(result.edits.removals.empty());
}

TEST(DuplicateScreens, CopyKeepsEditsButNoPinsOrThreadsAcrossTheHundredth)
{
    TempLibrary lib;
    FlowMeta meta = addFlow(lib, kA, numberedNames(99));
    meta.screens[98].comments = std::vector<ScreenComment>{pin("P1", "F-1")};
    meta.screens[98].figmaThreads = std::vector<FigmaThread>{thread("F-1")};
    lib.store().writeMeta(meta, kA);
    edit(lib, kA, "99.png");

    const auto result = lib.store().duplicateScreens(kA, {"99.png"});

    // 99 screens plus the copy make 100, so the copy is "100.png". The source keeps its two-digit
    // name here, as only its copy is new.
    EXPECT_EQ(result.newFilenames, std::vector<QString>{"100.png"});
    const QStringList after = contents(lib, kA);
    ASSERT_EQ(after.size(), 100);
    EXPECT_EQ(after[98], edited(kA, "99.png"));
    EXPECT_EQ(after[99], edited(kA, "99.png"));
    const FlowMeta written = lib.store().readMeta(kA);
    const ScreenRef& source = written.screens[98];
    const ScreenRef& copy = written.screens[99];
    EXPECT_EQ(copy.name, source.name);
    EXPECT_EQ(copy.redactStyle, source.redactStyle);
    EXPECT_EQ(copy.redactions->size(), source.redactions->size());
    EXPECT_EQ(copy.redactions->front().rect, source.redactions->front().rect);
    ASSERT_EQ(copy.patches->size(), 2u);
    // The copy's patches are new files with their own names but the same rectangles.
    EXPECT_NE(copy.patches->front().file, source.patches->front().file);
    EXPECT_EQ(copy.patches->front().rect, source.patches->front().rect);
    // The copy has no pins or threads; the source keeps both.
    EXPECT_FALSE(copy.comments);
    EXPECT_FALSE(copy.figmaThreads);
    EXPECT_TRUE(source.comments);
    EXPECT_TRUE(source.figmaThreads);
}

TEST(DuplicateScreens, FailurePartWayLeavesTheFlowAsItWas)
{
    // 01.png is edited: its copy, original copy and two patch copies, then 02.png's copy.
    for (int failAt = 2; failAt <= 5; ++failAt) {
        SCOPED_TRACE(failAt);
        TempLibrary lib;
        addFlow(lib, kA, numberedNames(3));
        edit(lib, kA, "01.png");
        const Snapshot before = snapshot(lib);
        FlowStore store = lib.store();
        int calls = 0;
        // The store's default copier is captured, so copies other than the failing one really
        // happen and must be undone.
        store.fileCopier = [&, copy = FlowStore::defaultFileCopier()](const QString& from, const QString& to) {
            if (++calls == failAt)
                throw injected(from);
            copy(from, to);
        };
        EXPECT_THROW(store.duplicateScreens(kA, {"01.png", "02.png"}), FileError);
        EXPECT_EQ(snapshot(lib), before);
    }

    // A failed record write after the copies are made must also leave the flow exactly as it was.
    TempLibrary lib;
    addFlow(lib, kA, numberedNames(2));
    const Snapshot before = snapshot(lib);
    FlowStore store = lib.store();
    store.recordWriter = [](const QByteArray&, const QString& path) {
        throw test::injectedError(FileError::Kind::writeFailed, path);
    };
    EXPECT_THROW(store.duplicateScreens(kA, {"01.png"}), FileError);
    EXPECT_EQ(snapshot(lib), before);
}

// ---------- provisional names ----------

TEST(NextScreenFilename, OneAboveTheHighestNumberedScreen)
{
    const struct {
        QStringList existing;
        QString ext;
        QString expected;
    } cases[] = {
        {{"01.png", "02.mov", "02.orig.png", "meta.json"}, "png", "03.png"},
        {{}, "mov", "01.mov"},
        {{"99.png"}, "png", "100.png"},
        {{"notes.png", "05.patch-X.png", ".png", "7.PNG"}, "png", "01.png"},
        {{"+4.png", "-9.mov"}, "png", "05.png"},
        {{"03.png", "04.MOV"}, "MOV", "05.MOV"},      // 04.MOV is not counted but is stepped over
        {{"03.png", "04.orig.png"}, "png", "05.png"},  // a stray original would be taken for the screen's
        {{"9223372036854775807.png", "01.png"}, "png", "02.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.existing.join(",").toStdString());
        EXPECT_EQ(FlowStore::nextScreenFilename(QSet<QString>(c.existing.begin(), c.existing.end()), c.ext), c.expected);
    }
}

// Recognised lines and their translations go with moved screens: re-recognising them would
// lose the translations and leave the screens unsearchable meanwhile.
TEST(MoveScreens, RecognisedTextGoesWithTheScreens)
{
    TempLibrary lib;
    const QString kC = QStringLiteral("app/cat/c");
    addFlow(lib, kA, numberedNames(3));
    addFlow(lib, kB, numberedNames(1));
    addFlow(lib, kC, numberedNames(1));
    const FlowStore store = lib.store();
    const auto entry = [](const QString& text) {
        TextLine line{text, NormRect{0.1, 0.2, 0.3, 0.05}, std::map<QString, QString>{{"es", text + " (es)"}}};
        return OCRSidecar::Entry{text, 12.5, std::vector<TextLine>{line}};
    };
    // Written through the store's own record writer at the store's sidecar path for the flow.
    const auto write = [&](const QString& folder, std::map<QString, OCRSidecar::Entry> screens) {
        store.recordWriter(FlowStore::encoder().encode(OCRSidecar{OCRSidecar::currentVersion, std::move(screens)}),
                           store.ocrPath(folder));
    };
    const auto text = [&](const QString& folder) {
        return decodeJson<OCRSidecar>(FileSystem::readFile(store.ocrPath(folder)));
    };
    write(kA, {{"01.png", entry("one")}, {"02.png", entry("two")}, {"03.png", entry("three")}});
    write(kB, {{"01.png", entry("bee")}});

    store.moveScreens(kA, {"02.png"}, kB, 0);
    // 02.png arrives at B's front as 01.png with its text, and B's own entry moves to 02.png. In
    // A, 03.png's entry is re-keyed to 02.png.
    EXPECT_EQ(text(kB).screens, (std::map<QString, OCRSidecar::Entry>{{"01.png", entry("two")}, {"02.png", entry("bee")}}));
    EXPECT_EQ(text(kA).screens, (std::map<QString, OCRSidecar::Entry>{{"01.png", entry("one")}, {"02.png", entry("three")}}));

    // A flow without text of its own gets it for the screens that arrive.
    ASSERT_FALSE(lib.exists(in(kC, "ocr.json")));
    // Index 5 is past C's one screen, so the arrived screen becomes 02.png. C's new sidecar
    // carries the current version.
    store.moveScreens(kA, {"01.png"}, kC, 5);
    const OCRSidecar arrived = text(kC);
    EXPECT_EQ(arrived.version, OCRSidecar::currentVersion);
    EXPECT_EQ(arrived.screens, (std::map<QString, OCRSidecar::Entry>{{"02.png", entry("one")}}));
}
