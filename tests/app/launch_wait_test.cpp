#include "app/launch_wait.h"
#include "support/future_wait.h"
#include "support/instance_holder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

QProgressDialog* shownNote()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* note = qobject_cast<QProgressDialog*>(w);
        if (note && note->isVisible())
            return note;
    }
    return nullptr;
}

}  // namespace

// A launch while the program is on its way out says, once the wait has lasted, that it waits
// for it; it starts when that program has ended, or gives up when Cancel is clicked, leaving
// the program that is ending alone.
TEST(LaunchWait, ALaunchBesideAnEndingProgramSaysItWaitsThenStartsOrIsCancelled)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Cancel clicked" : "the program ended");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zembra.socket"));
        Holder ending(path);
        ASSERT_TRUE(ending.claimThenBeginEnding());
        SingleInstance launch(path);
        ASSERT_EQ(launch.claim(0), SingleInstance::Claim::ending);

        QString said;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QProgressDialog* note = shownNote();
            if (!note || !said.isEmpty())
                return;
            said = note->labelText();
            if (cancel) {
                auto* button = note->findChild<QPushButton*>();
                if (button)
                    QTest::mouseClick(button, Qt::LeftButton);
            } else {
                ending.process.kill();
            }
        });
        watch.start(20);
        const std::optional<SingleInstance::Claim> claim = waitForEndingProgram(launch, 200);
        watch.stop();

        EXPECT_EQ(said, launchWaitText());
        EXPECT_EQ(said, "Zembra is still closing. It will open as soon as it has ended.");
        EXPECT_EQ(shownNote(), nullptr) << "the note goes with the wait";
        if (cancel) {
            EXPECT_FALSE(claim.has_value());
            EXPECT_EQ(ending.process.state(), QProcess::Running);
            EXPECT_EQ(SingleInstance(path).claim(0), SingleInstance::Claim::ending) << "nothing started beside it";
        } else {
            EXPECT_EQ(claim, SingleInstance::Claim::first);
        }
    }
}

// While the program on its way out waits for an answer to a question (a quit's), the launch's
// note says so and leaves the question in sight, even where the note would come by default.
// Once the question is answered the note says it waits for the end again, and the launch starts
// when the program has ended; a quit called off gives the launch its window.
TEST(LaunchWait, TheNoteBesideAProgramThatAsksSaysSoAndLeavesTheQuestionInSight)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect question(screen.center() - QPoint(200, 80), QSize(400, 160));
    for (const bool calledOff : {false, true}) {
        SCOPED_TRACE(calledOff ? "the quit called off" : "the program ended");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zembra.socket"));
        Holder ending(path);
        ASSERT_EQ(ending.claim(), "first");
        ASSERT_TRUE(ending.ask(question));
        SingleInstance launch(path);
        ASSERT_EQ(launch.claim(0), SingleInstance::Claim::ending);
        EXPECT_EQ(launch.endingAsks(), question);

        QStringList said;
        QRect place;
        bool answered = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QProgressDialog* note = shownNote();
            if (!note)
                return;
            if (said.isEmpty()) {
                said << note->labelText();
                place = note->frameGeometry();
                answered = calledOff ? ending.serve() : ending.beginEnding();
            } else if (said.last() != note->labelText()) {
                said << note->labelText();
                ending.process.kill();
            }
        });
        watch.start(20);
        const std::optional<SingleInstance::Claim> claim = waitForEndingProgram(launch, 0);
        watch.stop();

        EXPECT_TRUE(answered);
        ASSERT_FALSE(said.isEmpty());
        EXPECT_EQ(said.first().toStdString(), launchWaitAskingText().toStdString());
        EXPECT_EQ(said.first(), QStringLiteral("Zembra is still closing: it is waiting for an answer in its window.\n"
                                               "It will open as soon as it has ended."));
        EXPECT_FALSE(place.intersects(question)) << "the note leaves the question in sight";
        EXPECT_TRUE(screen.contains(place));
        if (calledOff) {
            EXPECT_EQ(claim, SingleInstance::Claim::handedOver);
            EXPECT_EQ(ending.line(), "window");
        } else {
            EXPECT_EQ(said, QStringList({launchWaitAskingText(), launchWaitText()})) << "then it waits for the end";
            EXPECT_EQ(claim, SingleInstance::Claim::first);
        }
    }
}

// The note's place beside a question: clear of it wherever the screen has room, and on the
// screen whatever the question covers.
TEST(LaunchWait, TheNotesPlaceLeavesTheQuestionInSight)
{
    const QRect screen(0, 0, 1280, 1024);
    const QSize note(460, 110);
    struct Case {
        const char* where;
        QRect question;
        bool room;
    };
    const Case cases[] = {
        {"in the middle", QRect(440, 430, 400, 160), true},
        {"at the bottom", QRect(440, 900, 400, 124), true},
        {"as tall as the screen", QRect(100, 0, 400, 1024), true},
        {"as tall as the screen, on its right", QRect(840, 0, 440, 1024), true},
        {"over a second screen's edge", QRect(1100, 430, 400, 160), true},
        {"as large as the screen", screen, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const QRect place(launchWaitNotePlace(note, c.question, screen), note);
        EXPECT_TRUE(screen.contains(place));
        if (c.room)
            EXPECT_FALSE(place.intersects(c.question));
    }
}
