#include "gallery/gallery_autoscroll.h"
#include "gallery/gallery_selection.h"
#include "views/gallery/gallery_autoscroller.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zembra;

namespace {

// A window whose vertical list (400 high, content 2000) holds, 300 from its top, a row
// 200 high that scrolls sideways (content 3000 wide).
struct Window {
    QWidget window;
    QScrollArea* list = new QScrollArea(&window);
    QScrollArea* row = nullptr;
    GallerySelection selection;
    GalleryAutoscroller scroller{window, selection};
    QPoint pointer;

    Window()
    {
        window.resize(600, 400);
        list->setGeometry(0, 0, 600, 400);
        list->setFrameShape(QFrame::NoFrame);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget;
        content->resize(600, 2000);
        row = new QScrollArea(content);
        row->setFrameShape(QFrame::NoFrame);
        row->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        row->setGeometry(0, 300, 600, 200);
        auto* strip = new QWidget;
        strip->resize(3000, 200);
        row->setWidget(strip);
        list->setWidget(content);
        window.show();
        scroller.setPointer([this] { return window.mapToGlobal(pointer); });
    }
};

}  // namespace

TEST(GalleryAutoscroller, ScrollsTheListAndTheRowUnderThePointer)
{
    Window w;
    ASSERT_EQ(w.list->verticalScrollBar()->maximum(), 1600);
    ASSERT_EQ(w.row->horizontalScrollBar()->maximum(), 2400);

    // In the middle nothing moves.
    w.pointer = QPoint(300, 200);
    w.scroller.tick();
    EXPECT_EQ(w.list->verticalScrollBar()->value(), 0);

    // At the bottom edge of the list, over the row's right end: both scroll, each by its step.
    w.pointer = QPoint(598, 398);
    w.scroller.tick();
    const double down = GalleryAutoscroll::step(398, 400);
    const double right = GalleryAutoscroll::step(598, 600);
    EXPECT_EQ(w.list->verticalScrollBar()->value(), std::lround(down));
    EXPECT_EQ(w.row->horizontalScrollBar()->value(), std::lround(right));
    EXPECT_EQ(w.row->verticalScrollBar()->value(), 0) << "the row does not scroll vertically";

    // Near the top edge the list goes back, and stops at its start.
    w.pointer = QPoint(300, 5);
    for (int i = 0; i < 5; ++i)
        w.scroller.tick();
    EXPECT_EQ(w.list->verticalScrollBar()->value(), 0);
}

TEST(GalleryAutoscroller, RunsExactlyWhileAScreenIsDragged)
{
    Window w;
    EXPECT_FALSE(w.scroller.isRunning());
    const ScreenID id{"f", "01.png"};
    w.selection.setDrag(id, {id});
    EXPECT_TRUE(w.scroller.isRunning());
    w.selection.clearDrag();
    EXPECT_FALSE(w.scroller.isRunning());
    w.selection.setDrag(id, {id});
    EXPECT_TRUE(w.scroller.isRunning());
}
