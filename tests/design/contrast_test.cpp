#include "app/settings_window.h"
#include "app/shell_fixture.h"
#include "capture/capture_screen_model.h"
#include "design/contrast.h"
#include "design/palette.h"
#include "design/theme.h"
#include "support/capture_rig.h"
#include "support/ui_tour.h"
#include "support/widget_texts.h"
#include "views/capture/capture_screen.h"
#include "gallery/gallery_model.h"
#include "views/gallery/gallery_view.h"
#include "views/gallery/sidebar_list.h"

#include <QApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>

using namespace zembra;
using namespace zembra::test;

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

namespace {

// The texts `widget` paints below 4.5:1 on what lies behind them, each with its colours.
QStringList unreadable(QWidget& widget, const QString& where)
{
    QStringList found;
    for (const ContrastMiss& miss : unreadableTexts(widget, Contrast::minimumRatio))
        found << QStringLiteral("%1: \"%2\" %3 on %4 is %5:1")
                     .arg(where, miss.text, miss.ink.name(QColor::HexArgb), miss.ground.name())
                     .arg(miss.ratio, 0, 'f', 2);
    return found;
}

bool paints(QWidget& widget, const QRegularExpression& text)
{
    const std::vector<PaintedText> texts = paintedTexts(widget);
    return std::any_of(texts.begin(), texts.end(),
                       [&](const PaintedText& t) { return text.match(t.text).hasMatch(); });
}

}  // namespace

// Every text the real windows paint, measured against the pixels it is painted on, in light and
// in dark: the library (the sidebar's counts beside its current row among them), the capture
// screen, and every Settings tab (the Redaction pane's slider values among them).
TEST(Contrast, EveryTextTheWindowsPaintIsReadable)
{
    CaptureRig rig;
    rig.cameras = {DeviceInfo{QStringLiteral("synthetic:0"), QStringLiteral("USB capture card"), false, {}}};
    ShellFixture f(rigCaptureHooks(rig));
    buildTourLibrary(f.lib);
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    MainWindow* window = f.open();
    ASSERT_TRUE(waitUntil([&] { return window->root().library().mediaIndex().size() == tourFlows().size(); }));

    QStringList found;
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        f.settings->setAppearance(appearance);
        const QString scheme = rawValue(appearance);
        window->action(QStringLiteral("showLibrary"))->trigger();
        QApplication::processEvents();
        GalleryView* gallery = window->root().gallery();
        ASSERT_NE(gallery, nullptr);
        SidebarList* sidebar = gallery->findChild<SidebarList*>();
        ASSERT_NE(sidebar, nullptr);
        EXPECT_TRUE(paints(*sidebar, QRegularExpression(QStringLiteral("^\\d+/\\d+$"))))
            << "the current row's counts are measured";
        // The sidebar marks the current row and a chosen category in the accent: each accent.
        for (const AppAccent accent : allAppAccents) {
            f.settings->setAccent(accent);
            gallery->model().setSelectedCategory(std::nullopt);
            QApplication::processEvents();
            found << unreadable(*window, scheme + QStringLiteral(" ") + rawValue(accent) + QStringLiteral(" library"));
            gallery->model().setSelectedCategory(QStringLiteral("Checkout"));
            QApplication::processEvents();
            found << unreadable(*window, scheme + QStringLiteral(" ") + rawValue(accent) +
                                              QStringLiteral(" sidebar with a chosen category"));
        }
        f.settings->setAccent(AppAccent::blue);
        gallery->model().setSelectedCategory(std::nullopt);

        window->action(QStringLiteral("showCapture"))->trigger();
        auto* screen = window->root().findChild<CaptureScreen*>();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitUntil([&] { return screen->model().capture().isRunning(); }));
        ASSERT_TRUE(rig.feed(screen->model().capture()));
        QApplication::processEvents();
        found << unreadable(*window, scheme + QStringLiteral(" capture"));

        window->action(QStringLiteral("settings"))->trigger();
        SettingsWindow* settings = f.shell->settingsWindow();
        ASSERT_NE(settings, nullptr);
        for (const SettingsTab tab : allSettingsTabs) {
            settings->setCurrentTab(tab);
            QApplication::processEvents();
            if (tab == SettingsTab::redaction) {
                EXPECT_TRUE(paints(*settings, QRegularExpression(QStringLiteral("^35%$"))))
                    << "the slider values are measured";
            }
            found << unreadable(*settings, scheme + QStringLiteral(" Settings ") + rawValue(tab));
        }
        settings->close();
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
