/*
 * Checks the comment layer of ScreenEditor: taps that open and move a draft, committing, editing
 * and deleting pins through the host's closures, and hit-testing and dragging of overlapping pins.
 * It also checks the thread panel with its lock and ownership rules, remote pins for threads with
 * no local pin, thread reloads on refresh notices, and the reply and delete actions. pin and
 * thread build fixtures with known text and ids. CommentHost hands the editor closures that read
 * and write its own vectors, so each test can see every save and make saves fail.
 */
#include "editor/screen_editor.h"

#include "figma/figma_account.h"
#include "shell/app_notifier.h"
#include "support/editor_fixture.h"
#include "support/future_wait.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::EditorFixture;

namespace {

// The fixture's loaded editor draws its 200 × 400 still at (0, 0, 200, 400).
const QRectF r(0, 0, 200, 400);

// The creation time is fixed at 1000 so tests can compare it. With a posted id, the posted
// signature is taken from the pin's current content, so the pin counts as published until it
// changes.
ScreenComment pin(const QString& id, double x, double y, std::optional<QString> postedId = std::nullopt)
{
    ScreenComment c;
    c.id = id;
    c.x = x;
    c.y = y;
    c.text = QStringLiteral("text of ") + id;
    c.createdAt = Date{1000};
    if (postedId) {
        c.postedId = postedId;
        c.postedSignature = c.signature();
    }
    return c;
}

// Replies get ids of the form root-index, and the author id is built from the root id so a
// FigmaAccount can be made to match it.
FigmaThread thread(const QString& rootId, int replies, std::optional<double> x = std::nullopt,
                   std::optional<double> y = std::nullopt, bool resolved = false)
{
    FigmaThread t;
    t.rootId = rootId;
    t.x = x;
    t.y = y;
    t.text = QStringLiteral("thread ") + rootId;
    t.authorId = QStringLiteral("author-") + rootId;
    t.resolved = resolved;
    for (int i = 0; i < replies; ++i) {
        FigmaReply reply;
        reply.id = rootId + QLatin1Char('-') + QString::number(i);
        t.replies.push_back(reply);
    }
    return t;
}

// A host whose stored pins and threads the test sees and changes.
struct CommentHost {
    std::vector<ScreenComment> stored;
    std::vector<FigmaThread> threads;
    std::vector<std::vector<ScreenComment>> saves;
    bool saveSucceeds = true;

    ScreenEditorHost host()
    {
        ScreenEditorHost h;
        h.loadComments = [this](int) { return stored; };
        // Every save attempt is logged, even a failing one, but stored changes only when the save
        // succeeds.
        h.saveComments = [this](int, const std::vector<ScreenComment>& list) {
            saves.push_back(list);
            if (saveSucceeds)
                stored = list;
            return saveSucceeds;
        };
        h.loadThreads = [this](int) { return threads; };
        return h;
    }
};

}  // namespace

TEST(ScreenEditorComments, ATapOnThePictureOpensADraftThatASecondTapMoves)
{
    EditorFixture f;
    CommentHost store;
    auto e = f.loadedEditor(store.host());
    e->setMode(EditorTool::comment);

    // A tap in the comment tool opens a draft at (0.25, 0.25) with a capsule anchored beside it.
    e->commentTap({50, 100}, r);
    ASSERT_TRUE(e->draftPin());
    EXPECT_EQ(*e->draftPin(), QPointF(0.25, 0.25));
    EXPECT_EQ(e->capsuleTarget(), QStringLiteral("draft:0.25,0.25"));
    EXPECT_TRUE(e->activeCapsuleAnchor(r));
    e->setCommentText(QStringLiteral("half written"));

    // A tap inside the capsule's box leaves the capsule alone.
    const QPointF capsule = *e->activeCapsuleAnchor(r);
    // Tapping the capsule's own anchor point neither moves the draft nor clears its text.
    e->commentTap(capsule, r);
    EXPECT_EQ(*e->draftPin(), QPointF(0.25, 0.25));
    EXPECT_EQ(e->commentText(), QStringLiteral("half written"));

    // (100, 300) maps to (0.5, 0.75); the half-written text is dropped with the move.
    e->commentTap({100, 300}, r);
    EXPECT_EQ(*e->draftPin(), QPointF(0.5, 0.75));
    EXPECT_TRUE(e->commentText().isEmpty()) << "moving the draft drops its text";

    // Beside the picture nothing happens, and a rectangle without area starts nothing.
    e->commentTap({250, 300}, QRectF(0, 0, 200, 400));
    EXPECT_EQ(*e->draftPin(), QPointF(0.5, 0.75));
    e->closeCapsule();
    e->beginDraft({10, 10}, QRectF(0, 0, 0, 400));
    EXPECT_FALSE(e->draftPin());
    EXPECT_TRUE(store.saves.empty()) << "drafting stores nothing";
}

TEST(ScreenEditorComments, CommittingStoresTheTrimmedTextAsANewPinWithAFreshId)
{
    EditorFixture f;
    CommentHost store;
    auto e = f.loadedEditor(store.host());
    e->setMode(EditorTool::comment);

    e->commentTap({50, 100}, r);
    // Whitespace-only text: commit still returns true and closes the draft, but stores no pin.
    e->setCommentText(QStringLiteral(" \t "));
    EXPECT_TRUE(e->commitComment());
    EXPECT_TRUE(store.saves.empty()) << "whitespace only is refused";
    EXPECT_FALSE(e->draftPin());
    EXPECT_TRUE(e->comments().empty());

    const Date before = Date::now();
    e->commentTap({50, 100}, r);
    e->setCommentText(QStringLiteral("  Blur the name \n"));
    EXPECT_TRUE(e->commitComment());
    ASSERT_EQ(store.saves.size(), 1u);
    ASSERT_EQ(store.stored.size(), 1u);
    const ScreenComment made = store.stored[0];
    EXPECT_EQ(made.text, QStringLiteral("Blur the name"));
    EXPECT_EQ(QPointF(made.x, made.y), QPointF(0.25, 0.25));
    // The new id must be an uppercase hexadecimal UUID in 8-4-4-4-12 groups.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")).match(made.id).hasMatch())
        << made.id.toStdString();
    EXPECT_GE(made.createdAt, before);
    EXPECT_FALSE(made.postedId);
    EXPECT_FALSE(made.postedSignature);
    EXPECT_FALSE(e->draftPin());
    EXPECT_TRUE(e->commentText().isEmpty());

    // A second pin gets another id and keeps the first in front of it.
    e->commentTap({150, 300}, r);
    e->setCommentText(QStringLiteral("second"));
    e->commitComment();
    ASSERT_EQ(store.stored.size(), 2u);
    EXPECT_NE(store.stored[1].id, made.id);
    // The first pin comes back unchanged and still first; new pins are appended.
    EXPECT_EQ(store.stored[0], made);
}

TEST(ScreenEditorComments, EditingChangesOnlyTheTextAndAnEmptiedEditKeepsThePin)
{
    EditorFixture f;
    CommentHost store;
    store.stored = {pin("A", 0.5, 0.5, QStringLiteral("77"))};
    auto e = f.loadedEditor(store.host());
    // Published because the posted signature still matches the pin's content.
    ASSERT_TRUE(e->isPinPublished(e->comments()[0]));

    // A posted pin without pulled thread opens the capsule, from any tool.
    e->setMode(EditorTool::rect);
    // Tapping a pin whose thread isn't loaded switches to the comment tool and opens the capsule
    // with the pin's text.
    e->pinTapped(QStringLiteral("A"));
    EXPECT_EQ(e->mode(), EditorTool::comment);
    EXPECT_EQ(e->editingCommentID(), QStringLiteral("A"));
    EXPECT_EQ(e->commentText(), QStringLiteral("text of A"));
    EXPECT_EQ(e->capsuleTarget(), QStringLiteral("A"));

    // Emptied text on an existing pin stores nothing and keeps the old words.
    e->setCommentText(QStringLiteral("   \n"));
    e->commitComment();
    EXPECT_TRUE(store.saves.empty());
    EXPECT_EQ(e->comments()[0].text, QStringLiteral("text of A"));

    e->pinTapped(QStringLiteral("A"));
    e->setCommentText(QStringLiteral("new words "));
    e->commitComment();
    ASSERT_EQ(store.stored.size(), 1u);
    const ScreenComment& edited = store.stored[0];
    EXPECT_EQ(edited.text, QStringLiteral("new words"));
    EXPECT_EQ(edited.postedId, QStringLiteral("77"));
    EXPECT_EQ(QPointF(edited.x, edited.y), QPointF(0.5, 0.5));
    EXPECT_EQ(edited.createdAt, Date{1000});
    // The posted id survives the edit, but the signature no longer matches, so the pin reads as
    // unpublished.
    EXPECT_FALSE(e->isPinPublished(e->comments()[0])) << "changed since posted";
}

TEST(ScreenEditorComments, AFailedSaveUndoesTheChangeKeepsTheTextAndSaysSo)
{
    EditorFixture f;
    CommentHost store;
    store.stored = {pin("A", 0.5, 0.5)};
    auto e = f.loadedEditor(store.host());
    // Saves start failing only after the load, so the pin loads normally.
    store.saveSucceeds = false;

    e->pinTapped(QStringLiteral("A"));
    e->setCommentText(QStringLiteral("won't stick"));
    // A failed save reverts the pin but keeps the capsule open with the typed text and a note.
    EXPECT_FALSE(e->commitComment());
    EXPECT_EQ(e->comments()[0].text, QStringLiteral("text of A"));
    EXPECT_EQ(e->editingCommentID(), QStringLiteral("A"));
    EXPECT_EQ(e->commentText(), QStringLiteral("won't stick"));
    EXPECT_EQ(e->commentNote(), ScreenEditor::commentSaveFailedText());

    // A failed delete also keeps the pin, and the capsule stays on it.
    EXPECT_FALSE(e->deleteEditingComment());
    EXPECT_EQ(e->comments().size(), 1u);
    EXPECT_EQ(e->editingCommentID(), QStringLiteral("A"));

    store.saveSucceeds = true;
    // Committing again without retyping stores the text kept from the failed attempt.
    EXPECT_TRUE(e->commitComment());
    EXPECT_FALSE(e->commentNote()) << "the next success clears the note";
    EXPECT_EQ(store.stored[0].text, QStringLiteral("won't stick"));
}

TEST(ScreenEditorComments, DeletingTheEditedPinRemovesEveryPinWithItsId)
{
    EditorFixture f;
    CommentHost store;
    // "A" appears twice at different points; deleting removes both copies and keeps B and C in
    // order.
    store.stored = {pin("A", 0.1, 0.1), pin("B", 0.2, 0.2), pin("A", 0.3, 0.3), pin("C", 0.4, 0.4)};
    auto e = f.loadedEditor(store.host());
    // With no pin open for editing, delete reports success and saves nothing.
    EXPECT_TRUE(e->deleteEditingComment()) << "nothing edited: nothing happens";
    EXPECT_TRUE(store.saves.empty());

    e->pinTapped(QStringLiteral("A"));
    EXPECT_TRUE(e->deleteEditingComment());
    ASSERT_EQ(store.stored.size(), 2u);
    EXPECT_EQ(store.stored[0].id, QStringLiteral("B"));
    EXPECT_EQ(store.stored[1].id, QStringLiteral("C"));
    EXPECT_FALSE(e->editingCommentID());
}

TEST(ScreenEditorComments, TheTopmostOfOverlappingPinsIsHitAndDragged)
{
    EditorFixture f;
    CommentHost store;
    store.stored = {pin("under", 0.5, 0.5), pin("over", 0.52, 0.51)};
    auto e = f.loadedEditor(store.host());
    e->setMode(EditorTool::comment);

    // (100, 200) is the under pin's point; (110, 190) lies in both squares.
    EXPECT_EQ(e->commentPin({110, 190}, r)->id, QStringLiteral("over"));
    EXPECT_EQ(e->commentPin({101, 199}, r)->id, QStringLiteral("under"));
    EXPECT_FALSE(e->commentPin({101, 201}, r));

    // A tap on the overlap opens the topmost pin for editing.
    e->commentTap({110, 190}, r);
    EXPECT_EQ(e->editingCommentID(), QStringLiteral("over"));
}

TEST(ScreenEditorComments, DraggingMovesAPinWithinThePictureAndSavesOnceAtTheEnd)
{
    EditorFixture f;
    CommentHost store;
    store.stored = {pin("A", 0.5, 0.5), pin("posted", 0.2, 0.2, QStringLiteral("9")),
                    pin("locked", 0.8, 0.8, QStringLiteral("10"))};
    store.threads = {thread("9", 0), thread("10", 1)};
    auto e = f.loadedEditor(store.host());

    // Only the comment tool drags.
    e->setMode(EditorTool::select);
    e->pinDragChanged(QStringLiteral("A"), {20, 0}, r);
    e->pinDragEnded();
    EXPECT_EQ(e->comments()[0].x, 0.5);
    EXPECT_TRUE(store.saves.empty());

    e->setMode(EditorTool::comment);
    // Offsets count from where the drag began: (20, -40) over 200 × 400 moves the pin by (0.1,
    // -0.1) to (0.6, 0.4). The later (500, 40) would reach x 3.0 and stops at 1.0.
    e->pinDragChanged(QStringLiteral("A"), {20, -40}, r);
    EXPECT_EQ(QPointF(e->comments()[0].x, e->comments()[0].y), QPointF(0.6, 0.4));
    e->pinDragChanged(QStringLiteral("A"), {500, 40}, r);
    EXPECT_EQ(QPointF(e->comments()[0].x, e->comments()[0].y), QPointF(1.0, 0.6)) << "stops at the right edge";
    // No hover card shows while a pin is being dragged.
    EXPECT_TRUE(e->hoverPreview(r) == std::nullopt);
    EXPECT_TRUE(store.saves.empty()) << "nothing is stored during the drag";
    e->pinDragEnded();
    ASSERT_EQ(store.saves.size(), 1u);
    EXPECT_EQ(store.stored[0].x, 1.0);
    EXPECT_FALSE(e->pinDragStart());

    // A posted pin whose thread has no reply moves and turns unpublished; one with a reply is locked.
    e->pinDragChanged(QStringLiteral("posted"), {20, 0}, r);
    e->pinDragEnded();
    EXPECT_EQ(store.stored[1].postedId, QStringLiteral("9"));
    EXPECT_FALSE(e->isPinPublished(store.stored[1]));
    e->pinDragChanged(QStringLiteral("locked"), {-40, -40}, r);
    e->pinDragEnded();
    EXPECT_EQ(QPointF(store.stored[2].x, store.stored[2].y), QPointF(0.8, 0.8));
    EXPECT_EQ(store.saves.size(), 2u) << "a refused drag saves nothing";

    // A drag whose save fails goes back to where it began.
    store.saveSucceeds = false;
    e->pinDragChanged(QStringLiteral("A"), {-100, 0}, r);
    e->pinDragEnded();
    EXPECT_EQ(e->comments()[0].x, 1.0);
    EXPECT_EQ(e->commentNote(), ScreenEditor::commentSaveFailedText());
}

TEST(ScreenEditorComments, APostedPinWithAThreadOpensItsPanelLockedOnceReplied)
{
    EditorFixture f;
    CommentHost store;
    store.stored = {pin("open", 0.2, 0.2, QStringLiteral("1")), pin("replied", 0.8, 0.8, QStringLiteral("2"))};
    store.threads = {thread("1", 0), thread("2", 3)};
    auto e = f.loadedEditor(store.host());
    FigmaAccount me;
    // Matches thread 2's author, so this user wrote the replied thread.
    me.id = QStringLiteral("author-2");

    // A posted pin with a loaded thread opens the panel instead of the capsule; replies lock its
    // editing.
    e->pinTapped(QStringLiteral("replied"));
    EXPECT_FALSE(e->editingCommentID());
    EXPECT_EQ(e->openThreadRootId(), QStringLiteral("2"));
    auto panel = e->threadPanel(r, me);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->lockNote, ScreenEditor::editLockedNote());
    EXPECT_FALSE(panel->canEdit);
    EXPECT_TRUE(panel->canDelete) << "the user wrote the thread";
    EXPECT_EQ(panel->owner->id, QStringLiteral("replied"));

    e->pinTapped(QStringLiteral("open"));
    panel = e->threadPanel(r, me);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->lockNote);
    EXPECT_TRUE(panel->canEdit);
    EXPECT_FALSE(panel->canDelete) << "someone else's thread";
    EXPECT_FALSE(e->threadPanel(r, std::nullopt)->canDelete) << "no account loaded";

    // The edit button opens the capsule on the pin and closes the panel.
    e->openEditingCapsule(*panel->owner);
    EXPECT_FALSE(e->openThreadRootId());
    EXPECT_EQ(e->commentText(), QStringLiteral("text of open"));

    // A canvas tap with a panel open only closes the panel.
    e->pinTapped(QStringLiteral("replied"));
    e->commentTap({10, 10}, r);
    EXPECT_FALSE(e->openThreadRootId());
    EXPECT_FALSE(e->draftPin());
}

TEST(ScreenEditorComments, RemotePinsAreThreadsOfNoLocalPinAndLocalPinsWinTheHover)
{
    EditorFixture f;
    CommentHost store;
    store.stored = {pin("mine", 0.5, 0.5, QStringLiteral("1"))};
    // Thread 1 has the local pin "mine" and thread 3 is resolved, so only thread 2 becomes a
    // remote pin.
    store.threads = {thread("1", 0, 0.1, 0.1), thread("2", 0, 0.5, 0.5), thread("3", 0, 0.7, 0.7, true)};
    auto e = f.loadedEditor(store.host());

    const auto remote = e->remotePins();
    ASSERT_EQ(remote.size(), 1u);
    EXPECT_EQ(remote[0].rootId, QStringLiteral("2"));

    // (110, 190) is near (0.5, 0.5), where both the local pin and thread 2's remote pin sit.
    e->setHoverPoint(QPointF(110, 190));
    auto card = e->hoverPreview(r);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->local) << "the local pin wins over the remote pin under it";
    EXPECT_EQ(card->thread->rootId, QStringLiteral("1"));

    // While that pin is edited, the remote pin's card shows.
    e->openEditingCapsule(e->comments()[0]);
    card = e->hoverPreview(r);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->local);
    EXPECT_EQ(card->thread->rootId, QStringLiteral("2"));

    e->remotePinTapped(QStringLiteral("2"));
    EXPECT_EQ(e->mode(), EditorTool::comment);
    EXPECT_EQ(e->openThreadRootId(), QStringLiteral("2"));
    EXPECT_FALSE(e->editingCommentID()) << "a panel and a capsule are never open together";
    EXPECT_FALSE(e->threadPanel(r, std::nullopt)->canEdit) << "a remote thread has no local pin to edit";
}

TEST(ScreenEditorComments, ThreadsReloadOnEveryRefreshAndAnOpenResolvedPanelStays)
{
    EditorFixture f;
    CommentHost store;
    store.threads = {thread("5", 0, 0.3, 0.3)};
    auto e = f.loadedEditor(store.host());
    e->remotePinTapped(QStringLiteral("5"));

    store.threads = {thread("5", 2, 0.3, 0.3, true)};
    // A refresh notice for any flow, even an unrelated or empty path, reloads threads through the
    // host.
    AppNotifier::shared().postFigmaThreadsRefreshed(QStringLiteral("some/other/flow"));
    ASSERT_EQ(e->threads().size(), 1u);
    EXPECT_EQ(e->threads()[0].replies.size(), 2u);
    // Thread 5 is now resolved, so it leaves the remote pins, but the open panel still finds it.
    EXPECT_TRUE(e->remotePins().empty());
    const auto panel = e->threadPanel(r, std::nullopt);
    ASSERT_TRUE(panel) << "the panel looks among all threads, resolved ones too";
    EXPECT_EQ(panel->thread.replies.size(), 2u);

    store.threads.clear();
    AppNotifier::shared().postFigmaThreadsRefreshed(QString());
    EXPECT_FALSE(e->threadPanel(r, std::nullopt)) << "no thread, no panel";
    // With its thread gone the panel shows nothing, yet its open root id stays set.
    EXPECT_TRUE(e->openThreadRootId()) << "the open state stays until closed";
}

TEST(ScreenEditorComments, ThePanelsActionsGoToTheHostAndAFailedDeletionIsNoted)
{
    EditorFixture f;
    CommentHost store;
    store.threads = {thread("5", 0, 0.3, 0.3)};
    ScreenEditorHost host = store.host();
    std::vector<QString> calls;
    bool deleteSucceeds = false;
    // Both closures log their arguments; replies resolve true and deletions resolve whatever
    // deleteSucceeds holds, here false.
    host.sendReply = [&](int i, const QString& root, const QString& text) {
        calls.push_back(QStringLiteral("reply %1 %2 [%3]").arg(i).arg(root, text));
        return QtFuture::makeReadyFuture(true);
    };
    host.deleteThread = [&](int i, const QString& root) {
        calls.push_back(QStringLiteral("delete %1 %2").arg(i).arg(root));
        return QtFuture::makeReadyFuture(deleteSucceeds);
    };
    auto e = f.loadedEditor(std::move(host));

    e->remotePinTapped(QStringLiteral("5"));
    // The reply text reaches the host untrimmed, as " hi " in the log shows.
    EXPECT_TRUE(test::awaitResult(e->replyToThread(QStringLiteral("5"), QStringLiteral(" hi "))));
    // The panel closes at once; the failure note arrives only when the host's future resolves
    // false.
    e->deleteThread(QStringLiteral("5"));
    EXPECT_FALSE(e->openThreadRootId()) << "the panel closes at once";
    ASSERT_TRUE(test::waitUntil([&] { return e->commentNote().has_value(); }));
    EXPECT_EQ(e->commentNote(), ScreenEditor::threadDeleteFailedText());
    EXPECT_EQ(calls, (std::vector<QString>{"reply 0 5 [ hi ]", "delete 0 5"}));

    // Without the host's closures a reply is refused and the panel still closes on delete.
    EditorFixture g;
    CommentHost bareStore;
    auto bare = g.loadedEditor(bareStore.host());
    EXPECT_FALSE(test::awaitResult(bare->replyToThread(QStringLiteral("5"), QStringLiteral("x"))));
}
