/*
 * Tests RedactionPreview. render draws the sample mock screen at RedactionPreview::width × height
 * and frosts only its right half with the given style, and opacityText and blurText format slider
 * values by truncating them. The local compare helper measures mean grey level and counts
 * differing pixels over a range of columns, which lets each half be checked on its own.
 */
#include "redaction/image_redactor.h"
#include "redaction/redaction_preview.h"

#include <gtest/gtest.h>

using namespace zembra;

namespace {

// Mean lightness and the number of differing pixels between two images over columns [from, to).
struct Compare {
    double meanA = 0;
    double meanB = 0;
    int differing = 0;
};

// Both images are first converted to RGB32, so pixel values compare the same whatever format
// render returns. Needs from < to and matching heights, otherwise n is zero and the means divide
// by zero.
Compare compare(const QImage& a, const QImage& b, int from, int to)
{
    Compare c;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = from; col < to; ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            c.meanA += qGray(p);
            c.meanB += qGray(q);
            if (p != q)
                ++c.differing;
            ++n;
        }
    }
    c.meanA /= n;
    c.meanB /= n;
    return c;
}

}  // namespace

TEST(RedactionPreview, RightHalfIsFrostedWithThePresetAndLeftHalfStaysSharp)
{
    const int w = RedactionPreview::width;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QImage sample = ImageRedactor::sampleContent(w, RedactionPreview::height, dark);
        // The light preset has a white tint and the dark one a black tint, both at 0.35 opacity
        // and sigma 50.
        const RedactStyle preset = dark ? RedactStyle{0, 0, 0, 0.35, 50} : RedactStyle{1, 1, 1, 0.35, 50};
        const QImage preview = RedactionPreview::render(preset, dark);
        ASSERT_EQ(preview.size(), QSize(260, 132));

        // With width 260 the left check covers columns 0 to 128 and the right one columns 131 to
        // 259. Columns 129 and 130, at the join, are checked by neither.
        EXPECT_EQ(compare(preview, sample, 0, w / 2 - 1).differing, 0);
        const Compare right = compare(preview, sample, w / 2 + 1, w);
        EXPECT_GT(right.differing, 0);
        // White over the light sample turns it milky; black over the dark one darkens it.
        if (dark)
            EXPECT_LT(right.meanA, right.meanB);
        else
            EXPECT_GT(right.meanA, right.meanB);
    }

    // No blur and no tint leave the whole preview as the sample.
    const QImage plain = RedactionPreview::render(RedactStyle{1, 0, 0, 0, 0}, false);
    EXPECT_EQ(compare(plain, ImageRedactor::sampleContent(w, RedactionPreview::height, false), 0, w).differing, 0);
    // Another preset gives another picture.
    EXPECT_NE(RedactionPreview::render(RedactStyle{1, 0, 0, 0.8, 10}, false), RedactionPreview::render({}, false));
}

TEST(RedactionPreview, ValueTextsAreTruncated)
{
    // 0.29 × 100 is 28.999999999999996 in double arithmetic, so a bare truncation would give 28%.
    // The expected 29% requires the formatting to allow for that, while 0.999 still truncates to
    // 99%.
    const std::vector<std::pair<double, QString>> opacities = {
        {0.35, "35%"}, {0.999, "99%"}, {0.0, "0%"}, {1.0, "100%"}, {0.29, "29%"}, {0.576, "57%"}};
    for (const auto& [value, text] : opacities)
        EXPECT_EQ(RedactionPreview::opacityText(value), text) << value;
    // Blur values truncate too: 50.7 gives 50 and 99.99 gives 99.
    const std::vector<std::pair<double, QString>> blurs = {{50, "50"}, {50.7, "50"}, {0, "0"}, {99.99, "99"}, {100, "100"}};
    for (const auto& [value, text] : blurs)
        EXPECT_EQ(RedactionPreview::blurText(value), text) << value;
}
