/*
 * Checks that DragPreview::render and DragPreview::size agree, and samples pixels of the rendered
 * image for one screen and for a stack of three. For one screen, the card's middle shows the
 * picture or the plain elevated surface colour, and the card reaches the image edge. For a stack,
 * the image gains a transparent margin, a card shows behind the top card, and an accent badge is
 * drawn.
 */
#include "design/palette.h"
#include "views/gallery/drag_preview.h"

#include <gtest/gtest.h>

using namespace zembra;

namespace {

// Compares only red, green and blue, each within 7, so antialiasing or rounding in the drawn card
// cannot fail a check; alpha is ignored.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
}

}  // namespace

TEST(DragPreview, OneScreenIsAPlainCardSeveralAStackWithTheirNumber)
{
    QImage picture(40, 80, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QColor accent(0, 122, 255);
    const QColor plain = Palette::surfaceElevated().resolved(ColorScheme::light);
    struct Case {
        int count;
        bool withPicture;
        QSize size;
        QPoint cardMiddle;
        QColor middle;
    };
    // For three screens, the expected size adds 10 + 24 to each dimension of the 84×182 card,
    // giving 118×216. The top card's middle moves by 12 on each axis, from (42, 91) to (54, 103).
    const std::vector<Case> cases = {
        {1, true, {84, 182}, {42, 91}, Qt::red},
        {1, false, {84, 182}, {42, 91}, plain},
        {3, true, {84 + 10 + 24, 182 + 10 + 24}, {12 + 42, 12 + 91}, Qt::red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const QImage image = DragPreview::render(c.withPicture ? picture : QImage(), c.count, 84, ColorScheme::light,
                                                 accent);
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(DragPreview::size(c.count, 84), c.size);
        EXPECT_TRUE(near(image.pixelColor(c.cardMiddle), c.middle)) << image.pixelColor(c.cardMiddle).name().toStdString();
        // The badge sits over the top card's top-trailing corner, only for several screens.
        if (c.count >= 2) {
            EXPECT_TRUE(near(image.pixelColor(12 + 84 - 2, 12 - 9 + 4), accent));
            EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0) << "a margin all round";
            EXPECT_GT(image.pixelColor(12 + 84 + 5, 12 + 182 + 5).alpha(), 0) << "a card behind";
        } else {
            EXPECT_GT(image.pixelColor(83, 8).alpha(), 0) << "no margin";
        }
    }
}
