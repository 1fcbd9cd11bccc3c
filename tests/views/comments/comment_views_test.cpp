/*
 * Tests for the comment widgets, each built directly and sharing an avatar cache backed by one
 * HttpSession. CommentMessageRow is checked for plain-text display and line limiting, and
 * CommentPinPreviewCard for its row cap and its count of left-out replies. CommentCapsuleInput is
 * checked for its Return handling, its growth and its delete button. CommentPinShape is checked
 * for its hit area, how it tells taps from drags, and how it paints. Neither a server nor a thread
 * panel is involved.
 */
#include "figma/figma_avatar_cache.h"
#include "platform/http_session.h"
#include "views/comments/comment_capsule_input.h"
#include "views/comments/comment_message_row.h"
#include "views/comments/comment_pin_preview_card.h"
#include "views/comments/comment_pin_shape.h"
#include "views/comments/round_glyph_button.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zembra;

namespace {

// Replies get single-line texts and ids from their index. createdAt is now, so shown times read
// "now".
FigmaThread threadWithReplies(int replies)
{
    FigmaThread t;
    t.rootId = QStringLiteral("1");
    t.authorHandle = QStringLiteral("Ada");
    t.text = QStringLiteral("root");
    t.createdAt = Date::now();
    for (int i = 0; i < replies; ++i) {
        FigmaReply r;
        r.id = QString::number(i);
        r.authorHandle = QStringLiteral("Bo");
        r.text = QStringLiteral("reply %1").arg(i);
        t.replies.push_back(r);
    }
    return t;
}

// Gathers the text of every QLabel under the widget, so a test can look for a string without
// knowing which label holds it.
QStringList labelTexts(const QWidget& w)
{
    QStringList texts;
    for (const QLabel* l : w.findChildren<QLabel*>())
        texts << l->text();
    return texts;
}

class CommentViews : public ::testing::Test {
protected:
    HttpSession session;
    FigmaAvatarCache avatars{session};
};

}  // namespace

TEST_F(CommentViews, MessagesShowMarkupAsTypedAndAnEmptyHandleAsYou)
{
    const QString markup = QStringLiteral("<img src=x onerror=alert(1)><b>bold</b> & <a href='y'>link</a>");
    // The author is an empty handle and the text is raw markup at width 300. The row shows the
    // handle as "You", keeps the markup verbatim, and every label uses Qt::PlainText so nothing is
    // rendered as HTML.
    CommentMessageRow row({QString(), std::nullopt, Date::now(), markup}, 300, std::nullopt, avatars);
    EXPECT_EQ(row.authorText(), QStringLiteral("You"));
    EXPECT_EQ(row.shownText(), markup);
    EXPECT_EQ(row.timeText(), QStringLiteral("now"));
    EXPECT_FALSE(row.showsAvatarImage());
    for (const QLabel* label : row.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();

    CommentMessageRow named({QStringLiteral("<i>Eve</i>"), std::nullopt, Date::now(), QStringLiteral("x")}, 300,
                            std::nullopt, avatars);
    EXPECT_EQ(named.authorText(), QStringLiteral("<i>Eve</i>"));
}

TEST_F(CommentViews, TheCardCutsLongMessagesAndCountsTheRepliesItLeavesOut)
{
    const struct {
        int replies;
        int rows;
        const char* more;
    } cases[] = {{0, 1, ""}, {4, 5, ""}, {5, 5, "… 1 more replies"}, {12, 5, "… 8 more replies"}};
    for (const auto& c : cases) {
        CommentPinPreviewCard card({threadWithReplies(c.replies), {}, {}, {}, {}}, avatars);
        EXPECT_EQ(card.rowCount(), c.rows) << c.replies;
        EXPECT_EQ(card.moreRepliesText(), QString::fromUtf8(c.more)) << c.replies;
        // The card ignores the mouse. Its width stays within maxWidth plus the shadow room on both
        // sides.
        EXPECT_TRUE(card.testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_LE(card.width(), CommentPinPreviewCard::maxWidth + 2 * CommentGlyphs::shadowRoom);
    }

    // Without a thread the pin's own text shows under the user's name.
    CommentPinPreviewCard own({std::nullopt, QStringLiteral("my note"), Date::now(), std::nullopt, std::nullopt}, avatars);
    EXPECT_EQ(own.rowCount(), 1);
    EXPECT_TRUE(labelTexts(own).contains(QStringLiteral("You")));
    EXPECT_TRUE(labelTexts(own).contains(QStringLiteral("my note")));

    // Ten lines of root are cut to six, five lines of reply to three.
    const QFont font = QFont();
    QStringList ten;
    for (int i = 1; i <= 10; ++i)
        ten << QStringLiteral("line %1").arg(i);
    const QString cut = CommentMessageRow::limitLines(ten.join('\n'), font, 242, 6);
    EXPECT_EQ(cut.count('\n'), 5);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("line 1\n")));
    EXPECT_TRUE(cut.endsWith(QStringLiteral("line 6…")));
    // Five lines limited to 3 keep three lines, so 2 newlines remain.
    EXPECT_EQ(CommentMessageRow::limitLines(QStringLiteral("a\nb\nc\nd\ne"), font, 242, 3).count('\n'), 2);
    EXPECT_EQ(CommentMessageRow::limitLines(QStringLiteral("a\nb\nc"), font, 242, 3), QStringLiteral("a\nb\nc"))
        << "exactly the limit is not cut";
    // A single paragraph of 200 words wraps at 242 pixels and is counted in visual lines. Cut to
    // 3, it gains two newlines and ends with an ellipsis.
    const QString wrapped = CommentMessageRow::limitLines(QStringLiteral("word ").repeated(200), font, 242, 3);
    EXPECT_EQ(wrapped.count('\n'), 2);
    EXPECT_TRUE(wrapped.endsWith(QStringLiteral("…")));
}

TEST_F(CommentViews, TheCapsuleSubmitsOnReturnAndAddsALineOnShiftReturn)
{
    CommentCapsuleInput capsule;
    capsule.show();
    QSignalSpy submitted(&capsule, &CommentCapsuleInput::submitted);
    QSignalSpy edited(&capsule, &CommentCapsuleInput::textEdited);
    QPlainTextEdit& field = capsule.field();
    field.setFocus();

    // Empty: placeholder, grey disabled button, Return does nothing and adds no line.
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Add a comment"));
    EXPECT_FALSE(capsule.submitButton().isEnabled());
    EXPECT_TRUE(capsule.fullyRounded());
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 0);
    EXPECT_TRUE(capsule.text().isEmpty());

    // Spaces only: still not submittable.
    QTest::keyClicks(&field, QStringLiteral("   "));
    EXPECT_FALSE(capsule.submittable());
    EXPECT_FALSE(capsule.submitButton().isEnabled());
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 0);

    // Clearing the text first measures the field's height for a single line.
    capsule.setText(QString());
    const int oneLine = capsule.fieldHeight();
    QTest::keyClicks(&field, QStringLiteral("Hi"));
    EXPECT_TRUE(capsule.submitButton().isEnabled());
    QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(capsule.text(), QStringLiteral("Hi\n"));
    EXPECT_EQ(submitted.count(), 0) << "Shift+Return never submits";
    EXPECT_FALSE(capsule.fullyRounded()) << "the empty last line counts";
    EXPECT_GT(capsule.fieldHeight(), oneLine);

    // Grows to three lines, then stays.
    QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
    // The text is now "Hi" plus two line breaks, which is three lines. The two extra lines added
    // after this must not make the field any taller.
    const int threeLines = capsule.fieldHeight();
    QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(capsule.fieldHeight(), threeLines);

    // Ctrl+Return still submits and inserts no line break. Only Shift turns Return into a new
    // line.
    QTest::keyClick(&field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(submitted.count(), 1) << "only Shift changes Return";
    EXPECT_EQ(capsule.text(), QStringLiteral("Hi\n\n\n\n")) << "no line added by a submitting Return";
    // The last textEdited signal carries the capsule's full current text.
    EXPECT_EQ(edited.last().at(0).toString(), capsule.text());
}

TEST_F(CommentViews, OnlyAnExistingPinsCapsuleOffersDelete)
{
    CommentCapsuleInput capsule;
    capsule.show();
    QSignalSpy dismissed(&capsule, &CommentCapsuleInput::dismissed);
    QSignalSpy submitted(&capsule, &CommentCapsuleInput::submitted);
    // A new capsule is not dismissible and hides its delete button.
    EXPECT_FALSE(capsule.isDismissible());
    EXPECT_FALSE(capsule.deleteButton().isVisible());

    capsule.setDismissible(true);
    capsule.setText(QStringLiteral("keep"));
    EXPECT_TRUE(capsule.deleteButton().isVisible());
    EXPECT_EQ(capsule.deleteButton().toolTip(), QStringLiteral("Delete comment"));
    // Even with text present, clicking delete emits only dismissed and never submitted.
    QTest::mouseClick(&capsule.deleteButton(), Qt::LeftButton);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(submitted.count(), 0);
}

TEST_F(CommentViews, APinTakesClicksOnlyOnItsSquareAndTellsTapsFromDrags)
{
    QWidget host;
    host.resize(200, 200);
    auto* pin = new CommentPinShape(&host);
    pin->placeAt({50, 100});
    host.show();
    // placeAt puts the bottom-left corner of the pin's square at the given parent point.
    EXPECT_EQ(pin->mapToParent(pin->square().bottomLeft().toPoint()), QPoint(50, 100));

    QSignalSpy taps(pin, &CommentPinShape::tapped);
    QSignalSpy drags(pin, &CommentPinShape::dragged);
    QSignalSpy ends(pin, &CommentPinShape::dragEnded);
    const QPoint inside = pin->square().center().toPoint();
    QTest::mouseClick(pin, Qt::LeftButton, {}, inside);
    EXPECT_EQ(taps.count(), 1);

    // A move under 4 points is still a tap.
    QTest::mousePress(pin, Qt::LeftButton, {}, inside);
    // A move of (2, 1) from the press stays under the drag threshold, so the release counts as a
    // tap.
    QMouseEvent small(QEvent::MouseMove, QPointF(inside + QPoint(2, 1)), pin->mapToGlobal(QPointF(inside + QPoint(2, 1))),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pin, &small);
    QTest::mouseRelease(pin, Qt::LeftButton, {}, inside + QPoint(2, 1));
    EXPECT_EQ(taps.count(), 2);
    EXPECT_EQ(drags.count(), 0);

    QTest::mousePress(pin, Qt::LeftButton, {}, inside);
    // A move of 10 points crosses the threshold. This emits dragged with the offset (10, 0) from
    // the press, then dragEnded, and no tap.
    QMouseEvent far(QEvent::MouseMove, QPointF(inside + QPoint(10, 0)), pin->mapToGlobal(QPointF(inside + QPoint(10, 0))),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pin, &far);
    QTest::mouseRelease(pin, Qt::LeftButton, {}, inside + QPoint(10, 0));
    ASSERT_EQ(drags.count(), 1);
    EXPECT_EQ(drags.last().at(0).toPointF(), QPointF(10, 0));
    EXPECT_EQ(ends.count(), 1);
    EXPECT_EQ(taps.count(), 2);

    // The badge's room outside the square is not the pin's.
    QTest::mouseClick(pin, Qt::LeftButton, {}, QPoint(pin->width() - 1, 1));
    EXPECT_EQ(taps.count(), 2);
}

TEST_F(CommentViews, PinLooksFollowPublishingAndAvatar)
{
    // The pin's square spans 10 to 38 on each axis of a transparent 48 by 48 image, so (16, 30)
    // falls on its left fill.
    const auto render = [](bool published, const QImage* avatar) {
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        CommentPinShape::paint(p, QRectF(10, 10, 28, 28), published, avatar);
        return image;
    };
    const QColor blue = CommentGlyphs::figmaBlue();
    // The fill at the pin's left, away from the checkmark.
    const QColor plain = render(false, nullptr).pixelColor(16, 30);
    EXPECT_NEAR(plain.blueF(), blue.blueF(), 0.02);
    EXPECT_NEAR(plain.redF(), blue.redF(), 0.02);
    EXPECT_EQ(plain.alpha(), 255);
    // Publishing lowers the fill's alpha below 200.
    const QColor dimmed = render(true, nullptr).pixelColor(16, 30);
    EXPECT_LT(dimmed.alpha(), 200) << "a published pin is dimmed";
    // The checkmark's stroke crosses the square's centre.
    EXPECT_GT(render(true, nullptr).pixelColor(24, 24).lightness(), 240) << "with a white checkmark";
    EXPECT_LT(render(false, nullptr).pixelColor(24, 24).lightness(), 200);

    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    // With an avatar, the image fills the square at full opacity even when published.
    const QImage withAvatar = render(true, &red);
    EXPECT_EQ(withAvatar.pixelColor(16, 30).rgb(), QColor(Qt::red).rgb()) << "an avatar pin is not dimmed";
    // The badge stands 4 beyond the top-right corner.
    EXPECT_GT(withAvatar.pixelColor(40, 8).alpha(), 0);
    EXPECT_EQ(render(false, &red).pixelColor(40, 8).alpha(), 0);
}
