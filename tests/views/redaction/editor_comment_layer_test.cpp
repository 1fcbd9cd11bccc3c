/*
 * Tests the comment layer that lies over the editor's canvas: where pins stand, how a pin is
 * written, dragged, tapped and hovered, and how it reopens. Each test builds a LayerRig: a
 * ScreenEditor over a 200 × 400 still, whose host reads and writes comments in the rig's own
 * vectors, a canvas inside a shown window, and the layer made over both before the picture loads.
 * The tests then send mouse and key events to the canvas, the pins or the capsule's field. They
 * check the layer's widgets and the editor's state, and use the rig's stored list and save count
 * to see what was written.
 */
#include "views/redaction/editor_comment_layer.h"

#include "editor/screen_editor.h"
#include "figma/figma_account_cache.h"
#include "figma/figma_avatar_cache.h"
#include "support/editor_fixture.h"
#include "support/future_wait.h"
#include "views/comments/comment_capsule_input.h"
#include "views/comments/comment_message_row.h"
#include "views/comments/comment_pin_preview_card.h"
#include "views/comments/comment_pin_shape.h"
#include "views/comments/comment_thread_panel.h"
#include "views/redaction/editor_canvas.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>
#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::eventually;
using zembra::test::EditorFixture;

namespace {

// A 200 × 400 canvas over a 200 × 400 still: view points are picture pixels.
struct LayerRig {
    EditorFixture f;
    // What the host's loadComments hands back; each successful saveComments replaces it, so tests
    // read saved pins here.
    std::vector<ScreenComment> stored;
    std::vector<FigmaThread> threads;
    // Counts saveComments calls, so a test can tell a real save from a move that was refused.
    int saves = 0;
    HttpSession session;
    FigmaAvatarCache avatars{session};
    // The account is built over a keychain store and a factory that returns an empty pointer, so
    // no comment API object is ever made.
    FigmaAccountCache account{FigmaAuth(KeychainStore(QStringLiteral("zembra.test.no-such-service"))),
                              [](const QString&) { return std::unique_ptr<FigmaCommentAPI>(); }, avatars};
    // Owns the canvas through Qt parenting; showing it gives the layer's child widgets a visible
    // top-level.
    QWidget window;
    std::unique_ptr<ScreenEditor> editor;
    EditorCanvas* canvas = nullptr;
    std::unique_ptr<EditorCommentLayer> layer;

    // The host lambdas capture this, so the rig must stay where it was built while the editor
    // lives.
    LayerRig(std::vector<ScreenComment> pins, std::vector<FigmaThread> pulled) : stored(std::move(pins)), threads(std::move(pulled))
    {
        ScreenEditorHost host;
        host.loadComments = [this](int) { return stored; };
        // Returning true reports the save as done, so the editor keeps the new list.
        host.saveComments = [this](int, const std::vector<ScreenComment>& list) {
            ++saves;
            stored = list;
            return true;
        };
        host.loadThreads = [this](int) { return threads; };
        editor = f.editor({f.writeStill(QStringLiteral("01.png"))}, host);
        // Plain pointer: the window deletes the canvas when it goes.
        canvas = new EditorCanvas(*editor, &window);
        canvas->resize(200, 400);
        // The layer is made before loadCurrent, so the pins it shows come from the load itself.
        layer = std::make_unique<EditorCommentLayer>(*editor, *canvas, account, avatars);
        window.resize(200, 400);
        window.show();
        editor->loadCurrent();
        // Runs the queued load work, then lets the resulting signals and repaints land before a
        // test looks.
        f.tasks().runAll();
        QCoreApplication::processEvents();
    }

    // The layer goes first, while the editor, canvas and caches it was built on still exist.
    ~LayerRig() { layer.reset(); }

    void send(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons held)
    {
        // A move carries no button of its own; a press or release is always the left button. The
        // point is in the target's coordinates.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, target->mapToGlobal(at), button, held, {});
        QApplication::sendEvent(target, &e);
    }
    void click(QPointF at)
    {
        send(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(canvas, QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
};

// The text is the id. A posted pin keeps the signature of its current content, so it counts as
// published and unchanged.
ScreenComment pin(const QString& id, double x, double y, std::optional<QString> postedId = std::nullopt)
{
    ScreenComment c;
    c.id = id;
    c.x = x;
    c.y = y;
    c.text = id;
    c.postedId = postedId;
    if (postedId)
        c.postedSignature = c.signature();
    return c;
}

// The root text holds markup that must be shown literally. Replies are numbered from "0", all by
// the same author.
FigmaThread thread(const QString& rootId, int replies, std::optional<double> x = std::nullopt,
                   std::optional<double> y = std::nullopt)
{
    FigmaThread t;
    t.rootId = rootId;
    t.x = x;
    t.y = y;
    t.authorHandle = QStringLiteral("Ada");
    t.text = QStringLiteral("<img src=\"x\"> from Figma");
    for (int i = 0; i < replies; ++i)
        t.replies.push_back(FigmaReply{QString::number(i), QStringLiteral("ok"), QStringLiteral("Bo"), {}, {}, {}});
    return t;
}

}  // namespace

TEST(EditorCommentLayer, PinsStandOnTheirPointsAndRemoteThreadsOnTheirs)
{
    LayerRig rig({pin("a", 0.5, 0.5), pin("b", 0.1, 0.9, QStringLiteral("7"))},
                 {thread("7", 0, 0.3, 0.3), thread("8", 0, 0.25, 0.75)});
    ASSERT_EQ(rig.layer->localPins().size(), 2u);
    const CommentPinShape* a = rig.layer->localPins()[0];
    // A pin's square stands with its bottom-left corner on its point: 0.5 × 200 = 100 and 0.5 ×
    // 400 = 200.
    EXPECT_EQ(a->mapToParent(a->square().bottomLeft().toPoint()), QPoint(100, 200));
    EXPECT_FALSE(a->published());
    EXPECT_TRUE(rig.layer->localPins()[1]->published());
    // Thread 7 is linked to pin b through its postedId, so only thread 8 gets a remote pin, at
    // 0.25 × 200 = 50, 0.75 × 400 = 300.
    ASSERT_EQ(rig.layer->remotePins().size(), 1u) << "thread 7 is pin b's own";
    const CommentPinShape* remote = rig.layer->remotePins()[0];
    EXPECT_EQ(remote->mapToParent(remote->square().bottomLeft().toPoint()), QPoint(50, 300));
    EXPECT_FALSE(a->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Zooming moves the pins with the picture.
    rig.editor->setZoom(2, QPointF(100, 200));
    // The zoom centre is pin a's own point, so it stays put while pin b at (20, 360) moves to 100
    // + 2 × (20 − 100) = −60 and 200 + 2 × (360 − 200) = 520.
    EXPECT_EQ(a->mapToParent(a->square().bottomLeft().toPoint()), QPoint(100, 200));
    EXPECT_EQ(rig.layer->localPins()[1]->mapToParent(rig.layer->localPins()[1]->square().bottomLeft().toPoint()),
              QPoint(-60, 520));
}

TEST(EditorCommentLayer, AClickInTheCommentToolWritesAPinThroughTheCapsule)
{
    LayerRig rig({}, {});
    rig.editor->setMode(EditorTool::comment);
    // The click at (60, 120) becomes the point (60/200, 120/400) = (0.3, 0.3) checked after
    // saving.
    rig.click({60, 120});
    ASSERT_NE(rig.layer->capsule(), nullptr);
    ASSERT_NE(rig.layer->draftPin(), nullptr);
    CommentCapsuleInput& capsule = *rig.layer->capsule();
    EXPECT_TRUE(capsule.isVisible());
    EXPECT_FALSE(capsule.isDismissible()) << "a new pin has no delete button";
    EXPECT_TRUE(rig.editor->commentFieldFocused());

    // The field passes text through unchanged while typing; only saving trims the spaces at either
    // end and keeps the markup.
    QTest::keyClicks(&capsule.field(), QStringLiteral("  Hide <b>this</b> "));
    EXPECT_EQ(rig.editor->commentText(), QStringLiteral("  Hide <b>this</b> "));
    QTest::keyClick(&capsule.field(), Qt::Key_Return);
    ASSERT_EQ(rig.stored.size(), 1u);
    EXPECT_EQ(rig.stored[0].text, QStringLiteral("Hide <b>this</b>"));
    EXPECT_EQ(QPointF(rig.stored[0].x, rig.stored[0].y), QPointF(0.3, 0.3));
    EXPECT_EQ(rig.layer->capsule(), nullptr);
    ASSERT_EQ(rig.layer->localPins().size(), 1u);

    // Hovering the new pin shows its text, literally, under the user's name.
    rig.send(rig.canvas, QEvent::MouseMove, QPointF(70, 110), Qt::NoButton);
    ASSERT_NE(rig.layer->card(), nullptr);
    QStringList texts;
    for (const CommentMessageRow* row : rig.layer->card()->findChildren<CommentMessageRow*>())
        texts << row->authorText() << row->shownText();
    EXPECT_EQ(texts, (QStringList{"You", "Hide <b>this</b>"}));
    rig.send(rig.canvas, QEvent::MouseMove, QPointF(150, 350), Qt::NoButton);
    EXPECT_EQ(rig.layer->card(), nullptr);
}

TEST(EditorCommentLayer, PinsDragInTheCommentToolUnlessTheirThreadHasReplies)
{
    // Pin "locked" is published as thread 9, which has one reply; pin "free" is unpublished.
    LayerRig rig({pin("free", 0.5, 0.5), pin("locked", 0.2, 0.8, QStringLiteral("9"))}, {thread("9", 1)});
    rig.editor->setMode(EditorTool::comment);
    const auto drag = [&](CommentPinShape* p, QPoint by) {
        const QPointF start = p->square().center();
        rig.send(p, QEvent::MouseButtonPress, start, Qt::LeftButton);
        rig.send(p, QEvent::MouseMove, start + by, Qt::LeftButton);
        rig.send(p, QEvent::MouseButtonRelease, start + by, Qt::NoButton);
    };
    drag(rig.layer->localPins()[0], QPoint(20, -40));
    // A drag of (20, −40) moves 20/200 = 0.1 right and 40/400 = 0.1 up, from (0.5, 0.5) to (0.6,
    // 0.4), with a single save.
    EXPECT_EQ(QPointF(rig.stored[0].x, rig.stored[0].y), QPointF(0.6, 0.4));
    EXPECT_EQ(rig.saves, 1);
    drag(rig.layer->localPins()[1], QPoint(40, 0));
    // The locked pin keeps its point and nothing more is saved.
    EXPECT_EQ(QPointF(rig.editor->comments()[1].x, rig.editor->comments()[1].y), QPointF(0.2, 0.8));
    EXPECT_EQ(rig.saves, 1);
}

TEST(EditorCommentLayer, ATapOpensThePanelAndEscapeClosesIt)
{
    LayerRig rig({pin("mine", 0.5, 0.5, QStringLiteral("9"))}, {thread("9", 2)});
    CommentPinShape* p = rig.layer->localPins()[0];
    // A tap outside the comment tool switches to it and opens the thread panel.
    QTest::mouseClick(p, Qt::LeftButton, {}, p->square().center().toPoint());
    EXPECT_EQ(rig.editor->mode(), EditorTool::comment);
    ASSERT_NE(rig.layer->panel(), nullptr);
    CommentThreadPanel& panel = *rig.layer->panel();
    EXPECT_TRUE(panel.isVisible());
    ASSERT_NE(panel.lockNoteLabel(), nullptr);
    EXPECT_EQ(panel.editButton(), nullptr) << "replied: no editing";
    // The root message plus its two replies.
    EXPECT_EQ(panel.messageCount(), 3);
    EXPECT_EQ(panel.findChildren<CommentMessageRow*>()[0]->shownText(), QStringLiteral("<img src=\"x\"> from Figma"));

    QTest::keyClick(&rig.window, Qt::Key_Escape);
    EXPECT_FALSE(rig.editor->openThreadRootId());
    // The open thread is cleared at once, but the panel is removed later, so the check waits for
    // it.
    EXPECT_TRUE(eventually([&] { return rig.layer->panel() == nullptr; }));
    EXPECT_EQ(rig.editor->mode(), EditorTool::comment) << "the tool stays";

    // Outside the comment tool pins still take a tap.
    rig.editor->setMode(EditorTool::rect);
    // Switching tools must not make pins ignore the pointer.
    EXPECT_FALSE(p->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(EditorCommentLayer, ThePointerRestingOnAPinShowsItsCardWhateverWidgetIsUnderIt)
{
    // Moves go to the widget under the pointer, as a user's do: over a pin that is the pin.
    LayerRig rig({pin("mine", 0.5, 0.5)}, {thread("7", 5, 0.25, 0.75)});
    struct Case {
        const char* name;
        CommentPinShape* pin;
        QString text;
    };
    const Case cases[] = {
        {"local pin", rig.layer->localPins().at(0), QStringLiteral("mine")},
        {"pulled thread", rig.layer->remotePins().at(0), QStringLiteral("<img src=\"x\"> from Figma")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint onPin = c.pin->mapTo(rig.canvas, c.pin->square().center().toPoint());
        // Guards the premise: the move below reaches the pin itself, not the canvas.
        ASSERT_EQ(rig.canvas->childAt(onPin), c.pin);
        QTest::mouseMove(rig.canvas, onPin);
        ASSERT_NE(rig.layer->card(), nullptr);
        EXPECT_TRUE(rig.layer->card()->isVisible());
        const auto rows = rig.layer->card()->findChildren<CommentMessageRow*>();
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows[0]->shownText(), c.text);
        // The card takes no pointer events: moving on over the pin keeps it.
        QTest::mouseMove(rig.canvas, onPin + QPoint(2, 1));
        EXPECT_NE(rig.layer->card(), nullptr);

        // A point far from both pins, so the card must go.
        QTest::mouseMove(rig.canvas, QPoint(190, 20));
        EXPECT_EQ(rig.layer->card(), nullptr);
    }
}

// A comment of two lines, written with Shift+Return and submitted with Return, then reopened
// with a click on its pin: the field shows it from its first line.
TEST(EditorCommentLayer, AReopenedCommentShowsFromItsFirstLine)
{
    LayerRig rig({}, {});
    rig.editor->setMode(EditorTool::comment);
    rig.click({60, 120});
    ASSERT_NE(rig.layer->capsule(), nullptr);
    QPlainTextEdit* field = &rig.layer->capsule()->field();
    QTest::keyClicks(field, QStringLiteral("first line"));
    // Shift+Return adds a line break; a plain Return submits.
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field, QStringLiteral("second line"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(rig.stored.size(), 1u);
    ASSERT_EQ(rig.stored[0].text, QStringLiteral("first line\nsecond line"));
    ASSERT_EQ(rig.layer->capsule(), nullptr);

    CommentPinShape* p = rig.layer->localPins()[0];
    QTest::mouseClick(p, Qt::LeftButton, {}, p->square().center().toPoint());
    ASSERT_NE(rig.layer->capsule(), nullptr);
    // Lets the reopened capsule finish its layout and scrolling before the view is probed.
    QApplication::processEvents();
    field = &rig.layer->capsule()->field();
    EXPECT_EQ(field->toPlainText(), QStringLiteral("first line\nsecond line"));
    // The line under the field's top edge, and the one under its bottom edge.
    const QRect view = field->viewport()->rect();
    EXPECT_EQ(field->cursorForPosition(QPoint(10, view.top() + 6)).block().text(), QStringLiteral("first line"));
    EXPECT_EQ(field->cursorForPosition(QPoint(10, view.bottom() - 6)).block().text(), QStringLiteral("second line"));
    EXPECT_EQ(field->verticalScrollBar()->value(), 0);
}
