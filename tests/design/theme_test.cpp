/*
 * Tests how Theme works out its drawn colour scheme from the app appearance and the system scheme,
 * and how it resolves Palette colours and builds a QPalette for that scheme and accent. They also
 * check that Theme emits its signals only when something drawn changes, that signal colours do not
 * depend on the scheme, and that the appearance, accent and capture view enums round-trip through
 * their raw strings.
 */
#include "design/app_accent.h"
#include "design/app_appearance.h"
#include "design/capture_view.h"
#include "design/palette.h"
#include "design/contrast.h"
#include "design/theme.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zembra;

namespace {

// Builds expected colours from float components; alpha defaults to 1, so a call without it gives
// an opaque colour.
QColor rgb(float r, float g, float b, float a = 1) { return QColor::fromRgbF(r, g, b, a); }

}  // namespace

TEST(Theme, EffectiveSchemeTable)
{
    // Each row sets a fresh Theme's system scheme and appearance: system follows the system
    // scheme, while dark or light overrides it either way.
    const struct {
        AppAppearance appearance;
        ColorScheme system;
        ColorScheme expected;
    } cases[] = {
        {AppAppearance::system, ColorScheme::light, ColorScheme::light},
        {AppAppearance::system, ColorScheme::dark, ColorScheme::dark},
        {AppAppearance::dark, ColorScheme::light, ColorScheme::dark},
        {AppAppearance::light, ColorScheme::dark, ColorScheme::light},
    };
    for (const auto& c : cases) {
        Theme theme;
        theme.setSystemScheme(c.system);
        theme.setAppearance(c.appearance);
        // Streams the appearance's raw value so a failing row names itself.
        EXPECT_EQ(theme.scheme(), c.expected) << rawValue(c.appearance).toStdString();
    }
}

TEST(Theme, ForcedDarkDrawsDarkValuesOnALightSystem)
{
    Theme theme;
    theme.setSystemScheme(ColorScheme::light);
    theme.setAppearance(AppAppearance::dark);
    // The system is light, yet forced dark resolves both opaque and translucent Palette entries to
    // their dark values.
    EXPECT_EQ(theme.resolve(Palette::windowBackground()), rgb(0.07f, 0.07f, 0.08f));
    EXPECT_EQ(theme.resolve(Palette::separator()), rgb(1, 1, 1, 0.10f));
    const QPalette p = theme.palette();
    EXPECT_EQ(p.color(QPalette::Window), rgb(0.07f, 0.07f, 0.08f));
    EXPECT_EQ(p.color(QPalette::WindowText), rgb(0.96f, 0.96f, 0.98f));
    EXPECT_EQ(p.color(QPalette::Base), rgb(0.14f, 0.14f, 0.16f));
    // The accent, deep enough for white text on it.
    EXPECT_EQ(p.color(QPalette::Highlight), Contrast::readableOn(color(AppAccent::blue), Qt::white));
    // Allows up to 2 degrees of hue drift, so the deepened highlight stays recognisably the blue
    // accent.
    EXPECT_NEAR(p.color(QPalette::Highlight).hsvHue(), color(AppAccent::blue).hsvHue(), 2);

    // Going back to system on the light system brings the light values back, in resolve and in the
    // built palette alike.
    theme.setAppearance(AppAppearance::system);
    EXPECT_EQ(theme.resolve(Palette::windowBackground()), rgb(1, 1, 1));
    EXPECT_EQ(theme.palette().color(QPalette::PlaceholderText), rgb(0, 0, 0, 0.55f));
}

TEST(Theme, SignalsOnlyWhenTheDrawnColoursChange)
{
    Theme theme;
    theme.setAppearance(AppAppearance::light);
    QSignalSpy scheme(&theme, &Theme::schemeChanged);
    QSignalSpy palette(&theme, &Theme::paletteChanged);

    // Changing the system scheme while the appearance is forced must not emit schemeChanged.
    theme.setSystemScheme(ColorScheme::dark);  // forced light: nothing drawn changes
    EXPECT_EQ(scheme.count(), 0);
    theme.setAppearance(AppAppearance::system);  // now follows the dark system
    ASSERT_EQ(scheme.count(), 1);
    EXPECT_EQ(scheme.at(0).at(0).value<ColorScheme>(), ColorScheme::dark);
    EXPECT_EQ(palette.count(), 1);
    // A new accent changes the palette but not the scheme, so only paletteChanged fires.
    theme.setAccent(AppAccent::orange);
    EXPECT_EQ(scheme.count(), 1);
    EXPECT_EQ(palette.count(), 2);
    EXPECT_EQ(theme.palette().color(QPalette::Link), rgb(1.0f, 0.62f, 0.04f));
    // Setting the accent it already has emits nothing, leaving the count at 2.
    theme.setAccent(AppAccent::orange);
    EXPECT_EQ(palette.count(), 2);
}

TEST(Palette, SignalColoursAreTheSameInBothSchemes)
{
    EXPECT_EQ(Palette::recording(), rgb(1.0f, 0.27f, 0.23f));
    EXPECT_EQ(Palette::connected(), color(AppAccent::green));
    // Failure texts are drawn in BrightText: the scheme's own, readable, red.
    for (const ColorScheme s : {ColorScheme::light, ColorScheme::dark})
        EXPECT_EQ(Theme::paletteFor(s, AppAccent::blue).color(QPalette::BrightText), Palette::danger().resolved(s));
}

TEST(ThemeEnums, RawValuesRoundTripAndRejectOthers)
{
    // Collects every raw string in enumeration order, so the check below pins both the strings and
    // their order.
    QStringList raws;
    for (const AppAppearance a : allAppAppearances) {
        raws.append(rawValue(a));
        EXPECT_EQ(appAppearanceFromRaw(rawValue(a)), a);
    }
    for (const AppAccent a : allAppAccents) {
        raws.append(rawValue(a));
        EXPECT_EQ(appAccentFromRaw(rawValue(a)), a);
    }
    for (const CaptureView v : allCaptureViews) {
        raws.append(rawValue(v));
        EXPECT_EQ(captureViewFromRaw(rawValue(v)), v);
    }
    EXPECT_EQ(raws, (QStringList{"system", "dark", "light", "blue", "purple", "green", "orange", "centered", "panel"}));
    // Lookup is case-sensitive, and unknown or empty strings give nullopt rather than a default.
    EXPECT_EQ(appAppearanceFromRaw("Dark"), std::nullopt);
    EXPECT_EQ(appAccentFromRaw("red"), std::nullopt);
    EXPECT_EQ(captureViewFromRaw(""), std::nullopt);
}
