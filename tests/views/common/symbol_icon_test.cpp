/*
 * Renders each Symbol at 32 pixels, turns it into a coverage mask and checks that every value from
 * scope to pauseFill draws something and that addToStack and plusSquare differ.
 */
#include "views/common/symbol_icon.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace zembra;

namespace {

// The pixels a symbol covers, as one flag a pixel.
std::vector<bool> coverage(Symbol symbol)
{
    const QImage image = symbolIcon(symbol, Qt::black, 32).pixmap(32, 32).toImage().convertToFormat(
        QImage::Format_ARGB32);
    std::vector<bool> covered;
    // A pixel counts as covered above alpha 96 of 255, which leaves faint edges out.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            covered.push_back(qAlpha(image.pixel(x, y)) > 96);
    return covered;
}

bool contains(const std::vector<bool>& outer, const std::vector<bool>& inner)
{
    // True when every pixel inner covers is covered in outer; both masks come from 32 by 32
    // images, so their sizes match.
    for (size_t i = 0; i < inner.size(); ++i)
        if (inner[i] && !outer[i])
            return false;
    return true;
}

}  // namespace

// A case that fell through drew the plus-square over the add-to-stack symbol.
TEST(SymbolIcon, EachSymbolDrawsOnlyItself)
{
    // Steps through the enum as integers, so every value from scope to pauseFill must be a valid
    // Symbol.
    for (int s = int(Symbol::scope); s <= int(Symbol::pauseFill); ++s) {
        const std::vector<bool> covered = coverage(Symbol(s));
        EXPECT_NE(std::count(covered.begin(), covered.end(), true), 0) << "symbol " << s << " draws nothing";
    }
    // Checked both ways: neither symbol may lie wholly inside the other.
    EXPECT_FALSE(contains(coverage(Symbol::addToStack), coverage(Symbol::plusSquare)));
    EXPECT_FALSE(contains(coverage(Symbol::plusSquare), coverage(Symbol::addToStack)));
}
