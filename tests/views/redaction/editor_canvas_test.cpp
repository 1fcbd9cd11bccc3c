#include "views/common/screen_fit.h"
#include "views/redaction/editor_canvas.h"
#include "views/redaction/editor_filmstrip.h"
#include "views/redaction/editor_tool_column.h"
#include "views/redaction/editor_top_bar.h"

#include "design/palette.h"
#include "editor/drag_engine.h"
#include "editor/screen_editor.h"
#include "support/editor_fixture.h"
#include "support/test_images.h"
#include "views/redaction/screen_editor_window.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::EditorFixture;
using zembra::test::zone;

namespace {

// A canvas of 300 × 600 over a detailed 300 × 600 still: view points are picture pixels.
struct CanvasRig {
    EditorFixture f;
    QString still = f.path(QStringLiteral("01.png"));
    std::unique_ptr<ScreenEditor> editor;
    std::unique_ptr<EditorCanvas> canvas;

    explicit CanvasRig(std::vector<RedactShape> zones = {}, QString file = {})
    {
        test::detailedImage(300, 600).save(still, "PNG");
        ScreenEditorHost host;
        host.loadEdits = [zones](int) { return ScreenEditorHost::Edits{zones, std::nullopt, {}}; };
        editor = f.editor({file.isEmpty() ? still : file}, host);
        canvas = std::make_unique<EditorCanvas>(*editor);
        canvas->resize(300, 600);
        canvas->show();
        editor->loadCurrent();
        f.tasks().runAll();
        QCoreApplication::processEvents();
    }

    QImage grab() const { return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = {})
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, canvas->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(canvas.get(), &e);
    }
};

}  // namespace

TEST(EditorCanvas, AZoneAtTheTopLeftIsFrostedThereAndNowhereElse)
{
    CanvasRig rig({zone({0, 0, 0.5, 0.25})});
    ASSERT_FALSE(rig.editor->blurred().isNull());
    const QImage shot = rig.grab();
    const QImage original = test::detailedImage(300, 600);
    // Inside the zone (away from its edges and the rounded corner) the picture is smooth.
    const QRect inside(30, 30, 100, 100);
    const QRect outside(170, 300, 100, 100);
    EXPECT_LT(test::roughness(shot, inside), test::roughness(original, inside) / 4);
    // Elsewhere the pixels are the picture's own.
    EXPECT_EQ(test::maxChannelDifference(shot, original, outside), 0);
    EXPECT_EQ(test::maxChannelDifference(shot, original, QRect(30, 200, 100, 100)), 0);
}

// A still of twice the view's size: the canvas scales its pictures in the background and
// shows, once settled, exactly the smooth scale of the preview in use.
TEST(EditorCanvas, APreviewScaledInTheBackgroundShowsTheNewestOneOnceSettled)
{
    EditorFixture big;
    const QString file = big.path(QStringLiteral("big.png"));
    test::detailedImage(600, 1200).save(file, "PNG");
    CanvasRig rig({zone({0, 0, 0.5, 0.25})}, file);
    // Paints ask for scaled pictures and scaled pictures repaint: until nothing is left.
    const auto settle = [&] {
        for (int round = 0; round < 4; ++round) {
            rig.canvas->repaint();
            rig.f.tasks().runAll();
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(rig.f.tasks().pending(), 0u);
    };
    const auto smooth = [](const QImage& image) {
        return image.scaled(300, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    };
    const QRect inside(30, 30, 100, 80);
    const QRect outside(170, 300, 100, 100);
    settle();
    const QImage lightFrost = smooth(rig.editor->blurred());
    EXPECT_EQ(test::maxChannelDifference(rig.grab(), lightFrost, inside), 0);
    EXPECT_EQ(test::maxChannelDifference(rig.grab(), smooth(rig.editor->image()), outside), 0);

    // A new preview: while its scaled picture is made the canvas draws the new one quickly,
    // never the old one, and asks only once however often it paints.
    rig.f.settings().setRedactPreset(RedactPreset::dark);
    rig.f.tasks().run();
    QCoreApplication::processEvents();
    ASSERT_EQ(rig.f.tasks().pending(), 1u);
    const QImage quick = rig.grab();
    EXPECT_EQ(rig.f.tasks().pending(), 1u);
    EXPECT_GT(test::maxChannelDifference(quick, lightFrost, inside), 40);
    rig.f.tasks().runAll();
    QCoreApplication::processEvents();
    const QImage darkFrost = smooth(rig.editor->blurred());
    ASSERT_GT(test::maxChannelDifference(darkFrost, lightFrost, inside), 40);
    EXPECT_EQ(test::maxChannelDifference(rig.grab(), darkFrost, inside), 0);

    // Back to light while the dark one is still being scaled: the newer answer comes first and
    // the late older one does not replace it.
    rig.f.settings().setRedactPreset(RedactPreset::light);
    settle();
    EXPECT_EQ(test::maxChannelDifference(rig.grab(), smooth(rig.editor->blurred()), inside), 0);
    rig.f.settings().setRedactPreset(RedactPreset::dark);
    rig.f.tasks().run();
    QCoreApplication::processEvents();  // dark is asked for
    ASSERT_EQ(rig.f.tasks().pending(), 1u);
    rig.f.settings().setRedactPreset(RedactPreset::light);
    rig.f.tasks().run(1);  // the light preview
    QCoreApplication::processEvents();  // light is asked for
    ASSERT_EQ(rig.f.tasks().pending(), 2u);
    rig.f.tasks().run(1);
    rig.f.tasks().run(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(test::maxChannelDifference(rig.grab(), smooth(rig.editor->blurred()), inside), 0);
    EXPECT_EQ(test::maxChannelDifference(rig.grab(), smooth(rig.editor->image()), outside), 0);
}

TEST(EditorCanvas, CompareShowsThePictureWithoutTheEdits)
{
    CanvasRig rig({zone({0, 0, 0.5, 0.25})});
    rig.editor->setShowOriginal(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(test::maxChannelDifference(rig.grab(), test::detailedImage(300, 600), QRect(30, 30, 100, 100)), 0);
}

TEST(EditorCanvas, AScreenThatCannotBeOpenedShowsItsMessageInsteadOfAPicture)
{
    EditorFixture other;
    CanvasRig rig({zone({0, 0, 1, 1})}, other.path(QStringLiteral("gone.png")));
    ASSERT_EQ(rig.editor->loadFailure(), ScreenEditor::missingFileText());
    const QImage shot = rig.grab();
    const QColor surface = Palette::surface().resolved(ColorScheme::light);
    // Mostly the plain surface, with the message's ink in the middle.
    EXPECT_EQ(shot.pixelColor(150, 100), surface);
    EXPECT_EQ(shot.pixelColor(150, 500), surface);
    int ink = 0;
    for (int x = 0; x < 300; ++x)
        for (int y = 250; y < 350; ++y)
            ink += shot.pixelColor(x, y) != surface;
    EXPECT_GT(ink, 20);
}

TEST(EditorCanvas, AChangeRepaintsOnlyWhereTheDrawingChanged)
{
    CanvasRig rig({zone({0.1, 0.1, 0.2, 0.1}), zone({0.6, 0.8, 0.2, 0.1})});
    ScreenEditor& e = *rig.editor;
    const QUuid first = e.shapes()[0].id;

    // Moving the first zone repaints its old and new places, not the other zone.
    e.setObjectRect(first, {0.2, 0.1, 0.2, 0.1});
    const QRect dirty = rig.canvas->lastDirty().boundingRect();
    EXPECT_TRUE(dirty.contains(QRect(30, 60, 60, 60)));
    EXPECT_TRUE(dirty.contains(QRect(60, 60, 60, 60)));
    EXPECT_FALSE(dirty.intersects(QRect(180, 480, 60, 60)));

    // Hovering the second zone repaints only around it.
    e.setHoverPoint(QPointF(200, 500));
    EXPECT_EQ(rig.canvas->lastDirty().boundingRect(), QRect(172, 472, 76, 76));

    // A change of zoom repaints everything.
    e.setZoom(2);
    EXPECT_EQ(rig.canvas->lastDirty().boundingRect(), rig.canvas->rect());
}

TEST(EditorCanvas, OutlinesAndHandlesFollowHoverAndSelection)
{
    CanvasRig rig({zone({0.2, 0.2, 0.4, 0.2})});  // view (60, 120)–(180, 240)
    const QImage plain = rig.grab();
    const QColor yellow(255, 204, 0);

    rig.mouse(QEvent::MouseMove, {120, 180}, Qt::NoButton);
    QCoreApplication::processEvents();
    const QImage hovered = rig.grab();
    EXPECT_NE(hovered.pixelColor(120, 120), plain.pixelColor(120, 120));  // accent outline on the top edge
    EXPECT_NE(hovered.pixelColor(120, 120), yellow);

    rig.editor->setSelection({rig.editor->shapes()[0].id});
    QCoreApplication::processEvents();
    const QImage selected = rig.grab();
    EXPECT_EQ(selected.pixelColor(100, 120), yellow);
    EXPECT_EQ(selected.pixelColor(180, 180), QColor(Qt::white));  // the right handle's face

    // Leaving the canvas takes the hover away.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(rig.canvas.get(), &leave);
    EXPECT_FALSE(rig.editor->hoverPoint());
}

TEST(EditorCanvas, PointerDragsDrawAZone)
{
    CanvasRig rig;
    rig.mouse(QEvent::MouseButtonPress, {30, 60}, Qt::LeftButton);
    rig.mouse(QEvent::MouseMove, {90, 150}, Qt::LeftButton);
    ASSERT_TRUE(rig.editor->draftRect());
    rig.mouse(QEvent::MouseButtonRelease, {150, 240}, Qt::NoButton);
    ASSERT_EQ(rig.editor->shapes().size(), 1u);
    const NormRect r = rig.editor->shapes()[0].rect;
    EXPECT_NEAR(r.x, 0.1, 1e-9);
    EXPECT_NEAR(r.y, 0.1, 1e-9);
    EXPECT_NEAR(r.width, 0.2, 1e-9);
    EXPECT_NEAR(r.height, 0.15, 1e-9);
}

TEST(EditorCanvas, WheelZoomsCtrlWheelAndTrackpadPan)
{
    CanvasRig rig;
    ScreenEditor& e = *rig.editor;
    const auto wheel = [&](QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers) {
        const QPointF at(150, 300);
        QWheelEvent w(at, rig.canvas->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(rig.canvas.get(), &w);
    };
    wheel({}, {0, 120}, Qt::ControlModifier);  // Ctrl-wheel at zoom 1: nothing
    EXPECT_EQ(e.zoom(), 1);
    wheel({}, {0, 1200}, Qt::NoModifier);  // ten notches
    EXPECT_NEAR(e.zoom(), 2, 1e-9);
    wheel({}, {0, -120}, Qt::ControlModifier);  // 15 points up the page
    EXPECT_EQ(e.pan(), QPointF(0, -15));
    wheel({-20, 7}, {-20, 7}, Qt::NoModifier);  // a trackpad reports points
    EXPECT_EQ(e.pan(), QPointF(-20, -8));
}

TEST(EditorCanvas, PinchZoomsFromWhereTheLastOneEnded)
{
    CanvasRig rig;
    const auto gesture = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent g(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(150, 300),
                              QPointF(150, 300), rig.canvas->mapToGlobal(QPointF(150, 300)), value, QPointF());
        QApplication::sendEvent(rig.canvas.get(), &g);
    };
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 0.5);
    gesture(Qt::ZoomNativeGesture, 1.0 / 3);  // 1.5 × 4/3 = 2
    EXPECT_NEAR(rig.editor->zoom(), 2, 1e-9);
    gesture(Qt::EndNativeGesture, 0);
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 0.5);
    EXPECT_NEAR(rig.editor->zoom(), 3, 1e-9);
    gesture(Qt::EndNativeGesture, 0);
}

TEST(ScreenEditorWindow, LaysOutTheRegionsAndClosesThroughTheHost)
{
    EditorFixture f;
    int closed = 0;
    ScreenEditorHost host;
    host.onClose = [&] { ++closed; };
    auto window = std::make_unique<ScreenEditorWindow>(f.editor({f.writeStill(QStringLiteral("01.png"))}, host));
    // Its minimum gives way on a screen too small for it (the test screen is 800 wide).
    EXPECT_EQ(window->minimumSize(), QSize(900, 720).boundedTo(contentRoom(*window)));
    EXPECT_EQ(window->sizeHint(), QSize(1040, 940));
    window->resize(window->sizeHint());  // the regions as on a screen it fits
    window->show();
    f.tasks().runAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->editor().loadState(), ScreenEditor::LoadState::loaded);

    // The canvas takes the free room under the top bar, with 16 points at the window's sides.
    const QRect canvas = window->canvas().geometry();
    EXPECT_EQ(canvas.left(), 16);
    EXPECT_GT(canvas.top(), window->topBar().geometry().bottom());
    // The tool column stands right of it, 12 points away.
    EXPECT_EQ(canvas.right() + 13, window->toolColumn().geometry().left());
    EXPECT_EQ(window->toolColumn().geometry().right(), window->width() - 17);
    EXPECT_GT(canvas.height(), 600);
    EXPECT_EQ(window->editor().containerSize(), QSizeF(canvas.size()));

    // On a short window the tools scroll inside the column, which makes room for its bar
    // beside them; the wheel over any of them scrolls, a disabled one too.
    EditorToolColumn& tools = window->toolColumn();
    const QScrollBar* bar = tools.scroller().verticalScrollBar();
    EXPECT_FALSE(bar->isVisibleTo(&tools));
    window->setMinimumHeight(0);  // as on a short screen
    window->resize(window->width(), 480);
    QCoreApplication::processEvents();
    // The column widens once its bar shows: the window lays out again before it paints.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_TRUE(bar->isVisibleTo(&tools));
    const auto inColumn = [&tools](const QWidget* w) { return QRect(w->mapTo(&tools, QPoint(0, 0)), w->size()); };
    auto* del = tools.findChild<QToolButton*>(QStringLiteral("editorDelete"));
    ASSERT_FALSE(del->isEnabled());
    EXPECT_LT(inColumn(del).right(), inColumn(bar).left());
    EXPECT_EQ(window->canvas().geometry().right() + 13, tools.geometry().left());
    EXPECT_EQ(tools.geometry().right(), window->width() - 17);
    EXPECT_LE(tools.geometry().bottom(), window->filmstrip().geometry().top());
    QWheelEvent wheel(QPointF(5, 5), del->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(del, &wheel);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(window->editor().zoom(), 1) << "the wheel scrolled the tools, not the picture";
    // Tall enough again: no bar, the column as narrow as before.
    window->resize(window->sizeHint());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_FALSE(bar->isVisibleTo(&tools));
    EXPECT_EQ(window->canvas().geometry().right() + 13, tools.geometry().left());
    EXPECT_EQ(tools.geometry().right(), window->width() - 17);

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(window->isVisible());  // the host decides when it goes
}
