/*
 * GUI tests that drive the capture screen through keys, mouse clicks and hand-built events, over a
 * temporary library fed by a rig of synthetic cameras, frames and sounds. Most tests build a
 * ScreenFixture, which owns the library, settings, rig and an active screen window, and records
 * every confirmation asked, the scripted answers, each saved flow folder and each set of files a
 * tile opens. Others build a RootView, so that section switches, sheets, the lightbox and window
 * focus go through the whole shell. Full-disk cases mount a small file system under the library
 * and fill or release it. Other failures come from a FileSteps hook that returns an error code for
 * chosen file steps; the hook is cleared before the checks so later writes go through.
 */
#include "app/shell_fixture.h"
#include "app/root_view.h"
#include "capture/capture_screen_model.h"
#include "capture/device_manager.h"
#include "library/library_harness.h"
#include "support/capture_rig.h"
#include "support/future_wait.h"
#include "support/scripted_dialogs.h"
#include "support/small_file_system.h"
#include "support/test_clips.h"
#include "support/temp_library.h"
#include "views/capture/capture_badge.h"
#include "platform/movie_fragments.h"
#include "views/capture/capture_control_bar.h"
#include "editor/screen_editor.h"
#include "platform/file_steps.h"
#include "storage/change_will_finish_error.h"
#include "storage/store_journal.h"
#include "redaction/still_edits.h"
#include "redaction/still_file.h"
#include "views/gallery/phone_thumbnail.h"
#include "views/redaction/editor_filmstrip.h"
#include "views/redaction/screen_editor_window.h"
#include "views/capture/capture_filmstrip.h"
#include "views/capture/capture_preview.h"
#include "views/capture/capture_screen.h"
#include "views/capture/device_selector.h"
#include "views/capture/finish_session_sheet.h"
#include "views/capture/live_preview.h"
#include "views/common/suggest_field.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <atomic>

using namespace zembra;
using namespace zembra::test;

namespace {

// The capture screen in a window of its own, active, over a temporary library.
struct ScreenFixture {
    // Every path the tests check is under this library's root, and the settings and any small file
    // system are built on that root.
    TempLibrary lib;
    // Built on the same root, so the screen's captures and saved flows land in `lib`.
    TestSettings settings{lib.root()};
    // Supplies the screen's services: its cameras, the frames fed to the capture, and the list of
    // shutter sounds played.
    CaptureRig rig;
    // Each flow folder passed to the screen's save callback, in order; the tests wait for it to
    // become non-empty to know a save finished.
    QStringList saved;
    // Every confirmation the screen asked for, in order, including those answered with the reject
    // choice.
    std::vector<CaptureConfirmation> asked;
    // Replies to queued confirmations, taken from the front; when it is empty the fixture answers
    // false, so by default every question gets its reject choice (for example "Keep").
    std::deque<bool> answers;
    // The paths and index of each tile click, recorded instead of opening an editor unless the
    // fixture was built with `lightbox`.
    std::vector<std::pair<QStringList, int>> opened;
    // The library on a file system of its own, when the test asks for a small one.
    std::unique_ptr<SmallFileSystem> disk;
    // Declared last so it is destroyed first, before the members its callbacks write to and before
    // the disk and library it writes into.
    std::unique_ptr<CaptureScreen> screen;

    // `lightbox`: tiles open the real editor instead of being recorded. `diskBytes`: the library
    // lives on a file system of that size.
    explicit ScreenFixture(std::optional<CaptureAppendTarget> target = std::nullopt, bool lightbox = false,
                           qint64 diskBytes = 0)
    {
        // The root is created before a file system is mounted on it or anything is written under
        // it.
        QDir().mkpath(lib.root());
        // With the default of 0, `disk` stays null; only tests that pass a size call `disk->...`.
        if (diskBytes > 0)
            disk = std::make_unique<SmallFileSystem>(lib.root(), diskBytes);
        CaptureScreenOptions options;
        options.services = rig.services();
        // Logs each question, then pops the next scripted answer. With `answers` empty it returns
        // false, which the cancel tests rely on for their first Escape.
        options.confirm = [this](QWidget*, const CaptureConfirmation& q) {
            asked.push_back(q);
            if (answers.empty())
                return false;
            const bool a = answers.front();
            answers.pop_front();
            return a;
        };
        // Without an openFiles callback the screen opens its own lightbox on a tile click, which
        // TheLightboxEditsStagedStillsInPlace depends on.
        if (!lightbox)
            options.openFiles = [this](QWidget*, const QStringList& paths, int index) { opened.emplace_back(paths, index); };
        // The save callback only appends the folder, so `saved` grows by one entry per successful
        // Stop.
        screen = std::make_unique<CaptureScreen>(
            *settings, std::move(target), [this](const QString& f) { saved << f; }, std::move(options));
        screen->resize(900, 1000);
        screen->show();
        // The window must be active before any test sends keys, or the screen's shortcuts would
        // not receive them.
        QApplication::setActiveWindow(screen.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    }
    CaptureScreenModel& model() { return screen->model(); }
    // Sends the key to the screen widget itself, not to whichever window has the focus; compare
    // `type` in SpaceAfterAStopLeftToFinishStaysInCapture.
    void key(int key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(screen.get(), Qt::Key(key), mods); }
};

// Returns an empty array when the file can't be opened, so a missing file fails the byte
// comparisons instead of stopping the test.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Shift+Space starts a clip where window managers keep Alt+Space for their menu; both start
// one, neither takes a still, and the bar shows the keys while a session runs.
TEST(CaptureScreen, ShiftSpaceStartsAClipAndTheBarShowsTheKeys)
{
    // Runs the whole scenario once for Shift and once for Alt, each time with a fresh fixture so
    // neither run sees the other's session.
    for (const Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::AltModifier}) {
        ScreenFixture f;
        // The capture gets a frame before any key is pressed, so a still or clip has a picture to
        // work from.
        ASSERT_TRUE(f.rig.feed(f.model().capture()));
        EXPECT_FALSE(f.screen->controlBar()->keysHint()->isVisible());
        // Before startSession the modified Space must neither start a clip nor a session.
        f.key(Qt::Key_Space, modifier);
        EXPECT_FALSE(f.model().session().isRecording()) << "no session: nothing";

        f.model().startSession();
        ASSERT_TRUE(f.screen->controlBar()->keysHint()->isVisible());
        EXPECT_EQ(f.screen->controlBar()->keysHint()->text(), "Space: still · Shift+Space: clip");
        // The same modifier that did nothing before now starts a clip, because a session is
        // running.
        f.key(Qt::Key_Space, modifier);
        ASSERT_TRUE(f.model().session().isRecordingVideo());
        // More frames reach the capture while the clip records, so there is something to write
        // before it stops.
        ASSERT_TRUE(f.rig.feed(f.model().capture(), 3));
        // An unmodified Space while a clip records stops that clip instead of taking a still.
        f.key(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return !f.model().session().isRecordingVideo(); }));
        ASSERT_TRUE(waitUntil([&] { return f.model().session().screenCount() == 1; }));
        // The first staged item is the clip, numbered 01 with a .mov suffix; a still would make it
        // a .png.
        EXPECT_TRUE(f.model().session().stagedThumbnails().front().endsWith("01.mov")) << "a clip, no still";
    }
}

// A session from the keyboard alone: Start, a still, a clip on and off, Stop, the sheet filled
// and saved; the strip shows each staged file as it comes.
TEST(CaptureScreen, KeyboardSessionToASavedFlow)
{
    ScreenFixture f;
    ASSERT_TRUE(f.rig.feed(f.model().capture()));
    EXPECT_TRUE(f.screen->controlBar()->startButton()->isVisible());
    EXPECT_FALSE(f.screen->filmstrip()->isVisible());
    // Without a running session the still action is disabled, so a Space press has nothing to
    // trigger.
    EXPECT_FALSE(f.screen->stillAction()->isEnabled()) << "Space does nothing without a session";

    // Ctrl+Shift+N starts the session from the keyboard.
    f.key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(f.model().session().isRecording());
    // While the session runs, the camera can't be switched, and the tooltip says why.
    EXPECT_FALSE(f.screen->deviceSelector()->isEnabled());
    EXPECT_EQ(f.screen->deviceSelector()->toolTip(), "Stop the flow to switch camera");
    EXPECT_TRUE(f.screen->filmstrip()->isVisible());
    EXPECT_EQ(f.screen->filmstrip()->headerCount(), "0 screens captured");

    f.key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return f.model().session().screenCount() == 1; }));
    EXPECT_EQ(f.screen->filmstrip()->tiles().size(), 1);
    EXPECT_EQ(f.screen->controlBar()->countText(), "1 screen");
    EXPECT_TRUE(f.screen->preview()->capturedBadge()->isVisible());

    // Alt+Space starts a clip just as Shift+Space does in the first test.
    f.key(Qt::Key_Space, Qt::AltModifier);
    ASSERT_TRUE(f.model().session().isRecordingVideo());
    EXPECT_TRUE(f.screen->preview()->recordingBadge()->isVisible());
    ASSERT_TRUE(f.rig.feed(f.model().capture(), 4));
    // Plain Space ends the clip, which is then staged as the second screen.
    f.key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return f.model().session().screenCount() == 2; }));
    EXPECT_EQ(f.screen->filmstrip()->headerCount(), "2 screens captured");
    EXPECT_FALSE(f.screen->preview()->recordingBadge()->isVisible());

    // Ctrl+Shift+S stops the session and opens the finish sheet instead of saving at once.
    f.key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    FinishSessionSheet* sheet = f.screen->finishSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    // The application is set directly on its field, while the name is typed key by key as a user
    // would.
    sheet->applicationField()->setText(QStringLiteral("Shop"));
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Checkout"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !f.saved.isEmpty(); }));
    // The folder is built from the application and name in lower case, with "uncategorized"
    // between: "Shop" and "Checkout" give "shop/uncategorized/checkout".
    EXPECT_EQ(f.saved, QStringList{"shop/uncategorized/checkout"});
    // The clip keeps its staged number: it was the second item, so it is saved as 02.mov next to
    // the still.
    EXPECT_TRUE(f.lib.exists(QStringLiteral("shop/uncategorized/checkout/02.mov")));
    // After the save the bar offers Start again, ready for the next session.
    EXPECT_TRUE(f.screen->controlBar()->startButton()->isVisible());
}

// Escape with three screens asks in the plural; Keep changes nothing, the second time the
// session ends. The sheet's Cancel leaves the session running.
TEST(CaptureScreen, CancelAsksAndSheetCancelKeepsTheSession)
{
    ScreenFixture f;
    ASSERT_TRUE(f.rig.feed(f.model().capture()));
    f.model().startSession();
    for (int i = 1; i <= 3; ++i) {
        f.key(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return f.model().session().screenCount() == i; }));
    }
    // Opening the sheet and cancelling it must leave the session running with its three screens.
    f.key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(f.screen->finishSheet(), nullptr);
    QTest::mouseClick(f.screen->finishSheet()->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(f.model().session().isRecording());

    // No answer is queued yet, so the confirm callback returns false and the session is kept.
    f.key(Qt::Key_Escape);
    ASSERT_EQ(f.asked.size(), 1u);
    // With three staged screens the question is in the plural and gives the count.
    EXPECT_EQ(f.asked.back().title, "Cancel session? The 3 captured screens will be lost.");
    EXPECT_EQ(f.asked.back().accept, "Cancel session");
    EXPECT_EQ(f.asked.back().reject, "Keep");
    EXPECT_TRUE(f.model().session().isRecording());
    // The next question is answered with accept, so the second Escape ends the session.
    f.answers = {true};
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(f.model().session().isRecording());
    // With the session gone, the strip hides again as it was before Start.
    EXPECT_FALSE(f.screen->filmstrip()->isVisible());
}

// Escape during a clip asks also with nothing else staged, and counts the clip; Keep leaves
// the clip recording, the second time the session ends with it.
TEST(CaptureScreen, EscapeDuringAClipCountsTheClip)
{
    ScreenFixture f;
    ASSERT_TRUE(f.rig.feed(f.model().capture()));
    f.key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    // The staging folder is noted now so the test can check it was removed once the session is
    // cancelled.
    const QString staging = *f.model().session().stagingDir();
    // The clip is started with nothing else staged: screenCount is still 0.
    f.key(Qt::Key_Space, Qt::ShiftModifier);
    ASSERT_TRUE(f.rig.feed(f.model().capture(), 3));
    ASSERT_TRUE(f.model().capture().isRecordingVideo());

    // The question is asked even with no staged screens, because the running clip would be lost.
    f.key(Qt::Key_Escape);
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.asked.back().title, "Cancel session? The clip being recorded will be lost.");
    EXPECT_TRUE(f.model().session().isRecordingVideo()) << "Keep";
    EXPECT_TRUE(f.model().capture().isRecordingVideo());

    // Taking a still while the clip records adds a screen and leaves the clip recording.
    f.model().captureScreen();  // the still shortcut: the clip goes on
    ASSERT_TRUE(waitUntil([&] { return f.model().session().screenCount() == 1; }));
    f.answers = {true};
    f.key(Qt::Key_Escape);
    ASSERT_EQ(f.asked.size(), 2u);
    // With one still and a running clip the title names both, in the singular for the one screen.
    EXPECT_EQ(f.asked.back().title, "Cancel session? The 1 captured screen and the clip being recorded will be lost.");
    EXPECT_FALSE(f.model().session().isRecording());
    // The capture's recording stops after the session ends, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return !f.model().capture().isRecordingVideo(); })) << "the clip was stopped";
    // Cancelling removes the staging folder along with every staged file in it.
    EXPECT_FALSE(QFileInfo::exists(staging));
}

// The strip: the delete button follows the pointer from tile to tile whatever order the events
// come in, deletes without asking, a click opens the staged files there, and a drag carries the
// file only while it exists.
TEST(CaptureScreen, FilmstripTiles)
{
    ScreenFixture f;
    ASSERT_TRUE(f.rig.feed(f.model().capture()));
    f.model().startSession();
    for (int i = 1; i <= 2; ++i) {
        f.key(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return f.model().session().screenCount() == i; }));
    }
    CaptureFilmstrip* strip = f.screen->filmstrip();
    const QList<CaptureTile*> tiles = strip->tiles();
    ASSERT_EQ(tiles.size(), 2);
    // The events reach the tiles out of order: A is entered, then B, and only then does A get its
    // leave. The hover must stay on B even though A's leave arrives last.
    QEnterEvent enterB(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QEnterEvent enterA(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(tiles[0], &enterA);
    QApplication::sendEvent(tiles[1], &enterB);
    QApplication::sendEvent(tiles[0], &leave);
    EXPECT_EQ(strip->hovered(), tiles[1]->path());
    EXPECT_FALSE(tiles[0]->deleteButton()->isVisible());
    EXPECT_TRUE(tiles[1]->deleteButton()->isVisible());

    // A click inside the tile body at (30, 100) opens the staged files through the fixture's
    // openFiles callback.
    QTest::mouseClick(tiles[1], Qt::LeftButton, {}, QPoint(30, 100));
    // One opening is recorded, with the clicked tile's index (1) and the session's full staged
    // list in order.
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened[0].second, 1);
    EXPECT_EQ(f.opened[0].first, f.model().session().stagedThumbnails());

    const QString first = tiles[0]->path();
    // The payload for an existing staged file carries exactly one URL, pointing to that file; the
    // caller owns the returned object.
    std::unique_ptr<QMimeData> payload(CaptureFilmstrip::dragPayload(first));
    ASSERT_EQ(payload->urls().size(), 1);
    EXPECT_EQ(payload->urls().front().toLocalFile(), first);

    // The delete button removes the screen at once: `asked` stays empty, so no confirmation was
    // shown.
    QTest::mouseClick(tiles[1]->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(f.model().session().screenCount(), 1);
    EXPECT_TRUE(f.asked.empty());
    const QString gone = tiles[1]->path();
    EXPECT_FALSE(QFile::exists(gone));
    // Once the file is gone, the drag payload for its path has no URLs at all.
    std::unique_ptr<QMimeData> empty(CaptureFilmstrip::dragPayload(gone));
    EXPECT_FALSE(empty->hasUrls());
    EXPECT_EQ(strip->tiles().size(), 1);
    // The remaining tile is the same object with the same path, not a rebuilt one.
    EXPECT_EQ(strip->tiles().front()->path(), first) << "the remaining tile keeps its identity";
}

// The preview says why there is no picture; the live picture shows the latest frame scaled to
// its frame and stops when hidden.
TEST(CaptureScreen, PreviewPlaceholdersAndLivePicture)
{
    {
        // A screen built without the fixture, with no cameras and camera permission denied, so the
        // preview shows the access message.
        TempLibrary lib;
        TestSettings settings(lib.root());
        CaptureRig rig;
        rig.cameras.clear();
        rig.permission = CameraPermission::denied;
        CaptureScreenOptions options;
        options.services = rig.services();
        CaptureScreen screen(*settings, std::nullopt, [](const QString&) {}, std::move(options));
        screen.show();
        EXPECT_EQ(screen.preview()->messageTitle(), "Camera access required");
        EXPECT_EQ(screen.deviceSelector()->label(), "No device");
        // With no device the Start button is disabled, so no session can begin.
        EXPECT_FALSE(screen.controlBar()->startButton()->isEnabled());
    }
    {
        TempLibrary lib;
        TestSettings settings(lib.root());
        CaptureRig rig;
        // No cameras, but the permission is left as the rig sets it, so the preview shows the
        // no-device title instead of the access one.
        rig.cameras.clear();
        CaptureScreenOptions options;
        options.services = rig.services();
        CaptureScreen screen(*settings, std::nullopt, [](const QString&) {}, std::move(options));
        screen.show();
        EXPECT_EQ(screen.preview()->messageTitle(), CapturePreview::noDeviceTitle);
        const QList<QAction*> items = screen.deviceSelector()->menu()->actions();
        // The device menu still lists "No device", disabled, and the Refresh action after a
        // divider.
        ASSERT_EQ(items.size(), 3);  // "No device", a divider, "Refresh"
        EXPECT_EQ(items[0]->text(), "No device");
        EXPECT_FALSE(items[0]->isEnabled());
        EXPECT_EQ(items[2]->text(), "Refresh");
    }
    ScreenFixture f;
    // The frame size is set before the device is selected. At 1179 by 2556 the aspect is about
    // 0.461, which the wait below checks against 0.47.
    f.rig.frameSize = QSize(1179, 2556);
    // Selecting the rig's synthetic device starts the capture, which the next line waits for.
    f.model().devices().select(QStringLiteral("synthetic:0"));
    ASSERT_TRUE(waitUntil([&] { return f.model().capture().isRunning(); }));
    ASSERT_TRUE(f.rig.feed(f.model().capture()));
    LivePreview* live = f.screen->preview()->live();
    EXPECT_TRUE(f.screen->preview()->messageTitle().isEmpty());
    EXPECT_TRUE(f.screen->deviceSelector()->isConnected());
    // Waits until a frame is shown and the model's aspect reflects the portrait size set above.
    ASSERT_TRUE(waitUntil([&] { return !live->shownFrame().isNull() && f.model().aspect() < 0.47; }));
    // The shown frame is scaled to the picture rectangle in device pixels, within one pixel; for
    // example, a 900-pixel-tall rectangle at a pixel ratio of 2 expects a frame about 1800 pixels
    // tall, not the source's 2556.
    ASSERT_TRUE(waitUntil([&] {
        const QRectF frame = live->pictureRect();
        return std::abs(live->shownFrame().height() - frame.height() * live->devicePixelRatioF()) <= 1.0;
    }));
    EXPECT_EQ(live->shownFrame().format(), QImage::Format_RGB32);
    EXPECT_TRUE(live->isRunning());
    // Hiding the screen stops the live picture.
    f.screen->hide();
    EXPECT_FALSE(live->isRunning());
}

// A clip that runs into a full disk ends there and keeps every whole second written before:
// committed as a clip, playable, the error line saying how much was kept, the REC clock gone.
TEST(CaptureScreen, AClipOnAFullDiskKeepsItsWholeSeconds)
{
    // `16 << 20` is a 16 MiB file system for the library.
    ScreenFixture f(std::nullopt, false, 16 << 20);
    // On a machine where the small file system can't be mounted, the test is skipped instead of
    // failed.
    if (!f.disk->isMounted())
        GTEST_SKIP() << f.disk->skipReason().toStdString();
    ASSERT_TRUE(f.rig.feed(f.model().capture()));
    f.model().startSession();
    f.key(Qt::Key_Space, Qt::ShiftModifier);
    // The clip's staged path is known while it records, so its fragments can be inspected before
    // it is committed.
    const std::optional<QString> clip = f.model().session().pendingVideoPath();
    ASSERT_TRUE(clip);
    // Two seconds of frames and most of a third: the first two reach the disk whole (a fragment
    // is written when the next one begins).
    f.rig.source()->push(85);
    ASSERT_TRUE(waitUntil([&] { return f.model().videoStartedAt().has_value(); })) << "the REC clock runs";
    // The disk is filled only after two whole fragments are on it, so the kept length is known to
    // be two seconds.
    ASSERT_TRUE(waitUntil([&] { return MovieFragments::wholeFragmentEnds(*clip).size() == 2; }));
    ASSERT_TRUE(f.disk->fill());

    // These frames can't be written; the clip must end on its own instead of waiting for a key.
    f.rig.source()->push(60);
    ASSERT_TRUE(waitUntil([&] { return !f.model().session().isRecordingVideo(); })) << "the clip ends by itself";
    // "0:02" matches the two whole fragments written before the disk filled.
    EXPECT_EQ(f.screen->errorLine()->text(), "The disk is full. The clip was kept up to 0:02.");
    EXPECT_TRUE(f.screen->errorLine()->isVisible());
    EXPECT_FALSE(f.model().videoStartedAt().has_value()) << "the REC clock stops with the clip";
    EXPECT_FALSE(f.model().capture().isRecordingVideo());
    EXPECT_FALSE(f.screen->preview()->recordingBadge()->isVisible());
    // The cut-short clip is still committed, as the only staged item.
    ASSERT_EQ(f.model().session().stagedThumbnails(), QStringList{*clip}) << "committed as a clip";
    // Its tile in the strip reads the length the line does.
    EXPECT_TRUE(waitUntil([&] {
        const QList<CaptureTile*> tiles = f.screen->filmstrip()->tiles();
        const auto* tile = tiles.size() == 1 ? tiles.front()->findChild<PhoneThumbnail*>() : nullptr;
        return tile && tile->duration() == QStringLiteral("0:02");
    }));

    // Every frame of the two whole seconds plays, in order, and nothing after them.
    const std::vector<int> indexes = test::frameIndexes(*clip);
    ASSERT_EQ(indexes.size(), 60u);
    // Each frame follows the one before it; `& 0xff` lets the sequence wrap from 255 to 0.
    for (int i = 1; i < 60; ++i)
        ASSERT_EQ(indexes[size_t(i)], (indexes.front() + i) & 0xff);
    // The last kept frame is at 59/30, about 1.967 seconds, so nothing from the third second was
    // kept.
    EXPECT_NEAR(test::clipFacts(*clip).framePts.back(), 59.0 / 30, 0.002);

    // The kept clip is saved into the flow like any other.
    f.disk->release();
    f.model().stop();
    f.model().finishSession(std::nullopt, QStringLiteral("Cut short"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !f.saved.isEmpty(); }));
    // The saved flow holds the clip as 01.mov with the same 60 frames.
    EXPECT_EQ(test::clipFacts(f.lib.path(f.saved.front() + QStringLiteral("/01.mov"))).framePts.size(), 60u);
}

// A still the full disk refuses says so in the error line, makes no sound, and leaves its
// number to the next still.
TEST(CaptureScreen, AStillOnAFullDiskSaysSoAndKeepsItsNumber)
{
    // `4 << 20` is a 4 MiB file system for the library.
    ScreenFixture f(std::nullopt, false, 4 << 20);
    if (!f.disk->isMounted())
        GTEST_SKIP() << f.disk->skipReason().toStdString();
    ASSERT_TRUE(f.rig.feed(f.model().capture()));
    f.model().startSession();
    f.key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return f.model().session().screenCount() == 1; }));
    // `played` records each shutter sound; the first still played one.
    ASSERT_EQ(f.rig.played.size(), 1);

    ASSERT_TRUE(f.disk->fill());
    f.key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return f.screen->errorLine()->isVisible(); }));
    EXPECT_EQ(f.screen->errorLine()->text(), "The disk is full. The still was not saved.");
    // The refused still plays no sound, so the count stays at one.
    EXPECT_EQ(f.rig.played.size(), 1) << "no shutter sound";
    EXPECT_EQ(f.model().session().screenCount(), 1);

    f.disk->release();
    f.key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return f.model().session().screenCount() == 2; }));
    // The refused still used no number: the next saved still is 02, not 03.
    EXPECT_TRUE(f.model().session().stagedThumbnails().back().endsWith("/02.png")) << "no number skipped";
    EXPECT_EQ(f.rig.played.size(), 2);
}

// The line about a capture or a Stop the disk refused goes once a later still or clip is
// staged: the disk has room again and the line would say otherwise. A clip cut short keeps its
// own line when it is committed with what it kept.
TEST(CaptureScreen, AWriteErrorLineGoesWhenALaterCaptureIsStaged)
{
    // The three ways the disk can refuse a write before the follow-up capture: a still, a clip, or
    // the Stop's save.
    enum class Capture { still, clip, stop };
    const auto name = [](Capture c) { return c == Capture::still ? "still" : c == Capture::clip ? "clip" : "stop"; };
    const struct {
        Capture failed;
        Capture then;
    } cases[] = {{Capture::still, Capture::still},
                 {Capture::still, Capture::clip},
                 {Capture::clip, Capture::still},
                 {Capture::clip, Capture::clip},
                 {Capture::stop, Capture::still}};
    // Each case gets a fresh fixture with its own small disk, so no line or staged file carries
    // over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "failed " << name(c.failed) << ", then " << name(c.then));
        ScreenFixture f(std::nullopt, false, 16 << 20);
        // GTEST_SKIP here ends the whole test, since every case needs the small disk.
        if (!f.disk->isMounted())
            GTEST_SKIP() << f.disk->skipReason().toStdString();
        ASSERT_TRUE(f.rig.feed(f.model().capture()));
        f.model().startSession();
        // The screens staged before the follow-up capture: 0 after a refused still, 1 after the
        // Stop or clip cases.
        qint64 staged = 0;
        if (c.failed == Capture::still) {
            ASSERT_TRUE(f.disk->fill());
            f.key(Qt::Key_Space);
            ASSERT_TRUE(waitUntil([&] { return f.screen->errorLine()->isVisible(); }));
            EXPECT_EQ(f.screen->errorLine()->text(), "The disk is full. The still was not saved.");
        } else if (c.failed == Capture::stop) {
            // A still is staged first so that the Stop has a screen to move when the full disk
            // refuses it.
            f.key(Qt::Key_Space);
            staged = 1;
            ASSERT_TRUE(waitUntil([&] { return f.model().session().screenCount() == staged; }));
            ASSERT_TRUE(f.disk->fill());
            f.key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            ASSERT_NE(f.screen->finishSheet(), nullptr);
            QTest::mouseClick(f.screen->finishSheet()->saveButton(), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return f.screen->errorLine()->isVisible(); }));
            EXPECT_TRUE(f.screen->errorLine()->text().startsWith("Couldn't save: ")) << f.screen->errorLine()->text().toStdString();
            // A refused save leaves the session running, so the follow-up capture joins the same
            // session.
            ASSERT_TRUE(f.model().session().isRecording()) << "the session goes on";
        } else {
            f.key(Qt::Key_Space, Qt::ShiftModifier);
            const std::optional<QString> clip = f.model().session().pendingVideoPath();
            ASSERT_TRUE(clip);
            // 45 frames is 1.5 seconds at 30 a second, enough for one whole fragment before the
            // disk fills.
            f.rig.source()->push(45);
            ASSERT_TRUE(waitUntil([&] { return MovieFragments::wholeFragmentEnds(*clip).size() == 1; }));
            ASSERT_TRUE(f.disk->fill());
            f.rig.source()->push(60);
            ASSERT_TRUE(waitUntil([&] { return !f.model().session().isRecordingVideo(); }));
            staged = 1;
            ASSERT_EQ(f.model().session().screenCount(), staged) << "the clip is committed with what it kept";
            // One whole fragment was written, so the clip is kept up to 0:01.
            EXPECT_EQ(f.screen->errorLine()->text(), "The disk is full. The clip was kept up to 0:01.");
            EXPECT_TRUE(f.screen->errorLine()->isVisible());
        }
        // Space is freed before the follow-up, so that capture can be staged.
        f.disk->release();

        if (c.then == Capture::still) {
            f.key(Qt::Key_Space);
        } else {
            // Frames are pushed and the REC clock awaited so the clip has started before Space
            // stops it.
            f.key(Qt::Key_Space, Qt::ShiftModifier);
            ASSERT_TRUE(f.model().session().isRecordingVideo());
            f.rig.source()->push(5);
            ASSERT_TRUE(waitUntil([&] { return f.model().videoStartedAt().has_value(); }));
            f.key(Qt::Key_Space);
        }
        // The follow-up makes one more staged screen than before.
        ASSERT_TRUE(waitUntil([&] { return f.model().session().screenCount() == staged + 1; }));
        // Staging it clears the error in the model as well as hiding the line.
        EXPECT_FALSE(f.model().errorMessage().has_value());
        EXPECT_FALSE(f.screen->errorLine()->isVisible());
    }
}

// The disk fills up once Stop has moved the first capture into the new flow: the Stop is
// refused, saying why, and the session keeps every screen. Once space is freed, Stop again
// saves every capture byte for byte, in one flow, and leaves nothing pending.
TEST(CaptureScreen, AStopRefusedByAFullDiskSavesEveryCaptureWhenTriedAgain)
{
    // No frames are fed before Start here; they are fed before each still instead.
    ScreenFixture f;
    f.model().startSession();
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(f.rig.feed(f.model().capture()));
        f.key(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return f.model().session().screenCount() == i; }));
    }
    std::vector<QByteArray> captures;
    // The bytes are read from staging before Stop moves the files, for the byte-for-byte check at
    // the end.
    for (const QString& path : f.model().session().stagedThumbnails())
        captures.push_back(readBytes(path));
    ASSERT_EQ(captures.size(), 3u);
    // The captures must differ, or the final comparison could not tell them apart.
    ASSERT_NE(captures[0], captures[1]);
    const QString staging = *f.model().session().stagingDir();

    const QString flowFolder = QStringLiteral("shop/uncategorized/checkout");
    // Once set, `full` stays set, and from then on every file step fails with ENOSPC; returning 0
    // lets a step proceed.
    std::atomic<bool> full = false;
    FileSteps::setHook([&](FileSteps::Step step, const QString& path) {
        if (full)
            return ENOSPC;
        // The first rename into the flow's folder goes through and sets `full`, so exactly that
        // one move completes before the disk counts as full.
        if (step == FileSteps::Step::rename && path.startsWith(f.lib.path(flowFolder + "/")))
            full = true;  // this move goes through; nothing after it
        return 0;
    });
    // The name field is cleared before typing, because the second time the sheet may still hold
    // the first try's name; either way it ends up as "Checkout".
    const auto stopAndSave = [&] {
        f.key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        FinishSessionSheet* sheet = f.screen->finishSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->isVisible());
        sheet->applicationField()->setText(QStringLiteral("Shop"));
        sheet->nameField()->clear();
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Checkout"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    };
    stopAndSave();
    ASSERT_TRUE(waitUntil([&] { return f.screen->errorLine()->isVisible(); }));
    // The hook is removed as soon as the error shows, so the checks and the second Stop run on a
    // disk with room.
    FileSteps::setHook({});
    ASSERT_TRUE(full) << "the first capture was moved before the disk filled up";
    // The line wraps the flow name and the system's error text behind the "Couldn't save: "
    // prefix.
    EXPECT_EQ(f.screen->errorLine()->text().toStdString(),
              QStringLiteral("Couldn't save: Couldn’t move the screens into the new flow “Checkout”: No space left on device")
                  .toStdString());
    EXPECT_TRUE(f.saved.isEmpty());
    EXPECT_TRUE(f.model().session().isRecording());
    // All three screens stay in the session even though one had already been moved into the flow.
    EXPECT_EQ(f.model().session().screenCount(), 3);
    EXPECT_EQ(f.screen->filmstrip()->tiles().size(), 3);

    // The second Stop, with room again, must save all three screens into the same folder.
    stopAndSave();
    ASSERT_TRUE(waitUntil([&] { return !f.saved.isEmpty(); })) << f.screen->errorLine()->text().toStdString();
    EXPECT_EQ(f.saved, QStringList{flowFolder});
    EXPECT_FALSE(f.model().session().isRecording());
    const FlowStore store = f.lib.store();
    const FlowMeta meta = store.readMeta(flowFolder);
    ASSERT_EQ(meta.screens.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The names are zero-padded to two digits: `i` = 0 gives "01.png", 2 gives "03.png".
        EXPECT_EQ(meta.screens[i].filename, QStringLiteral("%1.png").arg(i + 1, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(f.lib.readFile(flowFolder + "/" + meta.screens[i].filename), captures[i]) << "capture " << i + 1;
    }
    // The index lists exactly the one flow: the refused Stop left no second flow behind.
    const std::vector<FlowSummary> listed = store.loadIndexSnapshotForMutation().index.flows;
    EXPECT_EQ(folders(listed), std::vector<QString>{flowFolder});
    // No journal entry remains pending after the second Stop.
    EXPECT_TRUE(JournalRun::pending(store).isEmpty());
    // The staging folder is removed once everything is saved.
    EXPECT_FALSE(QFileInfo::exists(staging));
}

// The index can't be written once the flow's record is: the screens are saved, and the screen
// says the change will be finished rather than that it failed. The next open lists the flow.
TEST(CaptureScreen, AStopWhoseIndexIsLeftForTheNextOpenIsToldAsMade)
{
    ScreenFixture f;
    f.model().startSession();
    ASSERT_TRUE(f.rig.feed(f.model().capture()));
    f.key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return f.model().session().screenCount() == 1; }));
    const QByteArray capture = readBytes(f.model().session().stagedThumbnails().front());

    const FlowStore store = f.lib.store();
    // Only the rename onto the index file fails, so the flow's own files and record are written
    // first.
    FileSteps::setHook([&](FileSteps::Step step, const QString& path) {
        return step == FileSteps::Step::rename && path == store.indexPath() ? ENOSPC : 0;
    });
    f.key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(f.screen->finishSheet(), nullptr);
    QTest::keyClicks(f.screen->finishSheet()->nameField(), QStringLiteral("Checkout"));
    QTest::mouseClick(f.screen->finishSheet()->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.screen->errorLine()->isVisible(); }));
    FileSteps::setHook({});
    // The line shows the fixed will-finish text instead of a save failure.
    EXPECT_EQ(f.screen->errorLine()->text(), ChangeWillFinishError::fixedText());
    // The session ends, because its screens were saved.
    EXPECT_FALSE(f.model().session().isRecording()) << "the screens are saved";
    EXPECT_TRUE(f.screen->controlBar()->startButton()->isVisible());

    // Opening the store's journal, as the next open would, finishes writing the index.
    JournalRun::open(store);
    // No application was entered, so both the application and category parts of the folder are
    // "uncategorized".
    const QString flowFolder = QStringLiteral("uncategorized/uncategorized/checkout");
    EXPECT_EQ(folders(store.loadIndexSnapshotForMutation().index.flows), std::vector<QString>{flowFolder});
    EXPECT_EQ(f.lib.readFile(flowFolder + "/01.png"), capture);
}

// A session that ends with the screen still up (a Stop whose index is left for the next open,
// or one with nothing to save) leaves the keys with the screen, whatever was clicked on the
// strip during the session: Space, typed into the window that has the focus, never switches
// to the library nor takes the message away, and in the next session it takes a still.
TEST(CaptureScreen, SpaceAfterAStopLeftToFinishStaysInCapture)
{
    enum class Clicked { nothing, stripEmptyPart, tile, tileDelete };
    enum class Ended { willFinish, nothingToSave };
    const struct {
        const char* what;
        Clicked clicked;
    } clicks[] = {
        {"nothing clicked", Clicked::nothing},
        {"the strip's empty part clicked", Clicked::stripEmptyPart},
        {"a tile clicked", Clicked::tile},
        {"a tile's delete button clicked", Clicked::tileDelete},
    };
    // Each run builds its own library and whole shell, so the eight runs share nothing.
    const auto session = [](Clicked clicked, Ended ended) {
        TempLibrary lib;
        QDir().mkpath(lib.root());
        TestSettings settings(lib.root());
        CaptureRig rig;
        RootHooks hooks = rigCaptureHooks(rig);
        hooks.recognizer = nullptr;
        RootView root(*settings, std::move(hooks), std::make_shared<ScriptedDialogs>());
        root.resize(900, 1000);
        root.show();
        QApplication::setActiveWindow(&root);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
        root.setSection(AppSection::capture);
        // A QPointer turns null if the screen is deleted, which the later checks rely on to detect
        // that Space switched it away.
        const QPointer<CaptureScreen> screen = root.findChild<CaptureScreen*>();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(rig.feed(screen->model().capture()));
        // Keys go to whichever window has the focus, as the window system delivers them, so they
        // reach the sheet or the lightbox when one of them is active.
        const auto type = [](int key, Qt::KeyboardModifiers mods = {}) {
            QWindow* focused = QGuiApplication::focusWindow();
            ASSERT_NE(focused, nullptr);
            QTest::keyClick(focused, Qt::Key(key), mods);
        };
        // Through the window, as the window system delivers them.
        const auto at = [&](QWidget* widget, const QPoint& point) { return widget->mapTo(&root, point); };
        const auto still = [&](int count) {
            type(Qt::Key_Space);
            ASSERT_TRUE(waitUntil([&] { return screen->model().session().screenCount() == count; }));
        };

        type(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(screen->model().session().isRecording());
        still(1);
        CaptureFilmstrip* strip = screen->filmstrip();
        ASSERT_TRUE(waitUntil([&] { return strip->tiles().size() == 1 && strip->tiles().front()->isVisible(); }));
        CaptureTile* tile = strip->tiles().front();
        switch (clicked) {
        case Clicked::nothing:
            break;
        case Clicked::stripEmptyPart: {
            // A click 10 pixels from the right end of the strip's viewport, beside the single
            // tile.
            QWidget* row = strip->scrollArea()->viewport();
            QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {},
                              at(row, QPoint(row->width() - 10, row->height() / 2)));
            break;
        }
        case Clicked::tile: {
            // Here a tile click opens the lightbox, which must become active before Escape closes
            // it.
            QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {}, at(tile, tile->rect().center()));
            const QPointer<ScreenEditorWindow> box = screen->lightbox();
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowActive(box));
            type(Qt::Key_Escape);
            // The lightbox may be hidden or already deleted, so both cases end the wait.
            ASSERT_TRUE(waitUntil([&] { return !box || !box->isVisible(); }));
            // The root is activated again so that the following keys reach it.
            root.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
            break;
        }
        case Clicked::tileDelete: {
            // The pointer comes in over the window, then over the tile, which offers its button.
            QTest::mouseMove(root.windowHandle(), QPoint(5, 5));
            QTest::mouseMove(root.windowHandle(), at(tile, tile->rect().center()));
            ASSERT_TRUE(waitUntil([&] { return tile->deleteButton()->isVisible(); }));
            QWidget* cross = tile->deleteButton();
            QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {}, at(cross, cross->rect().center()));
            // Deleting the only screen leaves the session with none.
            ASSERT_TRUE(waitUntil([&] { return screen->model().session().screenCount() == 0; }));
            break;
        }
        }
        // None of the clicks may have moved the shell out of the capture section.
        ASSERT_EQ(root.section(), AppSection::capture);

        const FlowStore store = lib.store();
        if (ended == Ended::willFinish) {
            // Space still takes stills after the click.
            still(screen->model().session().screenCount() + 1);
            // Only the rename onto the index fails, so the Stop ends the session with the
            // will-finish message.
            FileSteps::setHook([&](FileSteps::Step step, const QString& path) {
                return step == FileSteps::Step::rename && path == store.indexPath() ? ENOSPC : 0;
            });
        } else {
            // Every staged file is deleted by its file name, so the Stop finds nothing to save.
            for (const QString& staged : screen->model().session().stagedThumbnails())
                screen->model().session().deleteStaged(QFileInfo(staged).fileName());
            ASSERT_TRUE(waitUntil([&] { return screen->model().session().screenCount() == 0; }));
        }
        // The guard removes the hook even if an ASSERT returns from the lambda early.
        const auto unhook = qScopeGuard([] { FileSteps::setHook({}); });
        type(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        const QPointer<FinishSessionSheet> sheet = screen->finishSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Checkout"));
        // Return in the sheet saves, as the Save button does.
        type(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return screen->errorLine()->isVisible(); }));
        FileSteps::setHook({});
        const QString message = ended == Ended::willFinish ? ChangeWillFinishError::fixedText()
                                                           : CaptureScreenModel::nothingToSave;
        // The line holds the will-finish text or the nothing-to-save text, depending on how the
        // run ends.
        ASSERT_EQ(screen->errorLine()->text(), message);
        ASSERT_FALSE(screen->model().session().isRecording());
        // The sheet may be hidden or already deleted, so both cases end the wait.
        ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
        // As a window manager does once the sheet is gone.
        root.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&root));

        // With no session running, Space must neither switch to the library nor clear the message.
        type(Qt::Key_Space);
        ASSERT_EQ(root.section(), AppSection::capture) << "Space without a session does nothing";
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->errorLine()->isVisible());
        EXPECT_EQ(screen->errorLine()->text(), message);
        // A new session still takes stills from Space, starting again at one screen.
        type(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(screen->model().session().isRecording());
        still(1);
        EXPECT_EQ(root.section(), AppSection::capture);
    };
    // Four kinds of click, times two endings, make eight runs, each traced with both labels.
    for (const auto& click : clicks) {
        for (const Ended ended : {Ended::willFinish, Ended::nothingToSave}) {
            SCOPED_TRACE(click.what);
            SCOPED_TRACE(ended == Ended::willFinish ? "a Stop left to finish" : "a Stop with nothing to save");
            session(click.clicked, ended);
        }
    }
}

// The sound toggle flips the preference and says what it will do next.
TEST(CaptureScreen, SoundToggle)
{
    ScreenFixture f;
    EXPECT_EQ(f.screen->soundToggle()->toolTip(), "Mute capture sound");
    // One click turns the shutter sound off; the tooltip then describes the next click, unmuting.
    QTest::mouseClick(f.screen->soundToggle(), Qt::LeftButton);
    EXPECT_FALSE(f.settings->shutterSoundEnabled());
    EXPECT_EQ(f.screen->soundToggle()->toolTip(), "Unmute capture sound");
}

// Leaving the capture section, or closing the window, with staged screens asks first.
TEST(CaptureScreen, LeavingWithStagedScreensAsks)
{
    TempLibrary lib;
    QDir().mkpath(lib.root());
    TestSettings settings(lib.root());
    CaptureRig rig;
    // The first question is answered Keep and the second accepted; the test asks exactly two.
    std::deque<bool> answers{false, true};
    QStringList titles;
    RootHooks hooks;
    hooks.recognizer = nullptr;
    // The shell builds its capture screen through this hook, so it gets the rig's services and the
    // scripted confirm.
    hooks.makeCapture = [&](AppSettings& s, const std::optional<CaptureAppendTarget>& target,
                            std::function<void(const QString&)> onSaved, QWidget* parent) {
        CaptureScreenOptions options;
        options.services = rig.services();
        options.confirm = [&](QWidget*, const CaptureConfirmation& q) {
            titles << q.title;
            const bool a = answers.front();
            answers.pop_front();
            return a;
        };
        return new CaptureScreen(s, target, std::move(onSaved), std::move(options), parent);
    };
    RootView root(*settings, std::move(hooks), std::make_shared<ScriptedDialogs>());
    // The capture section is chosen before the window is shown, so the screen exists for
    // findChild.
    root.setSection(AppSection::capture);
    root.show();
    auto* screen = root.findChild<CaptureScreen*>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(rig.feed(screen->model().capture()));
    screen->model().startSession();
    // The staging folder is noted to check it is removed once the session is given up.
    const QString staging = *screen->model().session().stagingDir();
    screen->model().captureScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->model().session().screenCount() == 1; }));

    // The first answer is Keep, so leaving is refused and the section stays capture.
    root.setSection(AppSection::flows);
    EXPECT_EQ(root.section(), AppSection::capture) << "Keep";
    EXPECT_EQ(titles, QStringList{"Leave the capture session? The 1 captured screen will be lost."});
    // The second answer accepts, so the section changes and the staging folder is deleted.
    root.setSection(AppSection::flows);
    EXPECT_EQ(root.section(), AppSection::flows);
    EXPECT_FALSE(QFileInfo::exists(staging));
}

// A tile opens the staged files in the editor with nothing behind it but the files: a saved
// zone is rendered into the staged still, whose tile then shows it, and the session's list
// stays as it was; a save that can't be written leaves the file whole.
TEST(CaptureScreen, TheLightboxEditsStagedStillsInPlace)
{
    // With `lightbox` true, tile clicks open the screen's real editor window.
    ScreenFixture f(std::nullopt, true);
    ASSERT_TRUE(f.rig.feed(f.model().capture()));
    f.model().startSession();
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(f.rig.feed(f.model().capture(), 3 * i));
        f.key(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return f.model().session().screenCount() == i; }));
    }
    const QStringList staged = f.model().session().stagedThumbnails();
    CaptureFilmstrip* strip = f.screen->filmstrip();
    auto* tile = strip->tiles().at(1)->findChild<PhoneThumbnail*>();
    // Waits for the second tile's thumbnail to load, and keeps it to compare after the edit.
    ASSERT_TRUE(waitUntil([&] { return !tile->image().isNull(); }));
    const QImage tileBefore = tile->image();

    // A click in the second tile opens the editor on index 1 with all the staged files.
    QTest::mouseClick(strip->tiles().at(1), Qt::LeftButton, {}, QPoint(30, 100));
    ScreenEditorWindow* box = f.screen->lightbox();
    ASSERT_NE(box, nullptr);
    ScreenEditor& editor = box->editor();
    EXPECT_EQ(editor.imageURLs(), staged);
    EXPECT_EQ(editor.index(), 1);
    // The title counts from one, so index 1 reads "Screen 2".
    EXPECT_EQ(editor.title(), QStringLiteral("Screen 2"));
    ASSERT_TRUE(waitUntil([&] { return !editor.image().isNull(); }));

    // A capture made meanwhile (as by the global shortcut) joins the open editor's list.
    ASSERT_TRUE(f.rig.feed(f.model().capture(), 9));
    // A still taken while the editor is open is added to its list, its names and its filmstrip,
    // while the current index stays 1.
    f.model().captureScreen();
    ASSERT_TRUE(waitUntil([&] { return f.model().session().screenCount() == 3; }));
    EXPECT_EQ(editor.imageURLs(), f.model().session().stagedThumbnails());
    EXPECT_EQ(editor.names().size(), 3u);
    ASSERT_NE(box->findChild<EditorFilmstrip*>(), nullptr);
    EXPECT_EQ(box->findChild<EditorFilmstrip*>()->count(), 3);
    EXPECT_EQ(editor.index(), 1);
    const QString file = staged.at(1);
    const QDir folder = QFileInfo(file).dir();
    // The folder is listed with hidden files too, so a temporary left by a save would show up.
    const QStringList inFolder = folder.entryList(QDir::Files | QDir::Hidden);
    const QByteArray before = readBytes(file);
    // One rectangle zone, in normalized coordinates, for the editor to render into the still.
    const std::vector<RedactShape> zones{
        RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.0, 0.0, 1.0, 0.6}}};

    // Every rename fails with EIO, so the first save can't complete.
    FileSteps::setHook([](FileSteps::Step step, const QString&) { return step == FileSteps::Step::rename ? EIO : 0; });
    editor.setShapes(zones);
    editor.save();
    ASSERT_TRUE(waitUntil([&] { return !editor.working(); }));
    FileSteps::setHook({});
    EXPECT_TRUE(editor.problem().has_value());
    // The failed save leaves the file exactly as it was and adds no file to the folder.
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), inFolder) << "no temporary left behind";
    // The problem is dismissed before the second save, which runs without the hook.
    editor.dismissProblem();

    editor.save();
    ASSERT_TRUE(waitUntil([&] { return !editor.working(); }));
    EXPECT_FALSE(editor.problem().has_value());
    // The expected picture is the original bytes decoded, with no other edits and the zone drawn
    // in the settings' redaction style.
    const QImage expected = StillEdits::compose(StillFile::decode(before), {}, zones, f.settings->redactStyle());
    // Both sides are compared as RGB32 so that the formats they load in can't differ.
    EXPECT_EQ(StillFile::read(file).convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), inFolder) << "no untouched copy is kept";
    // The edit rewrote the file in place: the first two staged paths are unchanged.
    EXPECT_EQ(f.model().session().stagedThumbnails().mid(0, 2), staged);
    EXPECT_TRUE(waitUntil([&] { return !tile->image().isNull() && tile->image() != tileBefore; }))
        << "the tile shows the rewritten file";

    EXPECT_FALSE(editor.hasUnsavedChanges());
    // With nothing unsaved, closing hides the window without asking.
    editor.attemptClose();
    EXPECT_FALSE(box->isVisible());
    // Posted deferred deletes are processed so the closed window is destroyed and the screen's
    // pointer to it becomes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.screen->lightbox(), nullptr) << "closed and gone, so a tile opens it afresh";
}
