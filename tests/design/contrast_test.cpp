/*
 * Checks that text stays readable: Contrast's ratio and readableOn, every palette text and
 * background pair in both schemes with every accent, and the texts that real windows, sheets,
 * panels and bars paint, measured against the pixels behind them. Each interface test drives a
 * ShellFixture over the tour library into the state to measure. It first asserts with paints that
 * the text of interest was actually drawn, so an empty measurement cannot pass, then gathers every
 * miss from unreadable into one list that must end empty. Changes of appearance, accent or state
 * are followed by processEvents so the widgets repaint before they are measured.
 */
#include "app/settings_window.h"
#include "app/shell_fixture.h"
#include "capture/capture_screen_model.h"
#include "design/contrast.h"
#include "design/palette.h"
#include "design/theme.h"
#include "support/capture_rig.h"
#include "support/temp_library.h"
#include "support/ui_tour.h"
#include "support/widget_texts.h"
#include "views/capture/capture_screen.h"
#include "views/capture/finish_session_sheet.h"
#include "gallery/gallery_model.h"
#include "views/gallery/gallery_view.h"
#include "views/gallery/sidebar_list.h"
#include "capture/device_windows.h"
#include "editor/screen_editor.h"
#include "figma/figma_api.h"
#include "gallery/flow_band_figma_states.h"
#include "library/flow_library.h"
#include "library/library_harness.h"
#include "settings/redaction_settings_pane.h"
#include "support/figma_test_server.h"
#include "support/figma_test_tree.h"
#include "views/capture/capture_control_bar.h"
#include "views/capture/capture_filmstrip.h"
#include "views/common/small_print_label.h"
#include "views/comments/comment_capsule_input.h"
#include "views/comments/comment_thread_panel.h"
#include "views/gallery/band_figma_controls.h"
#include "views/gallery/categorize_any_flow_sheet.h"
#include "views/gallery/draggable_figma_chip.h"
#include "views/gallery/figma_chip_label.h"
#include "views/gallery/figma_link_popover.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/gallery_main.h"
#include "views/gallery/new_flow_sheet.h"
#include "views/gallery/phone_thumbnail.h"
#include "views/gallery/publish_toast.h"
#include "views/gallery/screen_card.h"
#include "views/redaction/editor_comment_layer.h"
#include "views/redaction/screen_editor_window.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

using namespace zembra;
using namespace zembra::test;

TEST(Contrast, RatiosAsTheGuidelinesMeasureThem)
{
    // Black on white is the largest possible ratio and equal colours the smallest, which fixes
    // both ends of the scale.
    EXPECT_NEAR(Contrast::ratio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(Contrast::ratio(Qt::white, Qt::white), 1.0, 0.01);
    // A mid grey sits just above Contrast::minimumRatio on white, which checks the measure close
    // to the threshold.
    EXPECT_NEAR(Contrast::ratio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.02);
    // A translucent text is measured as it is seen: laid over its background.
    EXPECT_NEAR(Contrast::ratio(QColor(0, 0, 0, 0), Qt::white), 1.0, 0.01);
    // Nudged until readable, on light and on dark backgrounds.
    for (const QColor& background : {QColor(Qt::white), QColor(0x12, 0x12, 0x14), QColor(0x80, 0x80, 0x80)}) {
        // readableOn must lift a bright colour past minimumRatio on a light, a dark and a mid-grey
        // background alike; the mid grey is the hardest case.
        const QColor readable = Contrast::readableOn(QColor(0xFF, 0x9E, 0x0A), background);
        EXPECT_GE(Contrast::ratio(readable, background), Contrast::minimumRatio) << background.name().toStdString();
    }
}

// Every text colour of the palette on every background it is drawn on, in light and in dark,
// with every accent, reaches 4.5:1.
TEST(Contrast, EveryTextOnItsBackgroundIsReadable)
{
    using R = QPalette::ColorRole;
    // Each QPalette text role paired with every background role it can be drawn on, including
    // placeholder text on window, base and button backgrounds.
    const std::vector<std::pair<R, R>> rolePairs = {
        {R::WindowText, R::Window},      {R::Text, R::Base},           {R::ButtonText, R::Button},
        {R::PlaceholderText, R::Window}, {R::PlaceholderText, R::Base}, {R::PlaceholderText, R::Button},
        {R::ToolTipText, R::ToolTipBase}, {R::HighlightedText, R::Highlight}, {R::Link, R::Window},
        {R::Link, R::Base},              {R::BrightText, R::Window},   {R::BrightText, R::Base},
        {R::BrightText, R::Button},
    };
    // Palette tokens resolve by scheme alone, so they are checked once per scheme rather than once
    // per accent.
    const std::vector<const Color*> texts = {&Palette::textPrimary(), &Palette::textSecondary(), &Palette::danger()};
    const std::vector<const Color*> grounds = {&Palette::windowBackground(), &Palette::sidebarBackground(),
                                               &Palette::surface(), &Palette::surfaceElevated()};
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const char* name = scheme == ColorScheme::dark ? "dark" : "light";
        for (const AppAccent accent : allAppAccents) {
            // The whole palette is rebuilt for each scheme and accent pair, because
            // accent-coloured roles such as Highlight and Link change with it.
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
    // Formats each miss with its ink as #AARRGGBB, since the ink can be translucent, its
    // background as #RRGGBB and its ratio to two decimals, all prefixed with where.
    QStringList found;
    for (const ContrastMiss& miss : unreadableTexts(widget, Contrast::minimumRatio))
        found << QStringLiteral("%1: \"%2\" %3 on %4 is %5:1")
                     .arg(where, miss.text, miss.ink.name(QColor::HexArgb), miss.ground.name())
                     .arg(miss.ratio, 0, 'f', 2);
    return found;
}

// True when any text the widget paints matches the expression; tests use it to prove that the text
// they mean to measure was painted.
bool paints(QWidget& widget, const QRegularExpression& text)
{
    const std::vector<PaintedText> texts = paintedTexts(widget);
    return std::any_of(texts.begin(), texts.end(),
                       [&](const PaintedText& t) { return text.match(t.text).hasMatch(); });
}

bool paints(QWidget& widget, const QString& pattern) { return paints(widget, QRegularExpression(pattern)); }

const std::vector<AppAppearance> bothAppearances{AppAppearance::light, AppAppearance::dark};

// The window of the tour's library, opened on its Shop application and indexed.
MainWindow* openTourLibrary(ShellFixture& f)
{
    // Returns nullptr when indexing does not finish, so every caller asserts on the result before
    // it uses the window.
    buildTourLibrary(f.lib);
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    MainWindow* window = f.open();
    if (!waitForIndexing(window->root().library()))
        return nullptr;
    return window;
}

// The live band of `folder` once it has its cards.
FlowBand* bandOf(RootView& root, const QString& folder)
{
    // Waits until the folder's band exists and its first card has a loaded image, then looks the
    // band up again, because the pointer read inside the wait is not kept.
    auto* main = root.gallery() ? root.gallery()->findChild<GalleryMain*>() : nullptr;
    if (!main || !waitUntil([&] {
            const FlowBand* band = main->liveBand(folder);
            return band && !band->cards().empty() && !band->cards().front()->tile()->image().isNull();
        }))
        return nullptr;
    return main->liveBand(folder);
}

}  // namespace

// Every text the real windows paint, measured against the pixels it is painted on, in light and
// in dark: the library (the sidebar's counts beside its current row among them), the capture
// screen, and every Settings tab (the Redaction pane's slider values among them).
TEST(Contrast, EveryTextTheWindowsPaintIsReadable)
{
    CaptureRig rig;
    // One synthetic camera, so the capture screen has a source to start and show.
    rig.cameras = {DeviceInfo{QStringLiteral("synthetic:0"), QStringLiteral("USB capture card"), false, {}}};
    ShellFixture f(rigCaptureHooks(rig));
    buildTourLibrary(f.lib);
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    MainWindow* window = f.open();
    // Waits until every tour flow is indexed, so the library shows all its bands and counts before
    // anything is measured.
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
        // Matches a count pair such as "3/7" painted beside the sidebar's current row, proving
        // that those small texts are part of the measure.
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
        // Restores the blue accent and clears the category, so the capture and Settings
        // measurements in this appearance start from defaults.
        f.settings->setAccent(AppAccent::blue);
        gallery->model().setSelectedCategory(std::nullopt);

        window->action(QStringLiteral("showCapture"))->trigger();
        auto* screen = window->root().findChild<CaptureScreen*>();
        ASSERT_NE(screen, nullptr);
        // Waits for capture to run, then feeds the rig's frames, so the screen shows a live
        // picture instead of an empty preview.
        ASSERT_TRUE(waitUntil([&] { return screen->model().capture().isRunning(); }));
        ASSERT_TRUE(rig.feed(screen->model().capture()));
        QApplication::processEvents();
        found << unreadable(*window, scheme + QStringLiteral(" capture"));

        window->action(QStringLiteral("settings"))->trigger();
        SettingsWindow* settings = f.shell->settingsWindow();
        ASSERT_NE(settings, nullptr);
        // Visits every Settings tab; the Redaction tab must show its 35% slider value before it is
        // measured.
        for (const SettingsTab tab : allSettingsTabs) {
            settings->setCurrentTab(tab);
            QApplication::processEvents();
            if (tab == SettingsTab::redaction) {
                EXPECT_TRUE(paints(*settings, QRegularExpression(QStringLiteral("^35%$"))))
                    << "the slider values are measured";
            }
            found << unreadable(*settings, scheme + QStringLiteral(" Settings ") + rawValue(tab));
        }
        // Closed before the next appearance, so the next trigger of the settings action opens it
        // from scratch.
        settings->close();
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The screen editor with its "Saved" mark, a stored pin's card, the capsule of a new pin with
// its placeholder, and the thread panel of a replied pin with its lock note, in light and in
// dark. The comment views are white in both.
TEST(Contrast, EveryTextTheEditorAndItsCommentViewsPaintIsReadable)
{
    ShellFixture f;
    MainWindow* window = openTourLibrary(f);
    ASSERT_NE(window, nullptr);
    RootView& root = window->root();
    const QString folder = QStringLiteral("shop/checkout/pay-with-card");
    const QString file = QStringLiteral("01.png");
    // A stored pin at 0.3, 0.3 and a Figma thread at the same point with one reply, so the pin
    // counts as replied and its thread panel shows the lock note.
    const ScreenComment posted = tourPostedPin(0.3, 0.3, QStringLiteral("Blur the card number"));
    ASSERT_TRUE(root.library().saveComments(folder, file, {posted}));
    FigmaThread thread;
    thread.rootId = QStringLiteral("101");
    thread.x = posted.x;
    thread.y = posted.y;
    thread.text = posted.text;
    thread.authorHandle = QStringLiteral("Ines");
    thread.authorId = QStringLiteral("1");
    thread.createdAt = posted.createdAt;
    thread.replies.push_back(FigmaReply{QStringLiteral("r1"), QStringLiteral("Done, thanks!"), QStringLiteral("Marco"),
                                        std::nullopt, QStringLiteral("2"), Date::now()});
    ASSERT_TRUE(root.library().saveFigmaThreads(folder, {{file, {thread}}}, Date::now()));

    FlowBand* band = bandOf(root, folder);
    ASSERT_NE(band, nullptr);
    // A double click on the band's first card opens the screen editor; the test waits until it is
    // visible and its image is loaded.
    QTest::mouseDClick(band->cards().front()->tile(), Qt::LeftButton);
    ScreenEditorWindow* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        editor = window->findChild<ScreenEditorWindow*>();
        return editor && editor->isVisible();
    }));
    ScreenEditor& e = editor->editor();
    ASSERT_TRUE(waitUntil([&] { return e.loadState() == ScreenEditor::LoadState::loaded; }));
    EditorCommentLayer& layer = editor->commentLayer();
    auto* saved = editor->findChild<QToolButton*>(QStringLiteral("editorSaved"));
    ASSERT_NE(saved, nullptr);

    QStringList found;
    // Each appearance adds a new zone 0.1 lower than the one before, so each Ctrl+S has a real
    // change to save and shows the mark again.
    double zoneTop = 0.05;
    for (const AppAppearance appearance : bothAppearances) {
        f.settings->setAppearance(appearance);
        QApplication::processEvents();
        const QString scheme = rawValue(appearance);

        // A new zone saved with Ctrl+S: the mark, once faded in.
        e.snapshot();
        std::vector<RedactShape> zones = e.shapes();
        // Appends a rect zone half the image wide and 0.05 high at the current zoneTop, keeping
        // the existing shapes.
        zones.push_back(RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, zoneTop, 0.5, 0.05}});
        zoneTop += 0.1;
        e.setShapes(zones);
        // Ctrl+S saves; the wait lasts until saving is over, the flash is on and the mark's fade
        // has reached full opacity.
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
        const auto* fade = qobject_cast<QGraphicsOpacityEffect*>(saved->graphicsEffect());
        ASSERT_NE(fade, nullptr);
        ASSERT_TRUE(waitUntil(
            [&] { return !e.working() && e.savedFlash() && saved->isVisible() && fade->opacity() >= 1.0; }));
        // Faded in fully, the mark looks as it does without its fade, which draws it out of the
        // recorder's sight.
        saved->graphicsEffect()->setEnabled(false);
        EXPECT_TRUE(paints(*editor, QStringLiteral("^Saved$"))) << scheme.toStdString();
        found << unreadable(*editor, scheme + QStringLiteral(" editor, saved"));
        // The fade is turned back on so the next appearance sees the mark as usual.
        saved->graphicsEffect()->setEnabled(true);

        // The posted pin's card, under the pointer.
        const QRectF r = e.imageRect();
        // Puts the pointer 14 px right of and 14 px above the pin: with an image rect from 0 to
        // 400 wide and 0 to 800 high, the point is at (134, 226).
        e.setHoverPoint(QPointF(r.left() + posted.x * r.width() + 14, r.top() + posted.y * r.height() - 14));
        ASSERT_NE(layer.card(), nullptr);
        QApplication::processEvents();
        EXPECT_TRUE(paints(*editor, QStringLiteral("ago$"))) << "the card's time is measured";
        found << unreadable(*editor, scheme + QStringLiteral(" pin card"));
        e.setHoverPoint(std::nullopt);

        // A new pin's capsule, empty.
        e.setMode(EditorTool::comment);
        // A tap at the horizontal centre, 70% of the way down, opens an empty capsule away from
        // the posted pin.
        e.commentTap(QPointF(r.left() + 0.5 * r.width(), r.top() + 0.7 * r.height()), r);
        ASSERT_NE(layer.capsule(), nullptr);
        QApplication::processEvents();
        EXPECT_TRUE(paints(*editor, QStringLiteral("^Add a comment$"))) << "the placeholder is measured";
        found << unreadable(*editor, scheme + QStringLiteral(" comment capsule"));
        // The capsule is closed before the pin is tapped, so each measurement shows only one
        // comment view.
        e.closeCapsule();

        // The thread of the replied pin: locked.
        e.pinTapped(posted.id);
        ASSERT_NE(layer.panel(), nullptr);
        QApplication::processEvents();
        EXPECT_TRUE(paints(*editor, QStringLiteral("^Editing is locked"))) << "the lock note is measured";
        found << unreadable(*editor, scheme + QStringLiteral(" thread panel"));
        e.closeThreadPanel();
        // Back to select mode, so the next appearance starts with the same tool.
        e.setMode(EditorTool::select);
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The capture screen with a session of two stills staged, and with its error line, in light
// and in dark.
TEST(Contrast, EveryTextTheCaptureScreenPaintsIsReadable)
{
    // Two scopes, each with its own rig and fixture, so the session shell is destroyed before the
    // failing-start shell is built.
    QStringList found;
    {
        CaptureRig rig;
        ShellFixture f(rigCaptureHooks(rig));
        MainWindow* window = f.open();
        window->action(QStringLiteral("showCapture"))->trigger();
        auto* screen = window->root().findChild<CaptureScreen*>();
        ASSERT_NE(screen, nullptr);
        CaptureScreenModel& model = screen->model();
        ASSERT_TRUE(waitUntil([&] { return model.capture().isRunning(); }));
        ASSERT_TRUE(rig.feed(model.capture()));
        model.startSession();
        // For each still, waits until the session counts it, then feeds two more frames so the
        // next capture has a fresh picture.
        for (int still = 1; still <= 2; ++still) {
            model.captureScreen();
            ASSERT_TRUE(waitUntil([&] { return model.session().screenCount() == still; }));
            ASSERT_TRUE(rig.feed(model.capture(), 2));
        }
        // Waits until both tiles exist and each thumbnail is loaded and done fading, so no
        // half-faded text is measured.
        ASSERT_TRUE(waitUntil([&] {
            for (CaptureTile* tile : screen->filmstrip()->tiles()) {
                const auto* thumbnail = tile->findChild<PhoneThumbnail*>();
                if (!thumbnail || thumbnail->image().isNull() || thumbnail->isFading())
                    return false;
            }
            return screen->filmstrip()->tiles().size() == 2;
        }));
        // The Captured badge's time is up.
        for (const std::function<void()>& work : std::exchange(rig.scheduled, {}))
            work();
        ASSERT_FALSE(model.justCaptured());
        for (const AppAppearance appearance : bothAppearances) {
            f.settings->setAppearance(appearance);
            QApplication::processEvents();
            EXPECT_TRUE(paints(*window, QStringLiteral("^2 screens captured$")));
            EXPECT_TRUE(paints(*window, QStringLiteral("^live$")));
            found << unreadable(*window, rawValue(appearance) + QStringLiteral(" capture session"));
        }
    }
    {
        // A device window that refuses to start: the error line says so.
        CaptureRig rig;
        // No cameras, a refused start and one device window with the simulator setting on, so the
        // window is the only source and starting it fails.
        rig.cameras.clear();
        rig.refuseStart = true;
        rig.windows = DeviceWindows::devicesFrom({{7, "scrcpy", "scrcpy", QStringLiteral("Pixel 7"), QSize(451, 901)}});
        ShellFixture f(rigCaptureHooks(rig));
        f.settings->setIncludeSimulator(true);
        MainWindow* window = f.open();
        window->action(QStringLiteral("showCapture"))->trigger();
        auto* screen = window->root().findChild<CaptureScreen*>();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitUntil([&] { return screen->errorLine()->isVisible(); }));
        for (const AppAppearance appearance : bothAppearances) {
            f.settings->setAppearance(appearance);
            QApplication::processEvents();
            EXPECT_TRUE(paints(*window, QStringLiteral("^Couldn't start")));
            found << unreadable(*window, rawValue(appearance) + QStringLiteral(" capture error"));
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The library during a search: a band's "Show all N" chip and the cards' "Name" placeholder,
// in light and in dark, with each accent.
TEST(Contrast, EveryTextTheLibraryPaintsDuringASearchIsReadable)
{
    ShellFixture f;
    MainWindow* window = openTourLibrary(f);
    ASSERT_NE(window, nullptr);
    GalleryView* gallery = window->root().gallery();
    ASSERT_NE(gallery, nullptr);
    // A search term with an accented letter; the test waits until the sign-up band shows one
    // settled card and its Show all chip.
    gallery->searchField()->setText(QStringLiteral("créer"));
    auto* main = gallery->findChild<GalleryMain*>();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        const FlowBand* band = main->liveBand(QStringLiteral("shop/onboarding/sign-up"));
        return band && band->showAllButton()->isVisibleTo(window) && band->cards().size() == 1 &&
               !band->cards().front()->tile()->image().isNull() && !band->cards().front()->tile()->isFading();
    }));
    QStringList found;
    for (const AppAppearance appearance : bothAppearances) {
        f.settings->setAppearance(appearance);
        for (const AppAccent accent : allAppAccents) {
            f.settings->setAccent(accent);
            QApplication::processEvents();
            // "Show all 3" ties the chip's count to the tour library's matches for this search.
            EXPECT_TRUE(paints(*window, QStringLiteral("^Show all 3$")));
            EXPECT_TRUE(paints(*window, QStringLiteral("^Name$"))) << "an unnamed card is measured";
            found << unreadable(*window, rawValue(appearance) + QStringLiteral(" ") + rawValue(accent) +
                                             QStringLiteral(" search"));
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// A band's Figma export chip with its time, and the warning note of a refused token, against
// a local Figma, in light and in dark.
TEST(Contrast, EveryTextOfABandsFigmaControlsIsReadable)
{
    // A local Figma server that accepts one token. The token hook reads stored by reference, so
    // changing stored later changes the token sent.
    FigmaTestServer server;
    HttpSession session;
    const QString token = QStringLiteral("figd_contrast");
    server.setAcceptedToken(token);
    std::optional<QString> stored = token;
    RootHooks hooks;
    hooks.figma.token = [&stored] { return stored; };
    hooks.figma.makeApi = [&](const QString& t) {
        return std::shared_ptr<const FigmaCommentAPI>(std::make_shared<FigmaAPI>(t, session, server.baseUrl()));
    };
    hooks.figma.clipboardText = [] { return std::optional<QString>(); };
    hooks.figma.applicationActive = [] { return true; };
    ShellFixture f(std::move(hooks));
    MainWindow* window = openTourLibrary(f);
    ASSERT_NE(window, nullptr);
    RootView& root = window->root();
    const QString folder = QStringLiteral("shop/checkout/pay-with-card");
    const FlowMeta meta = *root.library().meta(folder);
    // The server file key matches the link pasted below, and the board lists the flow's id with
    // three screens.
    server.setFile(QStringLiteral("ContrastKey1"),
                   sampleBoardDocument(meta.id, {QStringLiteral("01.png"), QStringLiteral("02.png"),
                                                 QStringLiteral("03.png")}));
    FlowBand* band = bandOf(root, folder);
    ASSERT_NE(band, nullptr);
    // The static_cast relies on the band's figmaControls being a BandFigmaControls.
    auto* controls = static_cast<BandFigmaControls*>(band->figmaControls());
    ASSERT_NE(controls, nullptr);
    FlowBandFigma& state = *root.gallery()->findChild<GalleryMain*>()->figmaStates()->find(folder);

    QStringList found;
    // Measures the band in both appearances, then returns to light so the following steps run in
    // the appearance they began with.
    const auto measure = [&](const QString& what) {
        for (const AppAppearance appearance : bothAppearances) {
            f.settings->setAppearance(appearance);
            QApplication::processEvents();
            found << unreadable(*band, rawValue(appearance) + QStringLiteral(" ") + what);
        }
        f.settings->setAppearance(AppAppearance::light);
        QApplication::processEvents();
    };

    // Exported: the chip with its time, once faded in.
    controls->exportButton()->click();
    // The chip has finished fading in once its graphics effect is removed.
    ASSERT_TRUE(waitUntil([&] { return controls->chip()->isVisibleTo(band) && !controls->chip()->graphicsEffect(); }));
    EXPECT_TRUE(paints(*band, QStringLiteral("^Drag to Figma$")));
    EXPECT_FALSE(controls->chipLabel()->timeText().isEmpty());
    measure(QStringLiteral("export chip"));

    // Linked, then the token refused: the warning note.
    state.showLinkPrompt();
    QTest::keyClicks(controls->popover()->field(), QStringLiteral("https://www.figma.com/design/ContrastKey1/Pay"));
    controls->popover()->linkButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !state.publishing(); }));
    // Swapping in a refused token before resync makes the next request fail and show the warning
    // note.
    stored = QStringLiteral("figd_revoked");
    state.resync();
    ASSERT_TRUE(waitUntil([&] { return !state.publishing() && controls->note()->isVisible(); }));
    ASSERT_TRUE(controls->note()->isWarning());
    EXPECT_TRUE(paints(*band, QStringLiteral("^Figma refused the token")));
    measure(QStringLiteral("Figma note"));

    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The New Flow, Categorize and Save Flow sheets with their field captions, in light and in dark.
TEST(Contrast, EveryTextTheFlowSheetsPaintIsReadable)
{
    ShellFixture f;
    MainWindow* window = openTourLibrary(f);
    ASSERT_NE(window, nullptr);
    QStringList found;
    for (const AppAppearance appearance : bothAppearances) {
        f.settings->setAppearance(appearance);
        QApplication::processEvents();
        const QString scheme = rawValue(appearance);

        QTest::mouseClick(window->root().gallery()->newFlowButton(), Qt::LeftButton);
        auto* sheet = window->findChild<NewFlowSheet*>();
        ASSERT_NE(sheet, nullptr);
        QApplication::processEvents();
        EXPECT_TRUE(paints(*sheet, QStringLiteral("^Flow name$")));
        EXPECT_TRUE(paints(*sheet, QStringLiteral("^Category$")));
        found << unreadable(*sheet, scheme + QStringLiteral(" New Flow"));
        // Each sheet is rejected before the next one opens, so only one is on screen at a time.
        sheet->reject();
        QApplication::processEvents();

        window->action(QStringLiteral("categorizeFlow"))->trigger();
        auto* categorize = window->findChild<CategorizeAnyFlowSheet*>();
        ASSERT_NE(categorize, nullptr);
        QApplication::processEvents();
        EXPECT_TRUE(paints(*categorize, QStringLiteral("^Application$")));
        found << unreadable(*categorize, scheme + QStringLiteral(" Categorize"));
        categorize->reject();
        QApplication::processEvents();

        // The Save Flow sheet is built directly with the library's summaries as category
        // suggestions and the window as its parent.
        FinishSessionSheet saveFlow(CategorySuggestions{window->root().library().summaries()}, QString(), QString(),
                                    window);
        saveFlow.open();
        QApplication::processEvents();
        EXPECT_TRUE(paints(saveFlow, QStringLiteral("^Application$")));
        found << unreadable(saveFlow, scheme + QStringLiteral(" Save Flow"));
        saveFlow.reject();
        QApplication::processEvents();
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// Captions, placeholders and the Redaction pane's values are drawn in the secondary grey, which
// smoothing thins most in thin faces and small sizes. Whatever face and size the desktop gives,
// what is seen of every text the real Save Flow sheet paints (its captions at 10/13 and 0.85 of
// the body, its placeholders at the body size) and of the Redaction pane (its values at 10/13,
// its footer at 11/13) must still reach 4.5:1, and so must a caption at 10/13 of any body and
// the capture bar's clock and keys (0.9 of the body).
TEST(Contrast, TheSheetsAndTheRedactionPaneReadInEveryFaceAndSize)
{
    // The application font and palette are saved here and restored at the end, because the loops
    // change both globally.
    const QFont appFont = QApplication::font();
    const QPalette appPalette = QApplication::palette();
    TempLibrary lib;
    TestSettings settings(lib.root());
    QStringList found;
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QApplication::setPalette(Theme::paletteFor(scheme, AppAccent::blue));
        // Three faces by four body sizes by two schemes gives 24 rounds, each building fresh
        // widgets.
        for (const QString& face : {appFont.family(), QStringLiteral("DejaVu Sans"), QStringLiteral("NanumGothic")}) {
            for (const double body : {9.0, 10.0, 11.0, 13.0}) {
                QFont bodyFont(face);
                bodyFont.setPointSizeF(body);
                QApplication::setFont(bodyFont);
                const QString where = QStringLiteral("%1 %2 %3pt")
                                          .arg(scheme == ColorScheme::dark ? "dark" : "light", face)
                                          .arg(body);

                FinishSessionSheet sheet(CategorySuggestions{}, QStringLiteral("Shop"), QString());
                sheet.open();
                // The name field starts with the focus: its caret would be measured as its
                // placeholder's ink.
                auto* name = sheet.findChild<QLineEdit*>(QStringLiteral("flowNameField"));
                ASSERT_NE(name, nullptr);
                name->clearFocus();
                QApplication::processEvents();
                for (const char* text :
                     {"^Application$", "^Category$", "^Flow name$", "^optional$", "^e\\.g\\. Booking a ride$"})
                    EXPECT_TRUE(paints(sheet, QString::fromLatin1(text))) << where.toStdString() << " " << text;
                found << unreadable(sheet, where + QStringLiteral(" Save Flow"));
                sheet.reject();

                // A new pane in each round, sized and shown, so it lays out with the current font.
                RedactionSettingsPane pane(*settings);
                pane.resize(640, 420);
                pane.show();
                QApplication::processEvents();
                EXPECT_TRUE(paints(pane, QStringLiteral("^35%$"))) << where.toStdString();
                found << unreadable(pane, where + QStringLiteral(" Redaction"));

                QWidget ground;
                ground.setAutoFillBackground(true);
                auto* caption = new SmallPrintLabel(QStringLiteral("Category"), &ground);
                QFont small = caption->font();
                // Scales the label's starting size by 10/13: a 13 pt font becomes 10 pt and a 9 pt
                // one about 6.9 pt.
                small.setPointSizeF(small.pointSizeF() * 10.0 / 13.0);
                caption->setFont(small);
                caption->adjustSize();
                // The background is filled and reaches 8 px past each side of the caption, so its
                // ink is measured on the palette's window colour.
                ground.resize(caption->size() + QSize(16, 16));
                caption->move(8, 8);
                found << unreadable(ground, where + QStringLiteral(" caption"));

                // The capture bar of a running session: its clock and its keys for stills and clips.
                QWidget behindBar;
                behindBar.setAutoFillBackground(true);
                // Three no-op callbacks; the bar is given a state and a current time 65 after the
                // state's start date, so its clock and keys are painted.
                auto* bar = new CaptureControlBar([] {}, [] {}, [] {}, &behindBar);
                bar->setState(CaptureControlBar::State{true, 2, Date{0}, false}, Date{65});
                behindBar.resize(bar->sizeHint());
                bar->resize(bar->sizeHint());
                behindBar.show();
                QApplication::processEvents();
                EXPECT_TRUE(paints(behindBar, QStringLiteral("^Space: still"))) << where.toStdString();
                found << unreadable(behindBar, where + QStringLiteral(" capture bar"));
            }
        }
    }
    // Restores the saved font and palette, so later tests do not run with the last face and size
    // of the loop.
    QApplication::setFont(appFont);
    QApplication::setPalette(appPalette);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
