/*
 * Drives the editor's filmstrip through a real ScreenEditorWindow built over freshly written
 * stills. It checks the strip's size and its scroll position on opening, and the opacity that
 * marks the current or hovered item. It also checks tooltips taken from screen names, the centring
 * of short rows, screens appended while the editor is open, and which thumbnails are rebuilt after
 * a reload bump. Clicks go to strip items and reach the editor, so each check reads editor state
 * or widget geometry afterwards.
 */
#include "views/redaction/editor_filmstrip.h"

#include "editor/screen_editor.h"
#include "support/editor_fixture.h"
#include "views/gallery/phone_thumbnail.h"
#include "views/redaction/screen_editor_window.h"
#include "support/future_wait.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::eventually;
using zembra::test::EditorFixture;
using zembra::test::zone;

namespace {

// Expects each strip item to carry a QGraphicsOpacityEffect. The tests read 1.0 for the current or
// hovered item and 0.55 for every other one.
double opacity(QWidget* item)
{
    return static_cast<QGraphicsOpacityEffect*>(item->graphicsEffect())->opacity();
}

// Where the item's centre is shown, from the strip's left edge.
int shownCentre(const EditorFilmstrip& strip, int index)
{
    // Takes the item's centre in content coordinates and subtracts the scroll offset. For example,
    // a centre at x=1000 with the bar at 700 is drawn 300 px from the strip's left edge.
    return strip.item(index)->geometry().center().x() - strip.horizontalScrollBar()->value();
}

// An editor window over `count` stills, opened on `index`.
struct Strip {
    EditorFixture f;
    QStringList files;
    std::unique_ptr<ScreenEditorWindow> window;

    // `names` gives titles by position. Screens past its end show as "Screen N", which the tooltip
    // checks below expect.
    Strip(int count, int index, std::vector<std::optional<QString>> names = {})
    {
        // Names are zero-padded to two digits, so i=7 writes "07.png" and i=40 writes "40.png".
        for (int i = 1; i <= count; ++i)
            files << f.writeStill(QStringLiteral("%1.png").arg(i, 2, 10, QLatin1Char('0')));
        ScreenEditorHost host;
        host.onClose = [] {};
        // Every rename is accepted, so a title typed in the editor is never refused by the host.
        host.renameScreen = [](int, const std::optional<QString>&) { return true; };
        window = std::make_unique<ScreenEditorWindow>(
            std::make_unique<ScreenEditor>(files, std::move(names), index, host, f.settings(), f.tasks().runner()));
        window->show();
        // Runs queued tasks and then pending events, so thumbnails and layout have settled before
        // any test reads geometry or scroll values.
        f.tasks().runAll();
        QCoreApplication::processEvents();
    }
    ScreenEditor& editor() const { return window->editor(); }
    EditorFilmstrip& strip() const { return window->filmstrip(); }
};

}  // namespace

TEST(EditorFilmstrip, OpensScrolledToTheCurrentScreenAndCentresTheNextOneItMovesTo)
{
    // Only the first of the 40 screens is named. Opening on index 39 puts the current screen at
    // the far right end of the row.
    Strip s(40, 39, {QStringLiteral("Home")});
    EditorFilmstrip& strip = s.strip();
    ASSERT_EQ(strip.count(), 40);
    EXPECT_EQ(strip.height(), 88);
    EXPECT_EQ(strip.thumbnail(0)->height(), 72 + 2);

    // Opened on the last screen: scrolled as far as the content allows, at once.
    QScrollBar& bar = *strip.horizontalScrollBar();
    EXPECT_GT(bar.maximum(), 0);
    // Polls for up to 1000 ms until the bar reaches its maximum, since the first scroll may land
    // after layout.
    EXPECT_TRUE(eventually([&] { return bar.value() == bar.maximum(); }, 1000));
    EXPECT_EQ(opacity(strip.item(39)), 1.0);
    EXPECT_EQ(opacity(strip.item(20)), 0.55);

    // A click asks the editor to move; with nothing unsaved it moves at once, and the strip
    // glides until the new screen is in the middle.
    QTest::mouseClick(strip.item(20), Qt::LeftButton);
    EXPECT_EQ(s.editor().index(), 20);
    EXPECT_EQ(opacity(strip.item(20)), 1.0);
    EXPECT_EQ(opacity(strip.item(39)), 0.55);
    // Allows one pixel between the item's drawn centre and half the viewport width, because
    // integer halving and geometry rounding can differ by one.
    EXPECT_TRUE(eventually([&] { return std::abs(shownCentre(strip, 20) - strip.viewport()->width() / 2) <= 1; }));

    // With unsaved changes the click only asks.
    s.editor().setShapes({zone({0.1, 0.1, 0.2, 0.2})});
    QTest::mouseClick(strip.item(21), Qt::LeftButton);
    EXPECT_EQ(s.editor().index(), 20);
    EXPECT_EQ(s.editor().pendingIndex(), 21);
    // Answers the pending move, so the test ends with no move question outstanding.
    s.editor().answerMove(ScreenEditor::UnsavedAnswer::cancel);
}

TEST(EditorFilmstrip, AFewScreensSitInTheMiddleAndAHoveredOneLightsUpWithItsTitle)
{
    Strip s(3, 0, {QStringLiteral("Home")});
    EditorFilmstrip& strip = s.strip();
    // Three items fit without scrolling, so the row is centred. The gap to the left of item 0 and
    // the gap to the right of item 2 match within a pixel.
    EXPECT_EQ(strip.horizontalScrollBar()->maximum(), 0);
    const int left = strip.item(0)->geometry().left();
    const int right = strip.viewport()->width() - strip.item(2)->geometry().right() - 1;
    EXPECT_GT(left, 100);
    EXPECT_NEAR(left, right, 1);

    // Enter and Leave are sent straight to the item, so hover can be checked without moving the
    // real pointer.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(strip.item(2), &enter);
    EXPECT_EQ(opacity(strip.item(2)), 1.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(strip.item(2), &leave);
    EXPECT_EQ(opacity(strip.item(2)), 0.55);

    EXPECT_EQ(strip.item(0)->toolTip(), QStringLiteral("Home"));
    EXPECT_EQ(strip.item(2)->toolTip(), QStringLiteral("Screen 3"));
    // A rename shows at once, before it is handed to the host.
    s.editor().beginTitleEditing();
    s.editor().setTitleText(QStringLiteral("Basket"));
    EXPECT_EQ(strip.item(0)->toolTip(), QStringLiteral("Basket"));
    s.editor().endTitleEditing();

    // Screens that join the list while the editor is open join the row, still centred, and
    // can be picked.
    s.editor().appendScreens({s.f.writeStill(QStringLiteral("04.png")), s.f.writeStill(QStringLiteral("05.png"))});
    ASSERT_EQ(strip.count(), 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(strip.thumbnail(4)->imagePath(), s.editor().imageURLs().at(4));
    EXPECT_EQ(strip.item(4)->toolTip(), QStringLiteral("Screen 5"));
    // New items go after the existing ones. The widened row is centred again, so both outer gaps
    // still match.
    EXPECT_GT(strip.item(4)->geometry().left(), strip.item(2)->geometry().right());
    EXPECT_NEAR(strip.item(0)->geometry().left(), strip.viewport()->width() - strip.item(4)->geometry().right() - 1, 1);
    QTest::mouseClick(strip.item(4), Qt::LeftButton);
    EXPECT_EQ(s.editor().index(), 4);
}

TEST(EditorFilmstrip, ASavedScreensThumbnailIsMadeAgainAndOnceMoreWhenTheMarkMovesOn)
{
    Strip s(4, 0);
    EditorFilmstrip& strip = s.strip();
    std::vector<QPointer<PhoneThumbnail>> tiles;
    // Holds a guarded pointer to every current thumbnail. `remade` then lists the indexes whose
    // pointer has gone null, meaning those thumbnails were destroyed and replaced since `keep`.
    const auto keep = [&] {
        tiles.clear();
        for (int i = 0; i < strip.count(); ++i)
            tiles.emplace_back(strip.thumbnail(i));
    };
    const auto remade = [&] {
        std::vector<int> out;
        for (int i = 0; i < int(tiles.size()); ++i)
            if (tiles[size_t(i)].isNull())
                out.push_back(i);
        return out;
    };

    keep();
    s.editor().bumpThumbnailReload(s.files[1]);
    EXPECT_EQ(remade(), std::vector<int>{1});
    EXPECT_EQ(strip.thumbnail(1)->imagePath(), s.files[1]);
    keep();
    // A second bump of the same file again rebuilds only thumbnail 1.
    s.editor().bumpThumbnailReload(s.files[1]);
    EXPECT_EQ(remade(), std::vector<int>{1});
    keep();
    // Moving the bump on to file 3 rebuilds thumbnail 3 and also thumbnail 1, the one bumped
    // before.
    s.editor().bumpThumbnailReload(s.files[3]);
    EXPECT_EQ(remade(), (std::vector<int>{1, 3}));
}
