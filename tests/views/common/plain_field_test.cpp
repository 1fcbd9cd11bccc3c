/*
 * Checks that PlainField, which is used as a QLineEdit, paints its idle text and placeholder where
 * a frameless QLineEdit with the same settings would. Each check grabs both widgets and finds the
 * bounding box and count of pixels whose lightness stands apart from the window colour, then
 * compares the two within small tolerances. setUp gives both widgets the same frame, palette,
 * alignment, texts, caret and width, so any difference comes from painting alone. One
 * parameterised test covers centred, left, clipped and placeholder-only cases, and a second
 * changes text, font and size on both widgets in step.
 */
#include "views/common/plain_field.h"

#include <QImage>
#include <gtest/gtest.h>

#include <optional>

using namespace zembra;

namespace {

// Where the text's ink lies in a grab, and how much of it there is.
struct Ink {
    // Union of one-pixel rects of the ink pixels, so it stays a null QRect when none are found.
    QRect box;
    // How much ink there is, so the tests compare the amount drawn as well as its place.
    int pixels = 0;
};

// Gives a null box and zero pixels when nothing stands apart from the paper, for example an empty
// field with no placeholder.
Ink inkOf(QWidget& field)
{
    // Converted to ARGB32 so pixelColor reads every grab the same way.
    const QImage image = field.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The Window colour serves as the paper, since setUp makes Base transparent.
    const QColor paper = field.palette().color(QPalette::Window);
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Ink only where lightness is 60 or more away from the paper's on the 0 to 255 scale:
            // with paper at 240, a faint edge at 200 is skipped and a glyph core at 30 counts.
            if (std::abs(c.lightness() - paper.lightness()) < 60)
                continue;
            ink.box |= QRect(x, y, 1, 1);
            ++ink.pixels;
        }
    }
    return ink;
}

void setUp(QLineEdit& field, int width, Qt::Alignment alignment, const QString& text, const QString& placeholder)
{
    // With no frame and a transparent base, the only ink left is the text.
    field.setFrame(false);
    QPalette colours = field.palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    field.setPalette(colours);
    field.setAutoFillBackground(false);
    field.setAlignment(alignment);
    field.setPlaceholderText(placeholder);
    field.setText(text);
    // Caret at 0 makes a text too long for the width show its start in both widgets.
    field.setCursorPosition(0);
    // The fixed width sets the clip; the cases at 60 and 70 are narrower than their texts.
    field.setFixedWidth(width);
}

struct Case {
    const char* name;
    int width;
    Qt::Alignment alignment;
    QString text;
    QString placeholder;
};

class PlainFieldLooks : public ::testing::TestWithParam<Case> {};

}  // namespace

// The field draws its text itself while not edited; it must land where a line edit puts it.
TEST_P(PlainFieldLooks, LikeALineEditWhileNotEdited)
{
    const Case& c = GetParam();
    PlainField plain;
    QLineEdit reference;
    setUp(plain, c.width, c.alignment, c.text, c.placeholder);
    setUp(reference, c.width, c.alignment, c.text, c.placeholder);
    const Ink mine = inkOf(plain);
    const Ink theirs = inkOf(reference);
    // Without ink in the reference, both boxes would be null and every bound below would hold.
    ASSERT_GT(theirs.pixels, 0);
    EXPECT_NEAR(mine.box.left(), theirs.box.left(), 2);
    EXPECT_NEAR(mine.box.right(), theirs.box.right(), 2);
    EXPECT_NEAR(mine.box.top(), theirs.box.top(), 1);
    EXPECT_NEAR(mine.box.bottom(), theirs.box.bottom(), 1);
    // The ink amount may differ by a sixth of the reference: 600 reference pixels allow 500 to
    // 700.
    EXPECT_NEAR(mine.pixels, theirs.pixels, theirs.pixels / 6);
}

// Each Case's name becomes the test's suffix through the lambda below, so names must be valid
// identifiers and unique.
INSTANTIATE_TEST_SUITE_P(
    Texts, PlainFieldLooks,
    ::testing::Values(Case{"CentredName", 160, Qt::AlignCenter, QStringLiteral("Checkout"), QStringLiteral("Name")},
                      Case{"LeftName", 160, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Sign up"), QString()},
                      Case{"NameTooLongShowsItsStart", 70, Qt::AlignCenter,
                           QStringLiteral("Payment confirmation screen"), QString()},
                      Case{"CentredPlaceholder", 160, Qt::AlignCenter, QString(), QStringLiteral("Name")},
                      Case{"PlaceholderCutShort", 60, Qt::AlignLeft | Qt::AlignVCenter, QString(),
                           QStringLiteral("Category placeholder")}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(PlainField, FollowsChangesToItsTextFontAndWidth)
{
    PlainField plain;
    QLineEdit reference;
    setUp(plain, 200, Qt::AlignCenter, QStringLiteral("Home"), QStringLiteral("Name"));
    setUp(reference, 200, Qt::AlignCenter, QStringLiteral("Home"), QStringLiteral("Name"));
    const Ink before = inkOf(plain);
    ASSERT_GT(before.pixels, 0);

    // Compares height instead of top and bottom, and returns PlainField's ink so a step can check
    // it further.
    const auto same = [&](const char* step) {
        const Ink mine = inkOf(plain);
        const Ink theirs = inkOf(reference);
        SCOPED_TRACE(step);
        EXPECT_NEAR(mine.box.left(), theirs.box.left(), 2);
        EXPECT_NEAR(mine.box.right(), theirs.box.right(), 2);
        EXPECT_NEAR(mine.box.height(), theirs.box.height(), 1);
        return mine;
    };
    // Every change goes to both widgets, so the reference always stands in the same state as the
    // field under test.
    for (QLineEdit* field : {static_cast<QLineEdit*>(&plain), &reference})
        field->setText(QStringLiteral("Home screen settings"));
    // Wider ink shows that PlainField redrew with the new text instead of keeping its old drawing.
    EXPECT_GT(same("longer text").box.width(), before.box.width());

    QFont larger = plain.font();
    larger.setPointSizeF(larger.pointSizeF() * 1.6);
    for (QLineEdit* field : {static_cast<QLineEdit*>(&plain), &reference}) {
        field->setFont(larger);
        // Width fixed at 320 and height taken from the new font's size hint, so both widgets share
        // the same geometry.
        field->setFixedSize(320, field->sizeHint().height());
    }
    same("larger font, wider field");

    // Clearing leaves only the placeholder Name to draw.
    for (QLineEdit* field : {static_cast<QLineEdit*>(&plain), &reference})
        field->clear();
    same("back to the placeholder");
}
