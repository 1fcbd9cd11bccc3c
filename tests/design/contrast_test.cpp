#include "design/contrast.h"
#include "design/palette.h"
#include "design/theme.h"

#include <gtest/gtest.h>

using namespace zembra;

TEST(Contrast, RatiosAsTheGuidelinesMeasureThem)
{
    EXPECT_NEAR(Contrast::ratio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(Contrast::ratio(Qt::white, Qt::white), 1.0, 0.01);
    EXPECT_NEAR(Contrast::ratio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.02);
    // A translucent text is measured as it is seen: laid over its background.
    EXPECT_NEAR(Contrast::ratio(QColor(0, 0, 0, 0), Qt::white), 1.0, 0.01);
    // Nudged until readable, on light and on dark backgrounds.
    for (const QColor& background : {QColor(Qt::white), QColor(0x12, 0x12, 0x14), QColor(0x80, 0x80, 0x80)}) {
        const QColor readable = Contrast::readableOn(QColor(0xFF, 0x9E, 0x0A), background);
        EXPECT_GE(Contrast::ratio(readable, background), Contrast::minimumRatio) << background.name().toStdString();
    }
}

// Every text colour of the palette on every background it is drawn on, in light and in dark,
// with every accent, reaches 4.5:1.
TEST(Contrast, EveryTextOnItsBackgroundIsReadable)
{
    using R = QPalette::ColorRole;
    const std::vector<std::pair<R, R>> rolePairs = {
        {R::WindowText, R::Window},      {R::Text, R::Base},           {R::ButtonText, R::Button},
        {R::PlaceholderText, R::Window}, {R::PlaceholderText, R::Base}, {R::PlaceholderText, R::Button},
        {R::ToolTipText, R::ToolTipBase}, {R::HighlightedText, R::Highlight}, {R::Link, R::Window},
        {R::Link, R::Base},              {R::BrightText, R::Window},   {R::BrightText, R::Base},
        {R::BrightText, R::Button},
    };
    const std::vector<const Color*> texts = {&Palette::textPrimary(), &Palette::textSecondary(), &Palette::danger()};
    const std::vector<const Color*> grounds = {&Palette::windowBackground(), &Palette::sidebarBackground(),
                                               &Palette::surface(), &Palette::surfaceElevated()};
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const char* name = scheme == ColorScheme::dark ? "dark" : "light";
        for (const AppAccent accent : allAppAccents) {
            const QPalette p = Theme::paletteFor(scheme, accent);
            for (const auto& [text, ground] : rolePairs) {
                EXPECT_GE(Contrast::ratio(p.color(text), p.color(ground)), Contrast::minimumRatio)
                    << name << " " << rawValue(accent).toStdString() << ": role " << int(text) << " on " << int(ground);
            }
        }
        for (size_t t = 0; t < texts.size(); ++t) {
            for (size_t g = 0; g < grounds.size(); ++g) {
                EXPECT_GE(Contrast::ratio(texts[t]->resolved(scheme), grounds[g]->resolved(scheme)),
                          Contrast::minimumRatio)
                    << name << ": text " << t << " on background " << g;
            }
        }
    }
}
