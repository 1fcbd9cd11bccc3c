/*
 * Tests how the screen editor saves: through a host store whose futures the test settles by hand,
 * by writing the edits into the still's own file on a background task when no store is given, and
 * through a host clip encoder. HeldStore plugs persist and loadEdits into a ScreenEditorHost,
 * copies each call's arguments and keeps the newest promise so answer or fail can finish it later.
 * settle then polls until the editor leaves its working state. The same held store drives the
 * navigation tests, where unsaved edits make a move or a close wait on a question and, for Save,
 * on a good store. Revert, the per-file thumbnail counters and the timing of the saved mark are
 * checked last.
 */
#include "editor/screen_editor.h"

#include "redaction/clip_save_error.h"
#include "redaction/still_edit_error.h"
#include "redaction/still_edits.h"
#include "redaction/still_file.h"
#include "storage/app_settings.h"
#include "support/editor_fixture.h"
#include "support/future_wait.h"

#include <QFile>
#include <QPromise>
#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::EditorFixture;
using zembra::test::zone;

namespace {

// Returns the whole file, or an empty array when it can't be opened, so a test can compare a
// file's bytes before and after a save.
QByteArray bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds a drawable clone patch: a 4×4 solid red image at the given normalised rect. A test clears
// the image to make a patch that can't be drawn.
EditorPatch redPatch(NormRect rect)
{
    EditorPatch p;
    p.image = QImage(4, 4, QImage::Format_RGB32);
    p.image.fill(Qt::red);
    p.rect = rect;
    return p;
}

// A host store whose answer the test gives when it wants.
struct HeldStore {
    // The promise behind the latest persist call. Each call replaces it, so answer and fail always
    // finish the newest save, and neither may be called before a save has started.
    std::shared_ptr<QPromise<bool>> promise;
    // Counts persist calls, which lets a test tell a save that reached the host from one that was
    // skipped.
    int calls = 0;
    // Copies of the zones and patches handed to the latest persist call.
    std::vector<RedactShape> shapes;
    std::vector<PatchDraft> patches;

    // Returned by loadEdits for every index. Set it before the editor loads a screen.
    ScreenEditorHost::Edits stored;

    // Both callbacks capture this, so the HeldStore must outlive the host and the editor that call
    // them.
    void attach(ScreenEditorHost& host)
    {
        host.persist = [this](int, const std::vector<RedactShape>& s, const RedactStyle&,
                              const std::vector<PatchDraft>& p) {
            ++calls;
            shapes = s;
            patches = p;
            // A fresh, started promise gives the editor an unfinished future. The save stays in
            // progress until answer or fail finishes it.
            promise = std::make_shared<QPromise<bool>>();
            promise->start();
            return promise->future();
        };
        host.loadEdits = [this](int) { return stored; };
    }
    // true means the edits were stored. false is the host's bare refusal, which the editor reports
    // as a screen file that couldn't be written.
    void answer(bool ok)
    {
        promise->addResult(ok);
        promise->finish();
    }
    // Finishes the held future with a typed error. The editor turns its kind into a problem
    // message that names the reason.
    void fail(const StillEditError& e)
    {
        promise->setException(std::make_exception_ptr(e));
        promise->finish();
    }
};

// Polls through the fixture helper until the editor stops working. Callers assert on the result so
// that a save that never finishes fails the test.
bool settle(const ScreenEditor& e)
{
    return test::waitUntil([&] { return !e.working(); });
}

}  // namespace

// Store path: the canvas locks while a save runs. Only a true result moves the baseline, flashes
// the saved mark, runs the continuation and bumps the thumbnail counter.
TEST(ScreenEditorSave, ThroughTheHostStoreTheBaselineMovesOnlyWhenTheStoreSucceeded)
{
    EditorFixture f;
    HeldStore store;
    // Stored zones make the freshly loaded screen saveEnabled even though nothing has changed
    // since the load.
    store.stored.shapes = {zone({0.1, 0.1, 0.2, 0.2})};
    ScreenEditorHost host;
    store.attach(host);
    auto e = f.editor({f.writeStill(QStringLiteral("01.png")), f.writeStill(QStringLiteral("02.png"))}, host);
    e->loadCurrent();
    // Runs the picture read and preview tasks, so the screen is fully loaded before the first
    // save.
    f.tasks().runAll();
    int continued = 0;

    // Zones present and nothing changed: stored and rendered again.
    EXPECT_TRUE(e->saveEnabled());
    e->save([&] { ++continued; });
    ASSERT_EQ(store.calls, 1);
    EXPECT_TRUE(e->working());
    EXPECT_FALSE(e->canvasEditable()) << "nothing can be drawn while the save runs";
    store.answer(true);
    ASSERT_TRUE(settle(*e));
    EXPECT_EQ(continued, 1);
    EXPECT_TRUE(e->savedFlash());
    EXPECT_FALSE(e->problem().has_value());
    // The thumbnail counter for this file starts at 1 after the first good save.
    EXPECT_EQ(e->reloadedThumbnail(), std::make_pair(e->imageURL(), 1));

    // Every zone removed: the empty set is stored.
    e->setShapes({});
    // The empty set differs from what is stored, so it is sent to the host rather than skipped.
    e->save([&] { ++continued; });
    ASSERT_EQ(store.calls, 2);
    EXPECT_TRUE(store.shapes.empty());
    store.answer(true);
    ASSERT_TRUE(settle(*e));
    EXPECT_EQ(continued, 2);
    // A signature of only "#" means no shapes and no patches, the same as a fresh editor.
    EXPECT_EQ(e->baselineSig(), QStringLiteral("#"));
    EXPECT_EQ(e->reloadedThumbnail(), std::make_pair(e->imageURL(), 2));

    // Nothing at all: nothing stored, the continuation runs at once.
    EXPECT_FALSE(e->saveEnabled());
    // With no zones, no patches and nothing stored, save skips the host and runs the continuation
    // before returning.
    e->save([&] { ++continued; });
    EXPECT_EQ(store.calls, 2);
    EXPECT_EQ(continued, 3);

    // A store that fails keeps the edits and the baseline and says why; no continuation.
    const RedactShape drawn = zone({0.5, 0.5, 0.2, 0.2});
    e->setShapes({drawn});
    // The patch is new and unsaved, so its draft reaches the host with no file yet.
    e->setPatches({redPatch({0, 0, 0.1, 0.1})});
    const QString before = e->baselineSig();
    e->save([&] { ++continued; });
    // The error reaches the editor through the future, and its kind picks the message checked
    // below.
    store.fail(StillEditError(StillEditError::Kind::notRecorded));
    ASSERT_TRUE(settle(*e));
    EXPECT_EQ(continued, 3);
    EXPECT_EQ(e->baselineSig(), before);
    EXPECT_TRUE(e->hasUnsavedChanges());
    EXPECT_EQ(e->shapes().size(), 1u);
    EXPECT_EQ(e->problem(), QStringLiteral("Couldn't save: the flow's record couldn't be written."));
    ASSERT_EQ(store.patches.size(), 1u);
    EXPECT_FALSE(store.patches[0].file.has_value());

    e->dismissProblem();
    // save also accepts no continuation.
    e->save();
    // A plain false carries no error kind, so the editor falls back to the screen-file message.
    store.answer(false);
    ASSERT_TRUE(settle(*e));
    EXPECT_EQ(e->problem(), QStringLiteral("Couldn't save: the screen file couldn't be written."));
    EXPECT_TRUE(e->hasUnsavedChanges());
}

// Without a host store, the edits are burned into the screen file on a background task. Any patch
// that fails to draw leaves the file's bytes untouched.
TEST(ScreenEditorSave, WithoutAStoreTheStillIsRenderedIntoItsFileWholeOrNotAtAll)
{
    EditorFixture f;
    // A 60×120 blue still, shown in a 200×400 area.
    const QString screen = f.writeStill(QStringLiteral("01.png"), {60, 120}, Qt::blue);
    const QImage before = StillFile::read(screen);
    auto e = f.editor({screen});
    e->setContainerSize({200, 400});
    e->loadCurrent();
    f.tasks().runAll();
    const std::vector<RedactShape> zones{zone({0.5, 0.1, 0.4, 0.3})};
    const EditorPatch patch = redPatch({0.1, 0.5, 0.2, 0.2});
    int continued = 0;

    // Nothing drawn: nothing to do.
    e->save([&] { ++continued; });
    EXPECT_EQ(continued, 1);
    // No task is queued when there is nothing to write.
    EXPECT_EQ(f.tasks().pending(), 0u);

    // One patch that can't be drawn fails the whole save: the file is the only copy.
    EditorPatch broken = patch;
    // A null image is what makes this second patch undrawable.
    broken.image = QImage();
    e->setShapes(zones);
    e->setPatches({patch, broken});
    // Bytes captured before the save, so the test can prove the failed save changed nothing on
    // disk.
    const QByteArray onDisk = bytes(screen);
    e->save([&] { ++continued; });
    EXPECT_TRUE(e->working());
    f.tasks().runAll();
    EXPECT_FALSE(e->working());
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(bytes(screen), onDisk);
    // The zones and both patches survive the failure, ready for another try.
    EXPECT_EQ(e->shapes().size(), 1u);
    EXPECT_EQ(e->patches().size(), 2u);
    EXPECT_EQ(e->problem(), QStringLiteral("Couldn't save: a clone patch couldn't be drawn."));

    // Every pass succeeds: the file holds the composed picture and the edits are its pixels now.
    e->setPatches({patch});
    e->save([&] { ++continued; });
    // One task run finishes the whole save: the compose and the write happen in a single
    // background task.
    f.tasks().run();
    EXPECT_EQ(continued, 2);
    EXPECT_FALSE(e->working());
    // The expected pixels are StillEdits::compose applied to the original picture, with the patch
    // and the zones passed separately and the current settings style.
    const QImage expected = StillEdits::compose(before, {{patch.image, patch.rect}}, zones, f.settings().redactStyle());
    EXPECT_EQ(StillFile::read(screen).convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    // Once written, the zones and patches are part of the pixels, so the edit lists and the undo
    // history are emptied.
    EXPECT_TRUE(e->shapes().empty());
    EXPECT_TRUE(e->patches().empty());
    EXPECT_TRUE(e->undoStack().empty());
    EXPECT_EQ(e->image().convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(e->savedFlash());
    EXPECT_EQ(e->reloadedThumbnail(), std::make_pair(screen, 1));
    // The one task left is the frosted preview of the new image.
    EXPECT_EQ(f.tasks().pending(), 1u) << "the frosted preview of the new pixels";
}

// Clips go to persistVideo. The canvas stays editable while encoding, only one encode runs at a
// time, and a good result moves the baseline to the signature from when the encode began.
TEST(ScreenEditorSave, AClipIsReencodedByTheHostOrOnlyPlays)
{
    EditorFixture f;
    const QString clip = f.writeClip(QStringLiteral("01.mov"));
    std::shared_ptr<QPromise<bool>> promise;
    int encodes = 0;
    // When set, the host throws before returning any future, which tests the synchronous failure
    // path.
    bool refuseAtOnce = false;
    ScreenEditorHost host;
    host.persistVideo = [&](int, const std::vector<RedactShape>&, const RedactStyle&) {
        if (refuseAtOnce)
            throw ClipSaveError(ClipSaveError::Kind::unreadable);
        ++encodes;
        promise = std::make_shared<QPromise<bool>>();
        promise->start();
        return promise->future();
    };
    auto e = f.editor({clip}, host);
    e->loadCurrent();
    ASSERT_TRUE(f.finishLoading(*e));
    int continued = 0;

    e->save([&] { ++continued; });
    EXPECT_EQ(encodes, 0) << "no zones, nothing changed";
    EXPECT_EQ(continued, 1);

    e->setShapes({zone({0.1, 0.1, 0.3, 0.3})});
    // The signature as the encode begins. A good result makes this the baseline, not the edits
    // drawn later.
    const QString atStart = e->editSignature();
    e->save([&] { ++continued; });
    EXPECT_EQ(encodes, 1);
    EXPECT_TRUE(e->canvasEditable()) << "a clip keeps taking zones while it is encoded";
    // A save while the encode is pending is ignored, and its continuation never runs; continued
    // reaches only 2.
    e->save([&] { ++continued; });
    EXPECT_EQ(encodes, 1) << "one encoding at a time";
    // A zone drawn during the encode is not part of what is being saved.
    e->setShapes({zone({0.1, 0.1, 0.3, 0.3}), zone({0.5, 0.5, 0.2, 0.2})});
    promise->addResult(true);
    promise->finish();
    ASSERT_TRUE(settle(*e));
    EXPECT_EQ(continued, 2);
    EXPECT_EQ(e->baselineSig(), atStart);
    EXPECT_TRUE(e->hasUnsavedChanges()) << "the zone drawn while encoding is still unsaved";

    e->save([&] { ++continued; });
    promise->addResult(false);
    promise->finish();
    ASSERT_TRUE(settle(*e));
    // A bare false raises the video alert flag instead of a problem message.
    EXPECT_TRUE(e->videoSaveFailed());
    EXPECT_EQ(continued, 2);
    EXPECT_EQ(e->baselineSig(), atStart);
    EXPECT_FALSE(e->problem().has_value()) << "a bare false has no reason to tell";
    e->dismissVideoSaveFailed();
    EXPECT_FALSE(e->videoSaveFailed());

    // A failure with a reason says it in one message, the problem, in place of the alert;
    // whether the host refuses at once or once it has worked.
    e->save([&] { ++continued; });
    // A ClipSaveError with a kind is reported as a problem, and the alert flag stays off.
    promise->setException(std::make_exception_ptr(ClipSaveError(ClipSaveError::Kind::noSpace)));
    promise->finish();
    ASSERT_TRUE(settle(*e));
    EXPECT_FALSE(e->videoSaveFailed());
    EXPECT_EQ(e->problem(), QStringLiteral("Couldn't save: there isn't enough free space on the disk for the saved clip."));
    EXPECT_EQ(continued, 2);
    EXPECT_TRUE(e->hasUnsavedChanges());
    e->dismissProblem();
    // The next persistVideo throws at once. The editor reports the reason without ever entering
    // the working state.
    refuseAtOnce = true;
    e->save([&] { ++continued; });
    EXPECT_FALSE(e->working());
    EXPECT_FALSE(e->videoSaveFailed());
    EXPECT_EQ(e->problem(), QStringLiteral("Couldn't save: the clip can't be read."));
    EXPECT_EQ(continued, 2);
    e->dismissProblem();

    // Without a store a clip only plays: saving does nothing and goes on.
    auto playOnly = f.editor({clip});
    playOnly->loadCurrent();
    playOnly->save([&] { ++continued; });
    EXPECT_EQ(continued, 3);
}

// A move or close with unsaved edits opens a question. While a question or a save is open, further
// moves and closes are ignored.
TEST(ScreenEditorNavigation, UnsavedChangesAskBeforeMovingOrClosing)
{
    EditorFixture f;
    HeldStore store;
    int closed = 0;
    ScreenEditorHost host;
    store.attach(host);
    host.onClose = [&] { ++closed; };
    const QStringList files{f.writeStill(QStringLiteral("01.png")), f.writeStill(QStringLiteral("02.png")),
                            f.writeStill(QStringLiteral("03.png"))};
    auto e = f.editor(files, host);
    e->loadCurrent();
    f.tasks().runAll();

    // Refused moves change nothing.
    for (const int target : {-1, 0, 3}) {
        e->go(target);
        EXPECT_EQ(e->index(), 0) << target;
        EXPECT_FALSE(e->pendingIndex().has_value()) << target;
    }
    e->go(1);
    EXPECT_EQ(e->index(), 1) << "nothing unsaved: no question";

    const auto draw = [&] { e->setShapes({zone({0.2, 0.2, 0.3, 0.3})}); };
    draw();
    // Unsaved zones hold the move as pendingIndex until it is answered.
    e->go(2);
    EXPECT_EQ(e->index(), 1);
    EXPECT_EQ(e->pendingIndex(), 2);
    e->go(0);
    EXPECT_EQ(e->pendingIndex(), 2) << "no move while the question is open";
    e->answerMove(ScreenEditor::UnsavedAnswer::cancel);
    EXPECT_FALSE(e->pendingIndex().has_value());
    EXPECT_EQ(e->index(), 1);

    // Save & Continue moves only once the store succeeded.
    e->go(2);
    // Save closes the question at once, but the move waits on the held store's future.
    e->answerMove(ScreenEditor::UnsavedAnswer::save);
    EXPECT_FALSE(e->pendingIndex().has_value());
    e->go(0);
    EXPECT_EQ(e->index(), 1) << "no move while saving";
    // A failed store keeps the editor on screen 1 and drops the pending move.
    store.fail(StillEditError(StillEditError::Kind::writeFailed));
    ASSERT_TRUE(settle(*e));
    EXPECT_EQ(e->index(), 1);
    e->dismissProblem();
    e->go(2);
    e->answerMove(ScreenEditor::UnsavedAnswer::save);
    store.answer(true);
    ASSERT_TRUE(settle(*e));
    EXPECT_EQ(e->index(), 2);

    // Discard drops the edits by loading the other screen.
    draw();
    e->go(0);
    // Discard loads the target without storing, so the drawn zone is lost.
    e->answerMove(ScreenEditor::UnsavedAnswer::discard);
    EXPECT_EQ(e->index(), 0);
    EXPECT_TRUE(e->shapes().empty());

    // Closing: asked only with unsaved changes; Save & Close closes only after a good save.
    draw();
    // With unsaved changes, close asks first, and onClose is not called yet.
    e->attemptClose();
    EXPECT_TRUE(e->showCloseConfirm());
    EXPECT_EQ(closed, 0);
    e->go(1);
    EXPECT_EQ(e->index(), 0) << "no move while the close question is open";
    e->answerClose(ScreenEditor::UnsavedAnswer::save);
    // A false result keeps the editor open.
    store.answer(false);
    ASSERT_TRUE(settle(*e));
    EXPECT_EQ(closed, 0);
    e->dismissProblem();
    e->attemptClose();
    e->answerClose(ScreenEditor::UnsavedAnswer::cancel);
    EXPECT_FALSE(e->showCloseConfirm());
    EXPECT_EQ(closed, 0);
    e->attemptClose();
    e->answerClose(ScreenEditor::UnsavedAnswer::save);
    // A second close attempt during the save does not close early.
    e->attemptClose();
    EXPECT_EQ(closed, 0) << "no close while saving";
    store.answer(true);
    ASSERT_TRUE(settle(*e));
    EXPECT_EQ(closed, 1);
    draw();
    e->attemptClose();
    // Discard closes at once, with no wait on the store.
    e->answerClose(ScreenEditor::UnsavedAnswer::discard);
    EXPECT_EQ(closed, 2);
}

// Revert asks first, calls host.revert, then reloads whatever loadEdits serves. A throwing revert
// reloads the stored edits and reports the reason.
TEST(ScreenEditorRevert, RevertReloadsWhatTheHostServesAndWarnsWhenItFailed)
{
    EditorFixture f;
    // One stored zone, no style and no patches. hasOriginal follows whether any stored zones
    // remain.
    ScreenEditorHost::Edits stored{{zone({0.1, 0.1, 0.2, 0.2})}, std::nullopt, {}};
    // The default revert empties the stored edits and reports success.
    std::function<bool()> revert = [&] {
        stored = {};
        return true;
    };
    ScreenEditorHost host;
    host.loadEdits = [&](int) { return stored; };
    host.revert = [&](int) { return revert(); };
    host.hasOriginal = [&](int) { return !stored.shapes.empty(); };
    auto e = f.editor({f.writeStill(QStringLiteral("01.png"))}, host);
    e->loadCurrent();
    f.tasks().runAll();
    EXPECT_TRUE(e->isEdited());

    e->requestRevert();
    EXPECT_TRUE(e->showRevertConfirm());
    // Answering no closes the question and keeps the zone.
    e->answerRevert(false);
    EXPECT_FALSE(e->showRevertConfirm());
    EXPECT_EQ(e->shapes().size(), 1u);

    // The revert fails: the stored edits come back and the user is told.
    revert = [] () -> bool { throw StillEditError(StillEditError::Kind::writeFailed); };
    e->setShapes({});
    e->requestRevert();
    e->answerRevert(true);
    // The reload brings back the stored zone and makes it the baseline, so the cleared set no
    // longer counts as unsaved.
    EXPECT_EQ(e->shapes().size(), 1u);
    EXPECT_FALSE(e->hasUnsavedChanges());
    EXPECT_EQ(e->problem(), QStringLiteral("Couldn't revert: the screen file couldn't be written."));
    e->dismissProblem();

    revert = [&] {
        stored = {};
        return true;
    };
    // A successful revert turns showing the original off.
    e->setShowOriginal(true);
    e->requestRevert();
    e->answerRevert(true);
    EXPECT_TRUE(e->shapes().empty());
    EXPECT_FALSE(e->showOriginal());
    EXPECT_EQ(e->baselineSig(), QStringLiteral("#"));
    EXPECT_FALSE(e->hasUnsavedChanges()) << "closing after a revert asks nothing";
    EXPECT_FALSE(e->problem().has_value());
    // Only the count is checked: this file's thumbnail has been reloaded twice since the editor
    // opened.
    EXPECT_EQ(e->reloadedThumbnail()->second, 2);
}

// bumpThumbnailReload reports the counter for the last URL only. a, a, b, a gives 1, 2, 1, 1:
// after a switch, a's count starts again at 1 rather than going on to 3.
TEST(ScreenEditorSave, ThumbnailReloadCountsPerFile)
{
    EditorFixture f;
    auto e = f.editor({f.writeStill(QStringLiteral("01.png"))});
    const std::vector<std::pair<QString, int>> expected{{"a", 1}, {"a", 2}, {"b", 1}, {"a", 1}};
    for (const auto& [url, nonce] : expected) {
        e->bumpThumbnailReload(url);
        EXPECT_EQ(e->reloadedThumbnail(), std::make_pair(url, nonce));
    }
}

// A second flashSaved restarts the mark, so it stays its full time after the last save and then
// clears.
TEST(ScreenEditorSave, TheSavedMarkStaysItsWholeTimeAfterTheLastSave)
{
    EditorFixture f;
    auto e = f.editor({f.writeStill(QStringLiteral("01.png"))});
    // Short delays keep the test fast, and waitUntil polls until the mark goes off.
    e->setDelays(std::chrono::milliseconds(50), std::chrono::milliseconds(400));
    e->flashSaved();
    EXPECT_TRUE(e->savedFlash());
    e->flashSaved();
    EXPECT_TRUE(e->savedFlash());
    EXPECT_TRUE(test::waitUntil([&] { return !e->savedFlash(); }));
}
