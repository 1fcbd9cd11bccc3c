#include "app/shell_fixture.h"
#include "support/future_wait.h"
#include "support/ui_tour.h"
#include "views/common/widget_color_scheme.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/gallery_empty_state.h"
#include "views/gallery/gallery_main.h"
#include "views/gallery/gallery_sidebar.h"
#include "views/gallery/gallery_view.h"
#include "views/gallery/media_picker.h"
#include "views/gallery/screen_card.h"
#include "views/gallery/phone_thumbnail.h"
#include "editor/screen_editor.h"
#include "views/redaction/editor_canvas.h"
#include "views/redaction/editor_tool_column.h"
#include "views/redaction/editor_top_bar.h"
#include "views/redaction/screen_editor_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <iostream>

using namespace zembra;
using namespace zembra::test;

namespace {

// A screen the program is run on, as the offscreen platform is told to make it.
struct TestScreen {
    int width;
    int height;
    double scale;
    QString name() const
    {
        return QStringLiteral("%1x%2%3").arg(width).arg(height).arg(scale == 1 ? QString() : QStringLiteral("-scale2"));
    }
};

// Runs this test program again, on a screen of its own, for the one test that looks there.
QString runOnScreen(const TestScreen& screen, int* exitCode)
{
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    if (!config.open(QIODevice::WriteOnly))
        return {};
    config.write(QStringLiteral(R"({"screens": [{"name": "Laptop", "x": 0, "y": 0, "width": %1, "height": %2,
                                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                     .arg(screen.width)
                     .arg(screen.height)
                     .toUtf8());
    config.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName());
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(screen.scale));
    env.insert(QStringLiteral("ZEMBRA_FIT_SCREEN"), screen.name());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=UiTour.OnTheScreenItWasGiven")});
    if (!child.waitForFinished(waitCeilingMs * 3))
        child.kill();
    *exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return QString::fromLocal8Bit(child.readAll());
}

// Whole on the screen's free area, as the user can reach it.
bool onScreen(const QWidget* widget, const QRect& room)
{
    if (!widget || !widget->isVisible())
        return false;
    const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return room.contains(global);
}

// The part of `widget` its window, its parents and the screen leave in sight, in global
// coordinates.
QRect shownPart(const QWidget& widget, const QRect& room)
{
    QRect shown = QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()) & room;
    for (const QWidget* w = &widget; !w->isWindow(); w = w->parentWidget())
        shown &= QRect(w->parentWidget()->mapToGlobal(QPoint(0, 0)), w->parentWidget()->size());
    return shown;
}

// Turns the wheel over the middle of `area`, as the user would, until `control` is wholly in
// sight; false when forty notches don't bring it.
bool wheelIntoSight(const QWidget& area, const QWidget& control, const QRect& room)
{
    for (int notch = 0; notch < 40; ++notch) {
        const QRect whole(control.mapToGlobal(QPoint(0, 0)), control.size());
        if (shownPart(control, room) == whole)
            return true;
        const QRect areaShown = shownPart(area, room);
        const QPoint global = areaShown.center();
        QWidget* window = area.window();
        QWidget* under = window->childAt(window->mapFromGlobal(global));
        if (areaShown.isEmpty() || !under)
            return false;
        const QPoint towards(0, whole.top() < areaShown.top() ? 120 : -120);
        // Handed on from the widget under the pointer to its parents until one takes it, as
        // the application does with a real wheel.
        for (QWidget* w = under; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            QWheelEvent wheel(w->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(), towards, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &wheel);
            if (wheel.isAccepted())
                break;
        }
    }
    return false;
}

// Every shown button of the editor's tool column stands clear of the others and can be
// wheeled wholly into sight.
void expectToolsReachable(const ScreenEditorWindow& editor, const QRect& room)
{
    // The tool column widens when its bar shows: the window lays out again before it paints.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const EditorToolColumn& column = editor.toolColumn();
    ASSERT_TRUE(column.isVisible());
    std::vector<const QToolButton*> buttons;
    for (const QToolButton* b : column.findChildren<QToolButton*>())
        if (b->isVisible())
            buttons.push_back(b);
    ASSERT_GE(buttons.size(), 12u);
    EXPECT_EQ(shownPart(column, room).width(), column.width()) << "the column is cut at the side";
    const auto placed = [&column](const QWidget* w) { return QRect(w->mapTo(&column, QPoint(0, 0)), w->size()); };
    for (size_t i = 0; i < buttons.size(); ++i)
        for (size_t j = i + 1; j < buttons.size(); ++j)
            EXPECT_FALSE(placed(buttons[i]).intersects(placed(buttons[j])))
                << buttons[i]->objectName().toStdString() << " overlaps " << buttons[j]->objectName().toStdString();
    for (const QToolButton* b : buttons)
        EXPECT_TRUE(wheelIntoSight(column, *b, room))
            << b->objectName().toStdString() << " can't be brought into sight";
}

// No control of the editor's top bar is squeezed below the width its text needs.
void expectTopBarWhole(const ScreenEditorWindow& editor)
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (const QWidget* w : editor.topBar().findChildren<QWidget*>()) {
        if (w->isVisible() && (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w))) {
            EXPECT_GE(w->width(), w->minimumSizeHint().width())
                << w->metaObject()->className() << " " << w->objectName().toStdString() << " is squeezed";
        }
    }
}

}  // namespace

// The main window on a 1366×768 laptop screen and on a 1600×1000 screen at a scale factor of
// 2: it fits, and every control of the library, and the screen editor, is on the screen
// (ZEMBRA_TOUR_DIR: grabs of each).
TEST(UiTour, TheWindowFitsALaptopScreenAndAScaleOf2)
{
    for (const TestScreen& screen : {TestScreen{1366, 768, 1}, TestScreen{1600, 1000, 2}}) {
        int exitCode = -1;
        const QString output = runOnScreen(screen, &exitCode);
        EXPECT_EQ(exitCode, 0) << screen.name().toStdString() << "\n" << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    }
}

TEST(UiTour, OnTheScreenItWasGiven)
{
    const QString screenName = qEnvironmentVariable("ZEMBRA_FIT_SCREEN");
    if (screenName.isEmpty())
        GTEST_SKIP() << "run by UiTour.TheWindowFitsALaptopScreenAndAScaleOf2 on a screen of its own";
    ShellFixture f;
    buildTourLibrary(f.lib);
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    MainWindow* window = f.shell->openMainWindow();  // as the program opens it
    RootView& root = window->root();
    ASSERT_TRUE(waitForIndexing(root.library()));
    const QRect room = window->screen()->availableGeometry();
    EXPECT_TRUE(room.contains(window->frameGeometry())) << "window " << window->frameGeometry().width() << "x"
                                                        << window->frameGeometry().height();
    EXPECT_LE(window->minimumSizeHint().width(), room.width());
    EXPECT_LE(window->minimumSizeHint().height(), room.height());

    GalleryView* gallery = root.gallery();
    ASSERT_NE(gallery, nullptr);
    auto* main = gallery->findChild<GalleryMain*>();
    ASSERT_NE(main, nullptr);
    const QString pay = QStringLiteral("shop/checkout/pay-with-card");
    ASSERT_TRUE(eventually([&] {
        const FlowBand* band = main->liveBand(pay);  // NOLINT: taken again after the search below
        return band && !band->cards().empty();
    }));
    const FlowBand* band = main->liveBand(pay);
    const auto* sidebar = gallery->findChild<GallerySidebar*>();
    ASSERT_NE(sidebar, nullptr);
    const std::vector<std::pair<const char*, const QWidget*>> controls = {
        {"capture", gallery->captureButton()},
        {"all", gallery->mediaPicker()->segment(MediaFilter::all)},
        {"videos", gallery->mediaPicker()->segment(MediaFilter::videos)},
        {"search", gallery->searchField()},
        {"application chooser", sidebar->appChooser()},
        {"thumbnail size", sidebar->sizeSlider()},
        {"band name", band->nameField()},
        {"band add", band->addButton()},
        {"band reveal", band->revealButton()},
        {"band delete", band->deleteButton()},
        {"scroll bar", main->verticalScrollBar()},
    };
    for (const auto& [name, control] : controls) {
        EXPECT_TRUE(onScreen(control, room)) << name;
        if (!onScreen(control, room) && control) {
            for (const QWidget* w = control; w; w = w->parentWidget())
                std::cerr << "  " << w->metaObject()->className() << " " << w->objectName().toStdString() << " min "
                          << w->minimumSizeHint().width() << "x" << w->minimumSizeHint().height() << " at "
                          << w->mapToGlobal(QPoint(0, 0)).x() << "," << w->mapToGlobal(QPoint(0, 0)).y() << " size "
                          << w->width() << "x" << w->height() << "\n";
        }
    }
    tourGrab(*window, QStringLiteral("library-") + screenName);

    // Nothing left to show: the note sits in the middle of the content, not in a corner.
    gallery->searchField()->setText(QStringLiteral("no such flow anywhere"));
    ASSERT_TRUE(eventually([&] { return main->items().empty(); }));
    const QWidget* note = main->emptyNote();
    EXPECT_TRUE(onScreen(note, room));
    EXPECT_NEAR(note->mapTo(main, note->rect().center()).x(), main->width() / 2, 2);
    tourGrab(*window, QStringLiteral("library-empty-") + screenName);
    gallery->searchField()->clear();
    // The search runs a turn after the key: until then the list is the empty one.
    ASSERT_TRUE(eventually([&] {
        band = main->items().empty() ? nullptr : main->liveBand(pay);
        return band && !band->cards().empty();
    }));

    // The editor opens within the screen too.
    QTest::mouseDClick(band->cards().front()->tile(), Qt::LeftButton);
    ScreenEditorWindow* editor = nullptr;
    ASSERT_TRUE(eventually([&] {
        editor = window->findChild<ScreenEditorWindow*>();
        return editor && editor->isVisible();
    }));
    // A zone can only be drawn once the picture is there; a busy machine loads it late.
    ASSERT_TRUE(eventually([&] { return editor->editor().loadState() == ScreenEditor::LoadState::loaded; }));
    EXPECT_TRUE(room.contains(editor->frameGeometry()))
        << "editor " << editor->frameGeometry().width() << "x" << editor->frameGeometry().height();
    expectToolsReachable(*editor, room);
    expectTopBarWhole(*editor);

    // A zone drawn: Original and Revert join the top bar, and still nothing is squeezed.
    editor->toolColumn().toolButton(EditorTool::rect)->click();
    QWidget& canvas = editor->canvas();
    const QPoint from = canvas.rect().center() - QPoint(20, 20);
    const QPoint to = canvas.rect().center() + QPoint(20, 20);
    QTest::mousePress(&canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(&canvas, (from + to) / 2);
    QTest::mouseMove(&canvas, to);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, to);
    ASSERT_TRUE(editor->editor().isEdited());
    expectTopBarWhole(*editor);
    tourGrab(*editor, QStringLiteral("editor-") + screenName);
    f.settings->setAppearance(AppAppearance::dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(widgetColorScheme(*editor), ColorScheme::dark);
    expectToolsReachable(*editor, room);
    // The tools sit on the column's card: what scrolls them paints nothing of its own.
    const QImage column = editor->toolColumn().grab().toImage();
    const qreal ratio = column.devicePixelRatio();
    const auto at = [&](int x, int y) { return column.pixelColor(QPoint(x, y) * ratio).name().toStdString(); };
    EXPECT_EQ(at(3, column.height() / ratio / 2), at(23, 5)) << "beside the tools, and above them";
    expectTopBarWhole(*editor);
    tourGrab(*editor, QStringLiteral("editor-dark-") + screenName);
}
