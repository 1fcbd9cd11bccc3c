/*
 * Exercises FlowStore's in-place updates of a flow record against a temporary library. Each test
 * seeds one two-screen flow whose first screen holds a posted and an unposted pin, runs update
 * methods, and reads meta.json or ocr.json back. A parameterised suite replaces the store's
 * recordWriter and indexWriter hooks with ones that count and still write atomically, so each case
 * fixes how many record and index writes an operation makes, including none for an unknown flow,
 * screen or pin. The other tests cover absent keys, queued pending deletes, thread placement,
 * failure propagation and OCR saves that are refused once the screen file has changed.
 */
#include "ocr/ocr_sidecar.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "storage/file_times.h"
#include "storage/flow_store.h"
#include "support/temp_library.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::TempLibrary;

namespace {

// Relative folder of the only flow the tests seed; the noSuchFlow case uses a sibling folder that
// is never created.
const QString kFolder = QStringLiteral("app/cat/flow");

ScreenComment pin(const QString& id, std::optional<QString> postedId = std::nullopt)
{
    // Places the pin at 0.5, 0.25 with the text "note <id>". Passing a postedId makes it a posted
    // pin, as P1 with F-9 in addFlow; leaving it out makes it unposted, as P2.
    return ScreenComment{id, 0.5, 0.25, "note " + id, Date{10}, std::move(postedId), std::nullopt};
}

FigmaThread thread(const QString& rootId)
{
    // The root id is what the SaveFigmaThreads test matches against a pin's postedId, as F-9
    // below.
    FigmaThread t;
    t.rootId = rootId;
    t.text = "thread " + rootId;
    t.authorHandle = "ana";
    t.authorId = "1";
    return t;
}

// A flow of two screens; 01.png carries a posted and an unposted pin.
FlowMeta addFlow(const TempLibrary& lib)
{
    FlowMeta meta = lib.addFlow(kFolder, "Flow", QStringLiteral("App"), QStringLiteral("Cat"), 2);
    // Only 01.png gets pins and 02.png keeps none, which the markCommentPostedScreenWithoutPins
    // case relies on.
    meta.screens[0].comments = std::vector<ScreenComment>{pin("P1", QStringLiteral("F-9")), pin("P2")};
    // Written through a plain store, so a counting store made afterwards sees none of the seeding
    // writes.
    lib.store().writeMeta(meta, kFolder);
    return meta;
}

// The JSON object of the flow's first screen, to see which keys were written.
QJsonObject firstScreenJson(const TempLibrary& lib)
{
    const auto doc = QJsonDocument::fromJson(lib.readFile(kFolder + "/meta.json"));
    // Reads the raw file instead of readMeta so a test can tell an absent key from an empty value.
    return doc.object().value("screens").toArray().at(0).toObject();
}

// Pairs a copy of the library's store with the counters its writer lambdas add to.
struct Counted {
    FlowStore store;
    int metaWrites = 0;
    int indexWrites = 0;
};

std::unique_ptr<Counted> countingStore(const TempLibrary& lib)
{
    // The Counted object lives on the heap, so its address stays the same when the unique_ptr is
    // moved out and the captured raw pointer stays valid.
    auto c = std::make_unique<Counted>(Counted{lib.store()});
    Counted* raw = c.get();
    c->store.recordWriter = [raw](const QByteArray& data, const QString& path) {
        // Only meta.json paths count, and the bool adds 0 or 1. saveTextLines writes ocr.json
        // through this same hook, which is why its case expects zero.
        raw->metaWrites += path.endsWith("/meta.json");
        // Still writes the file, so later steps of the same operation read what it wrote.
        FileSystem::writeFileAtomically(path, data);
    };
    c->store.indexWriter = [raw](const QByteArray& data, const QString& path) {
        // Every index write counts, whatever its path.
        ++raw->indexWrites;
        FileSystem::writeFileAtomically(path, data);
    };
    return c;
}

}  // namespace

// One operation with the meta.json and index write counts it must produce; the label also names
// the instantiated test.
struct UpdateCase {
    const char* label;
    std::function<void(const FlowStore&)> run;
    int metaWrites;
    int indexWrites;
};

// Lets gtest print a failing case by its label instead of the struct's raw bytes.
void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.label; }

class RecordUpdate : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(RecordUpdate, WritesTheRecordAndIndexOnlyWhenItShould)
{
    TempLibrary lib;
    addFlow(lib);
    // Made after seeding, so only the operation's own writes are counted.
    const auto counted = countingStore(lib);
    GetParam().run(counted->store);
    EXPECT_EQ(counted->metaWrites, GetParam().metaWrites);
    EXPECT_EQ(counted->indexWrites, GetParam().indexWrites);
}

// Index writes are expected from setEdits, setComments, setFigmaFileURL and removeCommentLocally,
// but not from marking pins or saving threads. An unknown flow, screen or pin writes nothing.
// removePendingDelete still writes the record once even though X was never queued.
INSTANTIATE_TEST_SUITE_P(
    Operations, RecordUpdate,
    ::testing::Values(
        UpdateCase{"setEdits", [](const FlowStore& s) { s.setEdits(kFolder, "02.png", {}, {}, {}); }, 1, 1},
        UpdateCase{"setComments", [](const FlowStore& s) { s.setComments(kFolder, "02.png", {}); }, 1, 1},
        UpdateCase{"setFigmaFileURL", [](const FlowStore& s) { s.setFigmaFileURL(kFolder, QStringLiteral("u")); }, 1, 1},
        UpdateCase{"markCommentPosted",
                   [](const FlowStore& s) { s.markCommentPosted(kFolder, "01.png", "P2", "F-1", "sig"); }, 1, 0},
        UpdateCase{"markCommentUnposted",
                   [](const FlowStore& s) { s.markCommentUnposted(kFolder, "01.png", "P1"); }, 1, 0},
        UpdateCase{"markCommentUnpostedUnknownPin",
                   [](const FlowStore& s) { s.markCommentUnposted(kFolder, "01.png", "P7"); }, 0, 0},
        UpdateCase{"removePendingDeleteNotQueued", [](const FlowStore& s) { s.removePendingDelete(kFolder, "X"); }, 1, 0},
        UpdateCase{"removeCommentLocally",
                   [](const FlowStore& s) { s.removeCommentLocally(kFolder, "01.png", "P1"); }, 1, 1},
        UpdateCase{"saveFigmaThreads", [](const FlowStore& s) { s.saveFigmaThreads(kFolder, {}, Date{5}); }, 1, 0},
        UpdateCase{"saveTextLines", [](const FlowStore& s) { s.saveTextLines({}, kFolder, "01.png"); }, 0, 0},
        UpdateCase{"setEditsUnknownScreen",
                   [](const FlowStore& s) { s.setEdits(kFolder, "09.png", {}, {}, {}); }, 0, 0},
        UpdateCase{"setCommentsUnknownScreen", [](const FlowStore& s) { s.setComments(kFolder, "09.png", {}); }, 0, 0},
        UpdateCase{"markCommentPostedUnknownPin",
                   [](const FlowStore& s) { s.markCommentPosted(kFolder, "01.png", "P7", "F-1", "sig"); }, 0, 0},
        UpdateCase{"markCommentPostedScreenWithoutPins",
                   [](const FlowStore& s) { s.markCommentPosted(kFolder, "02.png", "P1", "F-1", "sig"); }, 0, 0},
        UpdateCase{"removeCommentLocallyUnknownScreen",
                   [](const FlowStore& s) { s.removeCommentLocally(kFolder, "09.png", "P1"); }, 0, 0},
        UpdateCase{"noSuchFlow",
                   [](const FlowStore& s) {
                       // Every writer aimed at a folder with no record must write nothing and must
                       // not throw.
                       const QString none = QStringLiteral("app/cat/none");
                       s.setEdits(none, "01.png", {}, {}, {});
                       s.setComments(none, "01.png", {});
                       s.setFigmaFileURL(none, QStringLiteral("u"));
                       s.markCommentPosted(none, "01.png", "P1", "F", "s");
                       s.removePendingDelete(none, "X");
                       s.removeCommentLocally(none, "01.png", "P1");
                       s.saveFigmaThreads(none, {}, Date{1});
                   },
                   0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SetEdits, EmptyListsAreAbsentAndStyleNeedsZones)
{
    TempLibrary lib;
    addFlow(lib);
    const FlowStore store = lib.store();
    const RedactShape zone{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, 0.1, 0.2, 0.2}};
    const RedactPatch patch{QUuid::createUuid(), "01.patch-A.png", NormRect{0.3, 0.3, 0.1, 0.1}};
    const RedactStyle style{};

    // With all three given, every field is stored.
    store.setEdits(kFolder, "01.png", std::vector<RedactShape>{zone}, style, std::vector<RedactPatch>{patch});
    ScreenRef screen = store.readMeta(kFolder).screens[0];
    ASSERT_TRUE(screen.redactions && screen.redactStyle && screen.patches);
    EXPECT_EQ(screen.patches->front().file, "01.patch-A.png");

    // An empty zone list drops both redactions and the style, since no style is kept without
    // zones; patches stay.
    store.setEdits(kFolder, "01.png", std::vector<RedactShape>{}, style, std::vector<RedactPatch>{patch});
    screen = store.readMeta(kFolder).screens[0];
    EXPECT_FALSE(screen.redactions);
    EXPECT_FALSE(screen.redactStyle);
    EXPECT_TRUE(screen.patches);

    // nullopt for all three removes the keys from the JSON itself, while the pins stay.
    store.setEdits(kFolder, "01.png", std::nullopt, std::nullopt, std::nullopt);
    const QJsonObject json = firstScreenJson(lib);
    EXPECT_FALSE(json.contains("redactions"));
    EXPECT_FALSE(json.contains("redactStyle"));
    EXPECT_FALSE(json.contains("patches"));
    EXPECT_TRUE(json.contains("comments"));  // other fields stay
}

TEST(SetComments, RemovedPostedPinsAreQueuedSortedAndDuplicatesKept)
{
    TempLibrary lib;
    FlowMeta meta = addFlow(lib);
    // F-9 is already queued, to show that a second queuing of the same id is appended rather than
    // merged.
    meta.figmaPendingDeletes = std::vector<QString>{"F-9"};
    // A second posted pin, so that two posted ids leave at once.
    meta.screens[0].comments->push_back(pin("P3", QStringLiteral("F-1")));
    lib.store().writeMeta(meta, kFolder);
    const FlowStore store = lib.store();

    // Keeping every posted pin, even moved and reworded, queues nothing.
    ScreenComment moved = pin("P1", QStringLiteral("F-9"));
    moved.x = 0.9;
    moved.text = "changed";
    // Both posted pins survive with a new position and text, so the queue keeps only its existing
    // F-9.
    store.setComments(kFolder, "01.png", std::vector<ScreenComment>{moved, pin("P3", QStringLiteral("F-1"))});
    EXPECT_EQ(store.readMeta(kFolder).figmaPendingDeletes, (std::vector<QString>{"F-9"}));

    // Clearing every pin appends F-1 then F-9, sorted, after the existing F-9, and the comments
    // key disappears.
    store.setComments(kFolder, "01.png", std::vector<ScreenComment>{});
    const FlowMeta after = store.readMeta(kFolder);
    EXPECT_EQ(after.figmaPendingDeletes, (std::vector<QString>{"F-9", "F-1", "F-9"}));
    EXPECT_FALSE(firstScreenJson(lib).contains("comments"));
}

TEST(SetComments, RemovingAnUnpostedPinQueuesNothing)
{
    TempLibrary lib;
    addFlow(lib);
    // Only the unposted P2 is dropped, so figmaPendingDeletes stays unset.
    lib.store().setComments(kFolder, "01.png", std::vector<ScreenComment>{pin("P1", QStringLiteral("F-9"))});
    const FlowMeta meta = lib.store().readMeta(kFolder);
    EXPECT_FALSE(meta.figmaPendingDeletes);
    EXPECT_EQ(meta.screens[0].comments->size(), 1u);
}

TEST(FlowUpdates, FigmaFileURLEmptyClearsButBlankIsKept)
{
    TempLibrary lib;
    addFlow(lib);
    const FlowStore store = lib.store();
    // A blank URL is stored as given; only an empty string clears the field.
    store.setFigmaFileURL(kFolder, QStringLiteral(" "));
    EXPECT_EQ(store.readMeta(kFolder).figmaFileURL, QStringLiteral(" "));
    store.setFigmaFileURL(kFolder, QString());
    EXPECT_FALSE(store.readMeta(kFolder).figmaFileURL);
}

TEST(FlowUpdates, PendingDeletesLeaveByEveryOccurrence)
{
    TempLibrary lib;
    FlowMeta meta = addFlow(lib);
    meta.figmaPendingDeletes = std::vector<QString>{"A", "B", "A"};
    lib.store().writeMeta(meta, kFolder);
    const FlowStore store = lib.store();

    // Removing A takes both of its occurrences.
    store.removePendingDelete(kFolder, "A");
    EXPECT_EQ(store.readMeta(kFolder).figmaPendingDeletes, (std::vector<QString>{"B"}));
    store.removePendingDelete(kFolder, "B");
    // Emptying the queue removes the key entirely instead of writing an empty list.
    EXPECT_FALSE(QJsonDocument::fromJson(lib.readFile(kFolder + "/meta.json")).object().contains("figmaPendingDeletes"));
}

TEST(PinUpdates, MarkPostedAndRemoveLocally)
{
    TempLibrary lib;
    addFlow(lib);
    const FlowStore store = lib.store();

    // The signature is stored exactly as passed, and the pin's text is left as it was.
    store.markCommentPosted(kFolder, "01.png", "P2", "F-2", "0.5,0.25|note P2");
    const ScreenComment posted = store.readMeta(kFolder).screens[0].comments->at(1);
    EXPECT_EQ(posted.postedId, QStringLiteral("F-2"));
    EXPECT_EQ(posted.postedSignature, QStringLiteral("0.5,0.25|note P2"));
    EXPECT_EQ(posted.text, "note P2");

    // The remote comment is already gone: nothing to queue.
    store.removeCommentLocally(kFolder, "01.png", "P1");
    // Removing the now-posted P2 locally also queues nothing, unlike setComments. With both pins
    // gone, the comments key goes too.
    store.removeCommentLocally(kFolder, "01.png", "P2");
    const FlowMeta meta = store.readMeta(kFolder);
    EXPECT_FALSE(meta.figmaPendingDeletes);
    EXPECT_FALSE(firstScreenJson(lib).contains("comments"));
}

TEST(SaveFigmaThreads, OwnThreadsThenMatchedUnplacedOnesAndOthersCleared)
{
    TempLibrary lib;
    FlowMeta meta = addFlow(lib);
    // Screen 02.png starts with a thread the pull must clear.
    meta.screens[1].figmaThreads = std::vector<FigmaThread>{thread("OLD")};
    lib.store().writeMeta(meta, kFolder);
    const FlowStore store = lib.store();

    std::map<QString, std::vector<FigmaThread>> threads;
    threads["01.png"] = {thread("OWN")};
    // Threads under the empty key are unplaced. Only F-9 matches a pin's postedId (P1 on 01.png)
    // and is appended after 01's own thread; NOPE matches no pin and is left out.
    threads[""] = {thread("NOPE"), thread("F-9")};
    // A key naming no screen of the flow: its thread shows up on neither screen.
    threads["gone.png"] = {thread("LOST")};
    store.saveFigmaThreads(kFolder, threads, Date{42});

    FlowMeta after = store.readMeta(kFolder);
    ASSERT_TRUE(after.screens[0].figmaThreads);
    std::vector<QString> roots;
    for (const auto& t : *after.screens[0].figmaThreads)
        roots.push_back(t.rootId);
    EXPECT_EQ(roots, (std::vector<QString>{"OWN", "F-9"}));
    // 02.png has no entry in the map, so its old thread is removed.
    EXPECT_FALSE(after.screens[1].figmaThreads);
    EXPECT_EQ(after.figmaLastPulledAt, Date{42});

    // An empty map clears every screen's threads but still stamps the pull time.
    store.saveFigmaThreads(kFolder, {}, Date{43});
    after = store.readMeta(kFolder);
    EXPECT_FALSE(after.screens[0].figmaThreads);
    EXPECT_EQ(after.figmaLastPulledAt, Date{43});
}

TEST(RecordUpdates, WriteAndIndexFailuresAreThrown)
{
    TempLibrary lib;
    addFlow(lib);
    FlowStore failingWrite = lib.store();
    failingWrite.recordWriter = [](const QByteArray&, const QString& p) {
        throw FileError(FileError::Kind::writeFailed, p, "injected");
    };
    EXPECT_THROW(failingWrite.setFigmaFileURL(kFolder, QStringLiteral("u")), FileError);
    // The throw leaves the stored record unchanged.
    EXPECT_FALSE(lib.store().readMeta(kFolder).figmaFileURL);

    FlowStore failingIndex = lib.store();
    failingIndex.indexWriter = [](const QByteArray&, const QString& p) {
        throw FileError(FileError::Kind::writeFailed, p, "injected");
    };
    // The record is written before the index, so an index failure propagates while the record
    // already holds the URL.
    EXPECT_THROW(failingIndex.setFigmaFileURL(kFolder, QStringLiteral("u")), FileError);
    EXPECT_EQ(lib.store().readMeta(kFolder).figmaFileURL, QStringLiteral("u"));  // not undone
}

TEST(QueuePendingDeletes, PostedIdsOfLeavingScreensAppendedSorted)
{
    // queuePendingDeletes is static and works on an in-memory record; the screens passed are the
    // ones leaving.
    FlowMeta meta = test::sampleMeta("F", 0);
    meta.figmaPendingDeletes = std::vector<QString>{"Z"};
    ScreenRef a;
    a.comments = std::vector<ScreenComment>{pin("1", QStringLiteral("C")), pin("2")};
    ScreenRef b;
    b.comments = std::vector<ScreenComment>{pin("3", QStringLiteral("A"))};
    ScreenRef none;
    // Posted ids C and A are sorted and appended after Z; the unposted pin 2 and the pinless
    // screen add nothing.
    FlowStore::queuePendingDeletes({a, b, none}, meta);
    EXPECT_EQ(meta.figmaPendingDeletes, (std::vector<QString>{"Z", "A", "C"}));

    FlowMeta untouched = test::sampleMeta("F", 0);
    // With no posted ids the optional stays unset rather than becoming an empty list.
    FlowStore::queuePendingDeletes({none}, untouched);
    EXPECT_FALSE(untouched.figmaPendingDeletes);
}

// Lines as read from the screen file now.
RecognisedText readNow(const TempLibrary& lib, const QString& filename, std::vector<TextLine> lines = {})
{
    // Pairs the lines with the screen file's identity taken now. A missing file yields a default
    // identity, which saveTextLines refuses.
    return {FileIdentity::of(lib.path(kFolder + "/" + filename)).value_or(FileIdentity{}), std::move(lines)};
}

TEST(SaveTextLines, CreatesVersionTwoStampedWithThePixelsTheLinesWereReadFrom)
{
    TempLibrary lib;
    addFlow(lib);
    const FileTimes::Stamp stamp{1700000000, 123456789};
    // Sets a known modification time so the sidecar's mtime can be checked against it.
    FileTimes::setModificationTime(lib.path(kFolder + "/01.png"), stamp);
    TextLine line{"Sign In", NormRect{0.1, 0.2, 0.3, 0.04}, std::nullopt};
    line.setTranslation("Se connecter", "fr");

    // The entry's text is the lines joined with spaces and lower-cased: "Sign In" and "NOW" give
    // "sign in now".
    EXPECT_TRUE(lib.store().saveTextLines(readNow(lib, "01.png", {line, {"NOW", NormRect{}, std::nullopt}}), kFolder,
                                          "01.png"));
    EXPECT_FALSE(lib.store().saveTextLines(readNow(lib, "missing.png"), kFolder, "missing.png"))
        << "no file, no pixels the lines could be of";

    const auto sidecar = decodeJson<OCRSidecar>(lib.readFile(kFolder + "/ocr.json"));
    EXPECT_EQ(sidecar.version, 2);
    const auto& entry = sidecar.screens.at("01.png");
    EXPECT_EQ(entry.text, "sign in now");
    // mtime holds the stamp's whole seconds and matches imageMTime for the same file.
    EXPECT_EQ(entry.mtime, stamp.unixSeconds());
    EXPECT_EQ(entry.mtime, lib.store().imageMTime(kFolder, "01.png"));
    EXPECT_EQ(entry.lines->front(), line);
    EXPECT_FALSE(sidecar.screens.count("missing.png"));
}

TEST(SaveTextLines, LinesOfPixelsRewrittenSinceAreNeverWritten)
{
    // Read before a blur was saved over the line: the rewrite (a new file renamed over the
    // screen, or the same file with a new time) makes them another picture's text.
    TempLibrary lib;
    addFlow(lib);
    const RecognisedText before = readNow(lib, "01.png", {{"Card 4242 4242", NormRect{0.1, 0.2, 0.5, 0.05}, std::nullopt}});
    const QString screen = lib.path(kFolder + "/01.png");
    const QByteArray pixels = lib.readFile(kFolder + "/01.png");
    // Two ways the pixels change under lines already read. One is a new file renamed over the
    // screen with the old time restored. The other is the same file given a new time. Either must
    // make the stored identity stale.
    const std::function<void()> rewrites[] = {
        [&] {
            lib.writeFile(kFolder + "/01.tmp", pixels);
            ASSERT_TRUE(QFile::remove(screen));
            ASSERT_TRUE(QFile::rename(lib.path(kFolder + "/01.tmp"), screen));
            FileTimes::setModificationTime(screen, before.identity.modified);  // even with the old time
        },
        [&] { FileTimes::setModificationTime(screen, FileTimes::Stamp{1'800'000'000, 5}); },
    };
    for (const auto& rewrite : rewrites) {
        rewrite();
        // Each rewrite makes the save refuse and leaves no sidecar behind.
        EXPECT_FALSE(lib.store().saveTextLines(before, kFolder, "01.png"));
        EXPECT_FALSE(QFile::exists(lib.path(kFolder + "/ocr.json")));
    }
    // Lines read again from the current file are accepted.
    EXPECT_TRUE(lib.store().saveTextLines(readNow(lib, "01.png", before.lines), kFolder, "01.png"));
}

TEST(SaveTextLines, KeepsOtherEntriesAndVersionOrReplacesAnUnreadableFile)
{
    TempLibrary lib;
    addFlow(lib);
    const QString ocr = kFolder + "/ocr.json";
    // A sidecar with a valid entry but no version field.
    lib.writeFile(ocr, R"({"screens": {"02.png": {"mtime": 3, "text": "b"}}})");
    lib.store().saveTextLines(readNow(lib, "01.png"), kFolder, "01.png");
    auto sidecar = decodeJson<OCRSidecar>(lib.readFile(ocr));
    EXPECT_FALSE(sidecar.version);  // a stale file stays stale for the indexing pass to rewrite
    EXPECT_EQ(sidecar.screens.size(), 2u);

    // An entry without mtime makes the file unreadable, so it is replaced whole by a version-2
    // file holding only the new entry.
    lib.writeFile(ocr, R"({"screens": {"02.png": {"text": "no mtime"}}})");
    lib.store().saveTextLines(readNow(lib, "01.png"), kFolder, "01.png");
    sidecar = decodeJson<OCRSidecar>(lib.readFile(ocr));
    EXPECT_EQ(sidecar.version, 2);
    EXPECT_EQ(sidecar.screens.size(), 1u);
    EXPECT_TRUE(sidecar.screens.count("01.png"));

    FlowStore failing = lib.store();
    failing.recordWriter = [](const QByteArray&, const QString& p) {
        throw FileError(FileError::Kind::writeFailed, p, "injected");
    };
    // A failing sidecar write is reported as false rather than thrown, unlike the record updates.
    EXPECT_FALSE(failing.saveTextLines(readNow(lib, "02.png"), kFolder, "02.png"));
}
