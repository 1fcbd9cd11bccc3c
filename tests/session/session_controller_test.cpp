/*
 * Runs a capture session controller end to end against a temporary library. Each test builds a
 * controller from a store, a fake camera and a ticking clock. It then starts a session that stages
 * numbered stills and clips in a hidden staging folder, and stops, cancels or resumes it.
 * Afterwards it checks the saved flow's files, its record and the library index. Faults come from
 * two places: a wrapped store whose chosen operation throws while armed, and a global file-step
 * hook that fails or kills the process at chosen file operations.
 */
#include "session/session_controller.h"
#include "session/session_error.h"
#include "platform/file_error.h"
#include "platform/file_steps.h"
#include "platform/file_system.h"
#include "json/json_error.h"
#include "storage/change_will_finish_error.h"
#include "storage/stale_target_error.h"
#include "storage/store_journal.h"
#include "storage/store_faults.h"
#include "support/temp_library.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>

using namespace zembra;
using zembra::test::TempLibrary;
using zembra::test::injectedError;
using zembra::test::tree;

namespace {

// A grab that hands out a different small picture each time, or nothing once `empty` is set.
struct FakeCamera {
    // Counts frames handed out. The count sets both the colour and the width of each frame, so
    // consecutive stills differ in bytes and in size.
    int taken = 0;
    bool empty = false;
    // Widths cycle through 6, 7 and 8, chosen by the count before its increment: the first still
    // is 6 wide, the second 7, the third 8 and the fourth 6 again. Later width assertions are
    // traced from this cycle.
    QImage grab()
    {
        // An empty image is a camera with no frame; addCapture then refuses to stage a still.
        if (empty)
            return {};
        QImage image(6 + taken % 3, 4, QImage::Format_RGB32);
        // The pre-increment gives red values 10, 20, 30 and so on, so no two stills share bytes.
        // This lets byte comparisons tell which staged file ended up under which name.
        image.fill(qRgb(10 * ++taken, 20, 30));
        return image;
    }
};

// A clock that ticks one second per reading, from a fixed start.
struct TickingClock {
    // Each reading returns the current value and then adds one, so every capture gets a strictly
    // later time than the one before.
    double next = 700000000;
    Date operator()() { return Date{next++}; }
};

// Which of the store's replaceable operations fails, while `armed`.
struct Faults {
    // Matched by faultyStore against "index", "staging removal", "parent", "flow folder",
    // "staging", "second move" and "meta". Any other label, such as "journal", injects nothing
    // through the store.
    QString step;
    // Tests clear this to let the same store succeed on retry without building a new controller.
    bool armed = true;
    // Counts file moves only while the "second move" fault is armed, so exactly the second such
    // move throws and every later one goes through.
    int moves = 0;
};

// Each replaceable store operation calls its default unless the armed fault names its step. In
// that case it throws an injected FileError of the matching kind. Because the Faults are shared, a
// test can disarm them after the store has been handed to a controller.
FlowStore faultyStore(const TempLibrary& lib, const std::shared_ptr<Faults>& f)
{
    // The lambda holds the shared pointer, not a copy of its fields, so later changes to armed or
    // step affect the store that was already built.
    const auto failing = [f](const QString& step) { return f->armed && f->step == step; };
    FlowStore store(
        lib.root(),
        [failing, write = FlowStore::defaultIndexWriter()](const QByteArray& data, const QString& path) {
            if (failing("index"))
                throw injectedError(FileError::Kind::writeFailed, path);
            write(data, path);
        },
        FlowStore::defaultFolderMover(),
        [failing, remove = FlowStore::defaultFolderRemover()](const QString& path) {
            // Only staging paths fail, so removals inside the library still work and only the
            // staging clean-up after a save is hit.
            if (failing("staging removal") && path.contains(QLatin1String(".inprogress")))
                throw injectedError(FileError::Kind::removeFailed, path);
            remove(path);
        },
        [failing, create = FlowStore::defaultDirectoryCreator()](const QString& path, bool intermediates) {
            // Three directory faults are told apart by the call: "parent" hits creation with
            // intermediates outside staging, "flow folder" hits creation without intermediates,
            // and "staging" hits any staging path.
            const bool staging = path.contains(QLatin1String(".inprogress"));
            if ((failing("parent") && intermediates && !staging) || (failing("flow folder") && !intermediates) ||
                (failing("staging") && staging))
                throw injectedError(FileError::Kind::createFailed, path);
            create(path, intermediates);
        });
    // The file mover and record writer are replaced as members after construction rather than
    // passed to the constructor.
    store.fileMover = [f, failing, move = FlowStore::defaultFileMover()](const QString& from, const QString& to) {
        // The counter is incremented only when this fault is armed, because && short-circuits, so
        // counting begins at arming.
        if (failing("second move") && ++f->moves == 2)
            throw injectedError(FileError::Kind::moveFailed, to);
        move(from, to);
    };
    store.recordWriter = [failing, write = FlowStore::defaultRecordWriter()](const QByteArray& data, const QString& path) {
        if (failing("meta"))
            throw injectedError(FileError::Kind::writeFailed, path);
        write(data, path);
    };
    return store;
}

class SessionTest : public ::testing::Test {
protected:
    // Captures this, so the fixture's camera and clock are shared by every controller it makes and
    // must outlive them.
    std::unique_ptr<SessionController> make(FlowStore store)
    {
        return std::make_unique<SessionController>(
            std::move(store), [this] { return camera.grab(); }, [this] { return clock(); });
    }
    // The library's plain store, with no injected faults.
    std::unique_ptr<SessionController> make() { return make(lib.store()); }

    // Takes a still and waits until it joined.
    static void still(SessionController& session)
    {
        // addCapture only asks for a still. Waiting lets the still be written and joined before
        // the next assertion looks at staging or counts.
        ASSERT_TRUE(session.addCapture());
        session.waitForStills();
    }
    // Reserves a clip, writes a stand-in movie file into it and commits it.
    static void clip(SessionController& session, const QByteArray& bytes = "movie")
    {
        // The reserved path is where the clip's file must be before commitVideo. Committing with
        // no file there drops the clip, as ClipsWithoutAFile shows.
        const std::optional<QString> path = session.beginVideo(0, 0);
        ASSERT_TRUE(path);
        FileSystem::writeFileAtomically(*path, bytes);
        ASSERT_TRUE(session.commitVideo());
    }
    // Every file of the staging folder with its bytes.
    static std::map<QString, QByteArray> staged(const SessionController& session)
    {
        std::map<QString, QByteArray> files;
        // Hidden files are included so nothing staged escapes the snapshot. Equal maps before and
        // after a refused stop prove staging was left byte for byte as it was.
        for (const QString& name : QDir(*session.stagingDir()).entryList(QDir::Files | QDir::Hidden))
            files[name] = FileSystem::readFile(*session.stagingDir() + QLatin1Char('/') + name);
        return files;
    }
    QStringList libraryTree() const
    {
        QStringList all = tree(lib.root());
        // Staging sits under .inprogress inside the library root, so it is dropped to compare only
        // the library proper.
        all.removeIf([](const QString& p) { return p.startsWith(QLatin1String(".inprogress")); });
        return all;
    }
    static QStringList filenames(const FlowMeta& meta)
    {
        // Screen file names in record order, which is how the tests check numbering after a save.
        QStringList names;
        for (const ScreenRef& s : meta.screens)
            names << s.filename;
        return names;
    }

    // A fresh temporary library root for each test.
    TempLibrary lib;
    FakeCamera camera;
    TickingClock clock;
};

}  // namespace

// Stills 01, 02 and 03 are staged and 02 is then deleted. The saved flow holds 01 and 02, and its
// 02 has the old 03's bytes. Saving renumbers by join order, while staging keeps its gap and
// nextIndex stays 4.
TEST_F(SessionTest, StagesStillsAndSavesThemAsANewFlowRenumberedInJoinOrder)
{
    auto session = make();
    session->start();
    const QString id = *session->sessionID();
    // The session ID is an uppercase UUID string, and the staging folder is named after it.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(id).hasMatch());
    EXPECT_EQ(*session->stagingDir(), lib.path(".inprogress/" + id));
    // Kept to check that the record's date is when the session started, not when it stopped.
    const Date started = *session->startedAt();

    still(*session);
    still(*session);
    still(*session);
    // Taken before the deletion, so the bytes of 03.png can be looked up under its new name after
    // the save.
    const auto files = staged(*session);
    session->deleteStaged("02.png");
    // Deleting a staged still lowers the count but gives no number back: the next still would
    // still be 04.
    EXPECT_EQ(session->screenCount(), 2);
    EXPECT_EQ(session->stagedThumbnails(), QStringList({lib.path(".inprogress/" + id + "/01.png"),
                                                       lib.path(".inprogress/" + id + "/03.png")}));
    EXPECT_EQ(session->nextIndex(), 4);

    // The request holds the application, flow name, category and device name, in that order.
    // Padded names are trimmed and slugged into photo-editor/uncategorized/sign-up. A blank
    // category gives "uncategorized" in the path and no category in the record.
    const std::optional<QString> folder = session->stop({QStringLiteral("  Photo Editor "), QStringLiteral(" Sign Up "),
                                                         QStringLiteral(" "), QStringLiteral(" Pixel 7 ")});
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, lib.path("photo-editor/uncategorized/sign-up"));
    EXPECT_EQ(lib.readFile("photo-editor/uncategorized/sign-up/01.png"), files.at("01.png"));
    EXPECT_EQ(lib.readFile("photo-editor/uncategorized/sign-up/02.png"), files.at("03.png"));
    EXPECT_FALSE(lib.exists(".inprogress/" + id));
    EXPECT_FALSE(session->isRecording());
    EXPECT_TRUE(session->stagedThumbnails().isEmpty());
    EXPECT_EQ(session->screenCount(), 2) << "the count stays until the next start";

    const FlowMeta meta = lib.store().readMeta("photo-editor/uncategorized/sign-up");
    EXPECT_EQ(meta.id, id);
    EXPECT_EQ(meta.application, QStringLiteral("Photo Editor"));
    EXPECT_EQ(meta.name, "Sign Up");
    EXPECT_FALSE(meta.categoryL1);
    EXPECT_EQ(meta.deviceName, QStringLiteral(" Pixel 7 ")) << "the device name is kept as given";
    EXPECT_EQ(meta.date, started);
    // The third still was taken with count 2, so 6 + 2 = 8. The earlier, deleted still does not
    // decide the size.
    EXPECT_EQ(meta.width, 8) << "the size of the last still";
    EXPECT_EQ(meta.height, 4);
    EXPECT_EQ(filenames(meta), QStringList({"01.png", "02.png"}));
    EXPECT_LT(meta.screens[0].capturedAt, meta.screens[1].capturedAt);
    EXPECT_FALSE(meta.preservesWhenEmpty || meta.figmaFileURL || meta.screensRenumberedAt);

    // The index gains one entry whose screen count matches the saved files.
    const LibraryIndex index = lib.store().loadIndexSnapshotForMutation().index;
    ASSERT_EQ(index.flows.size(), 1u);
    EXPECT_EQ(index.flows[0].folderName, "photo-editor/uncategorized/sign-up");
    EXPECT_EQ(index.flows[0].id, id);
    EXPECT_EQ(index.flows[0].screenCount, 2);
}

TEST_F(SessionTest, AStillTakenDuringAClipComesBeforeTheClip)
{
    auto session = make();
    session->start();
    still(*session);
    // 01.png is the still. Beginning the clip reserves 02 for it at once, even though it only
    // joins when it is committed.
    const std::optional<QString> clipPath = session->beginVideo(1179, 2556);
    ASSERT_TRUE(clipPath);
    EXPECT_TRUE(clipPath->endsWith("/02.mov"));
    EXPECT_TRUE(session->isRecordingVideo());
    // Only one clip may be reserved at a time.
    EXPECT_FALSE(session->beginVideo(10, 10)) << "one clip at a time";
    // Gets 03 because 02 is reserved. On save it becomes 02.png: it joined before the clip, which
    // joins at commit and becomes 03.mov.
    still(*session);  // 03.png, staged while the clip records
    FileSystem::writeFileAtomically(*clipPath, "movie");
    EXPECT_TRUE(session->commitVideo());
    EXPECT_FALSE(session->isRecordingVideo());

    const auto files = staged(*session);
    const QString folder = *session->stop({std::nullopt, QStringLiteral("Clip"), std::nullopt, std::nullopt});
    EXPECT_EQ(filenames(lib.store().readMeta("uncategorized/uncategorized/clip")), QStringList({"01.png", "02.png", "03.mov"}));
    EXPECT_EQ(FileSystem::readFile(folder + "/02.png"), files.at("03.png"));
    EXPECT_EQ(FileSystem::readFile(folder + "/03.mov"), "movie");
    const FlowMeta meta = lib.store().readMeta("uncategorized/uncategorized/clip");
    // The still staged as 03 was the second one taken (count 1), so the width is 6 + 1 = 7.
    EXPECT_EQ(meta.width, 7) << "the still taken after the clip began decides the size";
}

TEST_F(SessionTest, ClipsWithoutAFileAreDroppedAndTheirNumbersStayUsed)
{
    auto session = make();
    session->start();
    // The reservation uses number 01, whether or not the clip ever commits.
    ASSERT_TRUE(session->beginVideo(0, 0));
    EXPECT_FALSE(session->commitVideo());
    EXPECT_FALSE(session->isRecordingVideo());
    EXPECT_EQ(session->screenCount(), 0);
    EXPECT_FALSE(session->commitVideo()) << "nothing is reserved any more";
    still(*session);
    // The dropped clip's 01 stays used, so the first still is numbered 02.
    EXPECT_EQ(session->stagedThumbnails().value(0).section('/', -1), "02.png");
}

TEST_F(SessionTest, TheCounterWidensPastNinetyNine)
{
    auto session = make();
    session->start();
    // 99 dropped clips use numbers 1 through 99.
    for (int i = 1; i <= 99; ++i) {
        ASSERT_TRUE(session->beginVideo(0, 0));
        ASSERT_FALSE(session->commitVideo());
    }
    still(*session);
    // Number 100 is written with three digits, so names widen rather than wrap. Saving renumbers
    // it to 01, as checked below.
    EXPECT_TRUE(session->stagedThumbnails().value(0).endsWith("/100.png"));
    EXPECT_EQ(session->nextIndex(), 101);
    const QString folder = *session->stop({std::nullopt, QStringLiteral("Long"), std::nullopt, std::nullopt});
    EXPECT_TRUE(QFile::exists(folder + "/01.png"));
}

TEST_F(SessionTest, NothingStagedSavesNothingAndRemovesStaging)
{
    auto session = make();
    session->start();
    const QString staging = *session->stagingDir();
    // From here the camera yields no frame, so nothing is ever staged.
    camera.empty = true;
    EXPECT_FALSE(session->addCapture()) << "no frame, no still";
    // Stop with nothing staged returns no folder and still ends the session.
    EXPECT_FALSE(session->stop({std::nullopt, QStringLiteral("Empty"), std::nullopt, std::nullopt}));
    EXPECT_FALSE(QFile::exists(staging));
    // No index is written when nothing is saved.
    EXPECT_FALSE(lib.exists("index.json"));
    EXPECT_FALSE(session->isRecording());
}

TEST_F(SessionTest, BlankNamesGiveTheDefaultNameAndUniqueFolders)
{
    auto session = make();
    // The first round gives a blank name and gets a dated default name. The second saves "Search"
    // into maps/find/search.
    for (int round = 0; round < 2; ++round) {
        session->start();
        still(*session);
        session->stop({QStringLiteral("Maps"), round == 0 ? QStringLiteral(" \n") : QStringLiteral("Search"),
                       QStringLiteral("Find"), std::nullopt});
    }
    session->start();
    still(*session);
    // "search" slugs to the same folder as round two's "Search", so this third flow gets the -2
    // suffix rather than replacing it.
    const QString second = *session->stop({QStringLiteral("Maps"), QStringLiteral("search"), QStringLiteral("Find"), std::nullopt});
    EXPECT_EQ(second, lib.path("maps/find/search-2"));

    const LibraryIndex index = lib.store().loadIndexSnapshotForMutation().index;
    ASSERT_EQ(index.flows.size(), 3u);
    const FlowMeta first = lib.store().readMeta(index.flows[0].folderName);
    // The default name uses the session date in local time. The expectation repeats that
    // conversion so the test does not depend on the machine's time zone.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(first.date.unixSeconds() * 1000), Qt::LocalTime);
    EXPECT_EQ(first.name, "Flow " + local.toString("yyyy-MM-dd HH.mm.ss"));
    EXPECT_TRUE(QRegularExpression("^Flow \\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d$").match(first.name).hasMatch());
    // All three flows share Maps/Find, so the index holds a single category.
    EXPECT_EQ(index.categories.size(), 1u);
}

TEST_F(SessionTest, AppendingNumbersAfterTheHighestScreenAndNeverReplacesOne)
{
    // The flow's files are made 01, 02 and 05 with a gap, so the test can show that appending
    // numbers after the highest name, not after the count.
    lib.addFlow("maps/find/search", "Search", QStringLiteral("Maps"), QStringLiteral("Find"), 3);
    // A flow whose files are 01, 02 and 05, as after a screen operation that could not renumber.
    FlowMeta meta = lib.store().readMeta("maps/find/search");
    lib.writeFile("maps/find/search/05.png", "five");
    FileSystem::removeItem(lib.path("maps/find/search/03.png"));
    meta.screens[2].filename = "05.png";
    meta.width = 100;
    meta.height = 200;
    lib.store().writeMeta(meta, "maps/find/search");
    const QByteArray before = lib.readFile("maps/find/search/02.png");

    auto session = make();
    // Starting with a folder makes the session append to that flow instead of making a new one.
    session->start(QStringLiteral("maps/find/search"));
    EXPECT_EQ(session->appendTarget(), QStringLiteral("maps/find/search"));
    still(*session);
    clip(*session);
    // When appending, the names in the stop request do not rename or move the flow.
    const QString folder = *session->stop({QStringLiteral("ignored"), QStringLiteral("ignored"), std::nullopt, std::nullopt});
    EXPECT_EQ(folder, lib.path("maps/find/search"));

    const FlowMeta after = lib.store().readMeta("maps/find/search");
    // New screens take 06 and 07, after 05. Existing files keep their names and bytes.
    EXPECT_EQ(filenames(after), QStringList({"01.png", "02.png", "05.png", "06.png", "07.mov"}));
    EXPECT_EQ(lib.readFile("maps/find/search/05.png"), "five");
    EXPECT_EQ(lib.readFile("maps/find/search/02.png"), before);
    EXPECT_EQ(lib.readFile("maps/find/search/07.mov"), "movie");
    EXPECT_EQ(after.id, meta.id);
    EXPECT_EQ(after.name, "Search");
    // The one still of this session was the first taken (count 0), so the width is 6 and replaces
    // the record's 100.
    EXPECT_EQ(after.width, 6) << "the session recorded a size";
    EXPECT_EQ(lib.store().loadIndexSnapshotForMutation().index.flows.at(0).screenCount, 5);
}

TEST_F(SessionTest, AppendingKeepsTheSizeWhenTheSessionRecordedNone)
{
    lib.addFlow("maps/find/search", "Search", QStringLiteral("Maps"), QStringLiteral("Find"), 1);
    FlowMeta meta = lib.store().readMeta("maps/find/search");
    meta.width = 100;
    meta.height = 200;
    lib.store().writeMeta(meta, "maps/find/search");
    auto session = make();
    session->start(QStringLiteral("maps/find/search"));
    // Only a clip is staged, so the session recorded no still size and the flow keeps 100.
    clip(*session);
    session->stop({});
    const FlowMeta after = lib.store().readMeta("maps/find/search");
    EXPECT_EQ(after.width, 100);
    EXPECT_EQ(filenames(after), QStringList({"01.png", "02.mov"}));
}

TEST_F(SessionTest, AnUnreadableAppendTargetKeepsTheSessionAndItsScreens)
{
    lib.addFlow("maps/find/search", "Search", QStringLiteral("Maps"), QStringLiteral("Find"), 1);
    // A record that is not valid JSON makes the append target unreadable.
    lib.writeFile("maps/find/search/meta.json", "{ not json");
    auto session = make();
    session->start(QStringLiteral("maps/find/search"));
    still(*session);
    const auto files = staged(*session);
    // The stop is refused with the parse error, and nothing in staging or the flow changes.
    EXPECT_THROW(session->stop({}), JsonError);
    EXPECT_TRUE(session->isRecording());
    EXPECT_EQ(staged(*session), files);
    EXPECT_EQ(session->screenCount(), 1);
    EXPECT_EQ(lib.readFile("maps/find/search/meta.json"), "{ not json");

    FileSystem::removeItem(lib.path("maps/find/search/meta.json"));
    // A record that is gone entirely is refused as a file error, and the session still runs.
    EXPECT_THROW(session->stop({}), FileError) << "a missing record is reported too";
    EXPECT_TRUE(session->isRecording());
}

// The flow appended to is deleted, or its folder taken by another flow, while the session runs:
// the refused stop adds nothing and drops the target (the session goes on), and the next stop
// makes a new flow of the screens as they were staged.
TEST_F(SessionTest, ScreensForAFlowThatWentAwayAreSavedAsANewFlow)
{
    // Both cases share this folder, so "taken" means a different flow, with a new id, now sits
    // where the target was.
    const QString folder = QStringLiteral("maps/find/search");
    const struct {
        const char* what;
        std::function<void(TempLibrary&)> meanwhile;
    } cases[] = {
        {"deleted", [&](TempLibrary& l) { FileSystem::removeItem(l.path(folder)); }},
        {"its folder taken", [&](TempLibrary& l) {
             FileSystem::removeItem(l.path(folder));
             l.addFlow(folder, "Search", QStringLiteral("Maps"), QStringLiteral("Find"), 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own library, so the controller is built here directly rather than
        // through make.
        TempLibrary fresh;
        const FlowMeta meta = fresh.addFlow(folder, "Search", QStringLiteral("Maps"), QStringLiteral("Find"), 2);
        SessionController session(fresh.store(), [this] { return camera.grab(); }, [this] { return clock(); });
        QSignalSpy gone(&session, &SessionController::appendTargetGone);
        // Passing the target's id lets the stop notice a folder that now holds another flow.
        session.start(folder, meta.id);
        still(session);
        clip(session);
        const auto files = staged(session);
        // Changes the library after the screens were staged and before the stop.
        c.meanwhile(fresh);

        // Refused as stale, and the target is dropped with a single appendTargetGone signal, while
        // staging is kept.
        EXPECT_THROW(session.stop({}), StaleTargetError);
        EXPECT_EQ(gone.count(), 1);
        EXPECT_TRUE(session.isRecording());
        EXPECT_EQ(session.appendTarget(), std::nullopt);
        EXPECT_EQ(staged(session), files);

        const std::optional<QString> saved =
            session.stop({QStringLiteral("Maps"), QStringLiteral("Search again"), std::nullopt, std::nullopt});
        ASSERT_TRUE(saved);
        EXPECT_EQ(*saved, fresh.path("maps/uncategorized/search-again"));
        const FlowMeta made = fresh.store().readMeta("maps/uncategorized/search-again");
        ASSERT_EQ(filenames(made), QStringList({"01.png", "02.mov"}));
        EXPECT_EQ(fresh.readFile("maps/uncategorized/search-again/01.png"), files.at("01.png"));
        EXPECT_EQ(fresh.readFile("maps/uncategorized/search-again/02.mov"), files.at("02.mov"));
        EXPECT_NE(made.id, meta.id);
    }
}

// Every step of saving that can fail before the record is written leaves the library as it
// was and the session running with its staged files, and saving again after the fault is gone
// makes the whole flow. A failing index, once the record is written, leaves the flow saved: the
// session ends, told that the next open finishes it, which it does.
TEST_F(SessionTest, AFailingSaveStepLeavesStagingIntactAndCanBeRetried)
{
    struct Row {
        const char* step;
        bool append;
    };
    // Each row names a fault step and whether the session appends to an existing two-screen flow
    // or makes maps/go/route.
    const Row rows[] = {{"parent", false}, {"flow folder", false}, {"second move", false}, {"meta", false},
                        {"journal", false}, {"index", false},  {"second move", true},  {"meta", true},
                        {"index", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.step) + (row.append ? " (append)" : " (new flow)"));
        // Only an index failure comes after the record is written, so only then does the flow
        // stand.
        const bool stands = std::string(row.step) == "index";
        TempLibrary fresh;
        if (row.append)
            fresh.addFlow("maps/find/search", "Search", QStringLiteral("Maps"), QStringLiteral("Find"), 2);
        const auto faults = std::make_shared<Faults>();
        faults->step = row.step;
        // The journal is written by the file layer itself: failed through its steps.
        const bool journal = std::string(row.step) == "journal";
        if (journal) {
            FileSteps::setHook([faults](FileSteps::Step, const QString& path) {
                // Fails every file step on a journal path with EIO while armed. The expected
                // message below carries strerror(EIO) for this row.
                return faults->armed && path.contains(QStringLiteral("/.zembra-journal-")) ? EIO : 0;
            });
        }
        // Clears the global hook when the iteration ends, even on an early return, so no later row
        // or test inherits it.
        const auto unhook = qScopeGuard([] { FileSteps::setHook({}); });
        SessionController session(faultyStore(fresh, faults), [this] { return camera.grab(); }, [this] { return clock(); });
        session.start(row.append ? std::optional<QString>("maps/find/search") : std::nullopt);
        // Still 01, clip 02 and still 03: three screens, or five once appended to the two-screen
        // flow.
        still(session);
        clip(session);
        still(session);
        const auto files = staged(session);
        QStringList before = tree(fresh.root());
        before.removeIf([](const QString& p) { return p.startsWith(QLatin1String(".inprogress")); });
        // A new library may have no index yet, so absence is captured as empty bytes for the
        // comparison after the fault.
        const QByteArray indexBefore = fresh.exists("index.json") ? fresh.readFile("index.json") : QByteArray();
        const QByteArray metaBefore = row.append ? fresh.readFile("maps/find/search/meta.json") : QByteArray();
        const QString folderName = row.append ? QStringLiteral("maps/find/search") : QStringLiteral("maps/go/route");

        const SessionController::StopRequest request{QStringLiteral("Maps"), QStringLiteral("Route"), QStringLiteral("Go"),
                                                     std::nullopt};
        // Index failure: the stop throws ChangeWillFinishError, but the session has ended and
        // staging is gone, because the flow was saved.
        if (stands) {
            const QString staging = *session.stagingDir();
            EXPECT_THROW(session.stop(request), ChangeWillFinishError);
            EXPECT_FALSE(session.isRecording()) << "the screens are saved";
            EXPECT_FALSE(QFile::exists(staging));
            faults->armed = false;
            // Opening the journal with the fault disarmed finishes the change, after which the
            // index lists the flow with its full count.
            JournalRun::open(fresh.store());
            const auto flows = fresh.store().loadIndexSnapshotForMutation().index.flows;
            EXPECT_TRUE(std::any_of(flows.begin(), flows.end(), [&](const FlowSummary& f) {
                return f.folderName == folderName && f.screenCount == (row.append ? 5 : 3);
            })) << "the next open indexes the flow";
            const FlowMeta meta = fresh.store().readMeta(folderName);
            EXPECT_EQ(meta.screens.size(), row.append ? 5u : 3u);
            // The last screen is matched by the bytes of the third still, whatever name
            // renumbering gave it.
            EXPECT_EQ(fresh.readFile(folderName + "/" + meta.screens.back().filename), files.at("03.png"));
            continue;
        }
        try {
            session.stop(request);
            ADD_FAILURE() << "the stop was not refused";
        } catch (const FileError& e) {
            // Told by the flow, as its user knows it and where it is, never by a hidden staging
            // file, nor by a folder or record of a new flow that the undo took away again.
            const QString flow = row.append ? QStringLiteral("“Search” in “%1”").arg(fresh.path(folderName))
                                            : QStringLiteral("the new flow “Route”");
            const QString reason = journal ? QString::fromLocal8Bit(std::strerror(EIO)) : QStringLiteral("injected failure");
            // A folder that can't be made is the user's own, and named: something may be in its way.
            const QString notMade = std::string(row.step) == "parent"        ? fresh.path("maps/go")
                                    : std::string(row.step) == "flow folder" ? fresh.path(folderName)
                                                                             : QString();
            const QString told = notMade.isEmpty()
                ? QStringLiteral("Couldn’t move the screens into %1: %2").arg(flow, reason)
                : QStringLiteral("Couldn’t move the screens into %1. Couldn’t create “%2”: %3.").arg(flow, notMade, reason);
            EXPECT_EQ(e.text().toStdString(), told.toStdString());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not a file error: " << e.what();
        }
        // A refused stop keeps the session, its three screens and its staged bytes.
        EXPECT_TRUE(session.isRecording());
        EXPECT_EQ(session.screenCount(), 3);
        EXPECT_EQ(staged(session), files);
        QStringList after = tree(fresh.root());
        after.removeIf([](const QString& p) { return p.startsWith(QLatin1String(".inprogress")); });
        // The library tree and index match their earlier state, so any partial work was undone.
        EXPECT_EQ(after, before);
        EXPECT_EQ(fresh.exists("index.json") ? fresh.readFile("index.json") : QByteArray(), indexBefore);
        if (row.append) {
            EXPECT_EQ(fresh.readFile("maps/find/search/meta.json"), metaBefore);
        }

        // The same store now succeeds, and the retry saves the whole flow from the kept staging.
        faults->armed = false;
        const QString staging = *session.stagingDir();
        const std::optional<QString> folder = session.stop(request);
        ASSERT_TRUE(folder);
        EXPECT_FALSE(session.isRecording());
        const FlowMeta meta = fresh.store().readMeta(folderName);
        EXPECT_EQ(meta.screens.size(), row.append ? 5u : 3u);
        EXPECT_EQ(fresh.readFile(folderName + "/" + meta.screens.back().filename), files.at("03.png"));
        // The second-to-last screen is the clip, since it joined before the last still.
        EXPECT_EQ(fresh.readFile(folderName + "/" + meta.screens[meta.screens.size() - 2].filename), "movie");
        EXPECT_FALSE(QFile::exists(staging)) << "staging is removed last";
    }
}

TEST_F(SessionTest, AStagingFolderThatWontGoAwayDoesNotUndoTheSavedFlow)
{
    const auto faults = std::make_shared<Faults>();
    // Only the removal of staging after the save fails.
    faults->step = "staging removal";
    auto session = make(faultyStore(lib, faults));
    session->start();
    still(*session);
    const QString staging = *session->stagingDir();
    const std::optional<QString> folder = session->stop({std::nullopt, QStringLiteral("Kept"), std::nullopt, std::nullopt});
    // The save still succeeds and the session ends, even though its staging folder remains.
    ASSERT_TRUE(folder);
    EXPECT_FALSE(session->isRecording());
    EXPECT_EQ(lib.store().readMeta("uncategorized/uncategorized/kept").screens.size(), 1u);
    // The leftover staging holds no screens, so it is not offered as a session to recover.
    EXPECT_TRUE(session->leftoverSessions().empty()) << "what is left holds no screen";
    EXPECT_TRUE(QFile::exists(staging));
}

// A Stop killed while its captures were on their way into the flow, before or after its commit
// mark, leaves its change pending. Its session is not offered while that is so; stopping it
// again, in the same session or a resumed one, settles it first: every capture ends in one
// flow, byte for byte, never in two.
TEST_F(SessionTest, AStopLeftPendingIsSettledBeforeItsCapturesAreSavedOrOffered)
{
    const QString flow = QStringLiteral("uncategorized/uncategorized/kept");
    // Every row stops into the same new flow, so "one flow" can be checked by the index size.
    const SessionController::StopRequest request{std::nullopt, QStringLiteral("Kept"), std::nullopt, std::nullopt};
    struct Row {
        const char* killed;
        bool committed;  // killed writing the record, after the commit mark; else after the first move
        bool resumed;    // stopped again by a window that resumes the session; else by the same session
    };
    const Row rows[] = {{"after the first move, stopped again", false, false},
                        {"after the first move, resumed", false, true},
                        {"after the commit mark, stopped again", true, false},
                        {"after the commit mark, resumed", true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.killed);
        TempLibrary fresh;
        auto session = make(fresh.store());
        session->start();
        still(*session);
        clip(*session);
        still(*session);
        const QString id = *session->sessionID();
        const auto files = staged(*session);

        const QString inFlow = fresh.path(flow) + QLatin1Char('/');
        // The child runs the stop with a kill hook. The parent keeps its own copy of the
        // controller, not touched by the child's work except through the disk.
        const pid_t pid = ::fork();
        if (pid == 0) {
            FileSteps::setHook([&](FileSteps::Step step, const QString& path) {
                // Committed rows die at the first file created inside the flow folder. The others
                // die renaming the clip, 02.mov, into the flow.
                if (row.committed ? step == FileSteps::Step::create && path.startsWith(inFlow)
                                  : step == FileSteps::Step::rename && path == inFlow + "02.mov")
                    ::raise(SIGKILL);
                return 0;
            });
            try {
                session->stop(request);
            } catch (const std::exception&) {
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the Stop was not killed";
        // The killed stop leaves exactly one pending journal change.
        ASSERT_EQ(JournalRun::pending(fresh.store()).size(), 1);

        std::optional<QString> saved;
        if (row.resumed) {
            // Destroying the controller leaves its staging behind, the way a closed window would.
            session.reset();
            // A session whose stop is pending is not offered for recovery.
            EXPECT_TRUE(SessionController::leftoversIn(fresh.root()).empty()) << "offered while its Stop is pending";
            session = make(fresh.store());
            if (row.committed) {
                // Once committed, the captures belong to the flow, so there is nothing left to
                // resume.
                EXPECT_THROW(session->resume(id), SessionError) << "its captures are in the flow: nothing to resume";
            } else {
                // Resuming settles the pending change first, then reloads the three staged
                // screens.
                session->resume(id);
                EXPECT_EQ(session->screenCount(), 3);
                saved = session->stop(request);
            }
        } else {
            // Stopping the same session again settles the pending change before saving.
            saved = session->stop(request);
        }
        EXPECT_FALSE(session->isRecording());
        if (saved) {
            EXPECT_EQ(*saved, fresh.path(flow));
        }
        EXPECT_TRUE(JournalRun::pending(fresh.store()).isEmpty());
        // Each capture ends up once, byte for byte, in a single flow, never split across two.
        EXPECT_EQ(fresh.store().loadIndexSnapshotForMutation().index.flows.size(), 1u) << "one flow";
        const FlowMeta meta = fresh.store().readMeta(flow);
        EXPECT_EQ(filenames(meta), QStringList({"01.png", "02.mov", "03.png"}));
        EXPECT_EQ(fresh.readFile(flow + "/01.png"), files.at("01.png"));
        EXPECT_EQ(fresh.readFile(flow + "/02.mov"), files.at("02.mov"));
        EXPECT_EQ(fresh.readFile(flow + "/03.png"), files.at("03.png"));
        EXPECT_TRUE(SessionController::leftoversIn(fresh.root()).empty());
    }
}

TEST_F(SessionTest, StartFailureLeavesTheControllerIdle)
{
    const auto faults = std::make_shared<Faults>();
    // Making the staging folder fails, so start throws.
    faults->step = "staging";
    auto session = make(faultyStore(lib, faults));
    EXPECT_THROW(session->start(), FileError);
    EXPECT_FALSE(session->isRecording());
    // A failed start leaves no session ID and refuses captures.
    EXPECT_FALSE(session->sessionID());
    EXPECT_FALSE(session->addCapture());
}

// Another program's open takes a new session's folder, with nothing in it yet, for one left
// empty and removes it before the session has locked it: the session makes it again, and
// its stills are saved.
TEST_F(SessionTest, AStagingFolderRemovedBeforeItIsLockedIsMadeAgain)
{
    int made = 0;
    FlowStore store = lib.store();
    // After the first staging folder is made, removeEmptyLeftovers deletes it while it is still
    // empty, as another program's clean-up would.
    store.directoryCreator = [&, create = FlowStore::defaultDirectoryCreator()](const QString& path, bool intermediates) {
        create(path, intermediates);
        if (path.contains(QLatin1String(".inprogress/")) && ++made == 1)
            SessionController::removeEmptyLeftovers(lib.root());
    };
    auto session = make(store);
    session->start();
    // Two creations: start noticed the removal and made the folder again.
    EXPECT_EQ(made, 2);
    still(*session);
    still(*session);
    ASSERT_TRUE(session->stop({std::nullopt, QStringLiteral("Made again"), std::nullopt, std::nullopt}));
    EXPECT_EQ(lib.store().readMeta("uncategorized/uncategorized/made-again").screens.size(), 2u);
}

// The same clean-up between the folder's mkdir and the file layer's look that it is a folder:
// made again, as often as within reason; a folder that never stays is a failed Start.
TEST_F(SessionTest, AStagingFolderRemovedRightAfterItsMkdirIsMadeAgain)
{
    const struct {
        const char* what;
        int removals;
        bool starts;
    } cases[] = {{"once", 1, true}, {"every time", 1000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempLibrary fresh;
        std::atomic<int> made = 0;
        FileSteps::setHook([&, root = fresh.root()](FileSteps::Step step, const QString& path) {
            // Only staging folder makes are intercepted, and only until c.removals of them have
            // been handled.
            if (step != FileSteps::Step::makeFolder || !path.contains(QLatin1String("/.inprogress/")) ||
                made >= c.removals)
                return 0;
            ++made;
            // Makes the folder itself and removes it at once, so the controller sees a mkdir that
            // succeeded but a folder that is gone.
            if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
                return errno;
            SessionController::removeEmptyLeftovers(root);
            // Tells the file layer not to run its own mkdir for this step.
            return FileSteps::skip;  // its mkdir is the one above
        });
        const auto unhook = qScopeGuard([] { FileSteps::setHook({}); });
        auto session = make(fresh.store());
        if (!c.starts) {
            EXPECT_THROW(session->start(), FileError);
            EXPECT_FALSE(session->isRecording());
            // With 1000 removals, start gives up before exhausting them: the retries are bounded
            // and leave no staging behind.
            EXPECT_LT(made, c.removals) << "tried without end";
            EXPECT_TRUE(QDir(fresh.path(".inprogress")).isEmpty());
            continue;
        }
        session->start();
        EXPECT_EQ(made, 1);
        ASSERT_TRUE(session->isRecording());
        still(*session);
        still(*session);
        ASSERT_TRUE(session->stop({std::nullopt, QStringLiteral("Made again"), std::nullopt, std::nullopt}));
        EXPECT_EQ(fresh.store().readMeta("uncategorized/uncategorized/made-again").screens.size(), 2u);
    }
}

TEST_F(SessionTest, StopWaitsForTheClipBeingRecorded)
{
    auto session = make();
    int stopsAsked = 0;
    // Records each request to stop the running clip.
    session->setClipStopper([&] { ++stopsAsked; });
    QSignalSpy finished(session.get(), &SessionController::stopFinished);
    session->start();
    still(*session);
    const QString clipPath = *session->beginVideo(0, 0);
    // A direct stop refuses while a clip is reserved instead of dropping it.
    EXPECT_THROW(session->stop({}), SessionError) << "a direct stop never drops a clip";

    // A requested stop asks the clip to stop and waits. The session stays recording and stopping,
    // and takes no new captures.
    session->requestStop({std::nullopt, QStringLiteral("Wait"), std::nullopt, std::nullopt});
    EXPECT_EQ(stopsAsked, 1);
    EXPECT_TRUE(session->isRecording()) << "still waiting for the clip";
    EXPECT_TRUE(session->isStopping());
    EXPECT_FALSE(session->addCapture()) << "nothing joins a stopping session";
    EXPECT_EQ(finished.count(), 0);

    FileSystem::writeFileAtomically(clipPath, "movie");
    // Committing the clip completes the deferred stop, which reports the saved folder through
    // stopFinished.
    EXPECT_TRUE(session->commitVideo());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toString(), lib.path("uncategorized/uncategorized/wait"));
    EXPECT_FALSE(session->isRecording());
    EXPECT_EQ(filenames(lib.store().readMeta("uncategorized/uncategorized/wait")), QStringList({"01.png", "02.mov"}));
}

TEST_F(SessionTest, RequestedStopReportsAFailureAndKeepsTheSession)
{
    const auto faults = std::make_shared<Faults>();
    faults->step = "meta";
    auto session = make(faultyStore(lib, faults));
    QSignalSpy failed(session.get(), &SessionController::stopFailed);
    session->start();
    ASSERT_TRUE(session->addCapture());
    // The stop is deferred until the pending still is written, then fails at the record step.
    session->requestStop({});  // the still is still being written: the stop waits for it
    session->waitForStills();
    // The failure arrives through stopFailed. The session keeps running, is no longer stopping,
    // and keeps its still.
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.at(0).at(0).toString().contains("injected failure"));
    EXPECT_TRUE(session->isRecording());
    EXPECT_FALSE(session->isStopping());
    EXPECT_EQ(session->screenCount(), 1);
}

TEST_F(SessionTest, AStillThatCannotBeEncodedJoinsNothingAndGivesItsNumberBack)
{
    SessionController session(
        lib.store(), [this] { return camera.grab(); }, [this] { return clock(); },
        [](const QImage&) { return std::optional<SessionController::CapturedFrame>(); });
    QSignalSpy failed(&session, &SessionController::stillFailed);
    session.start();
    EXPECT_TRUE(session.addCapture());
    session.waitForStills();
    ASSERT_EQ(failed.count(), 1);
    // The failed still reports its reserved name and an empty second argument, and its number 01
    // is given back.
    EXPECT_EQ(failed.at(0).at(0).toString(), "01.png");
    EXPECT_EQ(failed.at(0).at(1).toString(), QString()) << "nothing for the user: there was no picture";
    EXPECT_EQ(session.screenCount(), 0);
    EXPECT_EQ(session.nextIndex(), 1);
}

TEST_F(SessionTest, CancelThrowsStagingAwayAndALateClipIsDeclined)
{
    auto session = make();
    session->start();
    still(*session);
    const QString staging = *session->stagingDir();
    ASSERT_TRUE(session->beginVideo(0, 0));
    // Cancelling with a clip reserved removes staging and drops the clip reservation.
    session->cancel();
    EXPECT_FALSE(QFile::exists(staging));
    EXPECT_FALSE(session->isRecording());
    EXPECT_FALSE(session->isRecordingVideo());
    EXPECT_EQ(session->screenCount(), 0);
    EXPECT_FALSE(session->startedAt());
    // A clip committed after cancel is declined.
    EXPECT_FALSE(session->commitVideo());
}

TEST_F(SessionTest, ScreensOfASessionThatNeverStoppedAreOfferedAndCanBeSaved)
{
    QString lostID;
    std::map<QString, QByteArray> lostFiles;
    {
        // This controller is destroyed at the end of the block without stop or cancel, leaving its
        // staging behind.
        auto crashed = make();
        crashed->start();
        still(*crashed);
        clip(*crashed);
        still(*crashed);
        lostID = *crashed->sessionID();
        lostFiles = staged(*crashed);
    }  // released without stop, as a crash would leave it

    auto session = make();
    session->start();
    still(*session);
    // Only other sessions' staging with screens is offered, never the running one's.
    const std::vector<LeftoverSession> leftovers = session->leftoverSessions();
    ASSERT_EQ(leftovers.size(), 1u) << "the running session is not offered";
    EXPECT_EQ(leftovers[0].sessionID, lostID);
    EXPECT_EQ(leftovers[0].filenames, QStringList({"01.png", "02.mov", "03.png"}));
    session->cancel();
    // Cancelling this session removes only its own staging folder.
    EXPECT_TRUE(lib.exists(".inprogress/" + lostID)) << "starting and ending other sessions never removes it";

    session->resume(lostID);
    EXPECT_TRUE(session->isRecording());
    EXPECT_EQ(session->screenCount(), 3);
    EXPECT_EQ(session->nextIndex(), 4);
    // Read from 03.png, the second still taken (count 1), which is 6 + 1 = 7 wide.
    EXPECT_EQ(session->lastWidth(), 7) << "read from the last staged still";
    still(*session);
    const QString folder = *session->stop({std::nullopt, QStringLiteral("Recovered"), std::nullopt, std::nullopt});
    const FlowMeta meta = lib.store().readMeta("uncategorized/uncategorized/recovered");
    // The recovered flow keeps the lost session's ID.
    EXPECT_EQ(meta.id, lostID);
    EXPECT_EQ(filenames(meta), QStringList({"01.png", "02.mov", "03.png", "04.png"}));
    EXPECT_EQ(FileSystem::readFile(folder + "/03.png"), lostFiles.at("03.png"));
    EXPECT_TRUE(session->leftoverSessions().empty());
    // Once saved, the session can no longer be resumed.
    EXPECT_THROW(session->resume(lostID), SessionError);
}

TEST_F(SessionTest, PublishedStateFollowsTheSession)
{
    auto session = make();
    QSignalSpy recording(session.get(), &SessionController::isRecordingChanged);
    QSignalSpy clipState(session.get(), &SessionController::isRecordingVideoChanged);
    QSignalSpy count(session.get(), &SessionController::screenCountChanged);
    session->start();
    // A second start while running emits nothing more.
    session->start();  // ignored while running
    ASSERT_EQ(recording.count(), 1);
    still(*session);
    EXPECT_EQ(count.last().at(0).toLongLong(), 1);
    session->beginVideo(0, 0);
    EXPECT_TRUE(clipState.last().at(0).toBool());
    session->commitVideo();
    EXPECT_FALSE(clipState.last().at(0).toBool());
    session->stop({});
    EXPECT_FALSE(recording.last().at(0).toBool());
    // Stopping clears the start date, while the screen count stays until the next start.
    EXPECT_FALSE(session->startedAt());
}
