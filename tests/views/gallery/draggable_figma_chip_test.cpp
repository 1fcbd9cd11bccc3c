/*
 * Drives a DraggableFigmaChip with mouse events sent straight to it and swaps its dragRunner for a
 * recorder, so what a drag would carry is seen without the platform drag loop. A press followed by
 * a move past the start drag distance starts one drag. The recorder keeps the URLs, pixmap size,
 * hot spot and allowed actions, and returns the fixture's answer. The completion callback must run
 * once, from a posted event after the drag returns, and only for an accepted drop on a chip that
 * still exists.
 */
#include "views/gallery/draggable_figma_chip.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zembra;

namespace {

// Stands in for the platform's drag loop, which cannot run offscreen.
struct DragRecord {
    int drags = 0;
    QList<QUrl> urls;
    QSize pixmapSize;
    QPoint hotSpot;
    Qt::DropActions allowed;
};

// Owns the chip and deletes it in TearDown; a test that deletes it first sets chip to nullptr so
// that the delete does nothing.
class DraggableFigmaChipTest : public ::testing::Test {
public:  // the gesture table drives the fixture
    void SetUp() override
    {
        chip = new DraggableFigmaChip;
        chip->setContent(new QLabel(QStringLiteral("Drag to Figma")));
        chip->resize(120, 32);
        chip->setUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/checkout.figflow.zip")));
        chip->setOnDropCompleted([this] { ++completions; });
        chip->dragRunner = [this](QDrag& drag, Qt::DropActions allowed) {
            ++record.drags;
            record.urls = drag.mimeData()->urls();
            record.pixmapSize = drag.pixmap().size();
            record.hotSpot = drag.hotSpot();
            record.allowed = allowed;
            EXPECT_EQ(completions, 0);  // never inside the drag itself
            return answer;
        };
    }
    void TearDown() override { delete chip; }

    void send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(pos), QPointF(chip->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(chip, &event);
    }
    void press(QPoint pos) { send(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton); }
    void moveTo(QPoint pos) { send(QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton); }
    void release(QPoint pos) { send(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton); }
    // Goes 5 pixels past startDragDistance along x, so the threshold is crossed whatever distance
    // the platform sets.
    void drag()
    {
        press({10, 10});
        moveTo({10 + QApplication::startDragDistance() + 5, 10});
    }

    DraggableFigmaChip* chip = nullptr;
    DragRecord record;
    // What the fake drag returns: CopyAction acts as an accepted drop, IgnoreAction as a refused
    // or cancelled one.
    Qt::DropAction answer = Qt::CopyAction;
    int completions = 0;
};

}  // namespace

TEST_F(DraggableFigmaChipTest, AnAcceptedDropCarriesTheFileAndCompletesOnceAfterTheDrag)
{
    drag();
    moveTo({60, 12});  // the same press does not start a second drag

    EXPECT_EQ(record.drags, 1);
    EXPECT_EQ(record.urls, QList<QUrl>{QUrl::fromLocalFile("/tmp/checkout.figflow.zip")});
    EXPECT_EQ(record.allowed, Qt::DropActions(Qt::CopyAction));
    // The hot spot is the press point in chip coordinates; the pixmap is the chip's size times the
    // device pixel ratio, so 120×32 at ratio 2 gives 240×64.
    EXPECT_EQ(record.hotSpot, QPoint(10, 10));
    EXPECT_EQ(record.pixmapSize, chip->size() * chip->devicePixelRatio());
    EXPECT_EQ(completions, 0);  // posted, not run inside the end of the drag
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(completions, 1);
    // A second flush finds nothing more, which shows the completion was posted only once.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(completions, 1);
}

TEST_F(DraggableFigmaChipTest, NoCompletionWithoutAnAcceptedDrop)
{
    struct Case {
        const char* label;
        std::function<void(DraggableFigmaChipTest&)> gesture;
        int drags;
    };
    const std::vector<Case> cases = {
        {"refused or cancelled drop", [](DraggableFigmaChipTest& t) { t.answer = Qt::IgnoreAction; t.drag(); }, 1},
        {"click without moving", [](DraggableFigmaChipTest& t) { t.press({10, 10}); t.release({10, 10}); }, 0},
        {"a move below the drag distance", [](DraggableFigmaChipTest& t) { t.press({10, 10}); t.moveTo({11, 10}); }, 0},
        {"a move after the button was released",
         [](DraggableFigmaChipTest& t) {
             t.press({10, 10});
             t.release({10, 10});
             t.moveTo({80, 10});
         },
         0},
        {"no file to drag", [](DraggableFigmaChipTest& t) { t.chip->setUrl(QUrl()); t.drag(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The fixture is shared by all cases, so each case resets record, answer and the URL that
        // the no-file case clears; completions is never reset, so a completion in any case fails
        // every later check.
        record = {};
        answer = Qt::CopyAction;
        chip->setUrl(QUrl::fromLocalFile("/tmp/checkout.figflow.zip"));
        c.gesture(*this);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(record.drags, c.drags);
        EXPECT_EQ(completions, 0);
    }
}

TEST_F(DraggableFigmaChipTest, ACompletionDueAfterTheChipIsGoneIsDropped)
{
    drag();
    delete chip;
    chip = nullptr;
    // The drag posts its completion before the chip is deleted; flushing afterwards must not reach
    // the callback.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(completions, 0);
}

TEST_F(DraggableFigmaChipTest, TheNextDragCarriesTheLatestFile)
{
    EXPECT_EQ(std::unique_ptr<QMimeData>(chip->createMimeData())->urls(),
              QList<QUrl>{QUrl::fromLocalFile("/tmp/checkout.figflow.zip")});
    chip->setUrl(QUrl::fromLocalFile("/tmp/renamed.figflow.zip"));
    drag();
    EXPECT_EQ(record.urls, QList<QUrl>{QUrl::fromLocalFile("/tmp/renamed.figflow.zip")});
    chip->setUrl(QUrl());
    EXPECT_EQ(chip->createMimeData(), nullptr);
}

TEST_F(DraggableFigmaChipTest, AChipWithoutAreaDragsAnEmptyPicture)
{
    chip->setMinimumSize(0, 0);
    chip->resize(0, 32);
    EXPECT_TRUE(chip->snapshot().isNull());
    chip->resize(120, 32);
    EXPECT_FALSE(chip->snapshot().isNull());
}

TEST_F(DraggableFigmaChipTest, ControlsInsideNeverTakeTheMouse)
{
    auto* button = new QPushButton(QStringLiteral("Inside"));
    chip->setContent(button);
    chip->resize(120, 32);
    chip->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chip));
    QSignalSpy clicked(button, &QPushButton::clicked);
    const QPoint centre = button->geometry().center();

    EXPECT_EQ(chip->childAt(centre), nullptr);  // the chip is the hit widget everywhere inside
    // With no child under the point, the click at the button's centre is taken by the chip and the
    // button's clicked count stays at zero; the chip's size hint is still the content's.
    QTest::mouseClick(chip->windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(chip->sizeHint(), button->sizeHint());
}
