#include "platform/single_instance.h"
#include "support/instance_holder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace zembra;
using zembra::test::Holder;

namespace {

// Hands over from a worker thread, as a second program would, while this one serves.
bool handOverFromAnotherThread(const QString& path)
{
    QFuture<bool> second = QtConcurrent::run([path] { return SingleInstance(path).handOver(3000); });
    while (!second.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return second.result();
}

// The windows asked for so far: the last confirmation may still be on its way in.
int windowsAsked(QSignalSpy& requests, int expected)
{
    while (requests.count() < expected && requests.wait(5000)) {
    }
    return int(requests.count());
}

}  // namespace

TEST(SingleInstance, ALaterLaunchAsksTheRunningOneForAWindow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zembra.socket"));

    SingleInstance first(path);
    EXPECT_FALSE(first.handOver(500)) << "nobody runs yet";
    ASSERT_TRUE(first.listen());
    QSignalSpy requests(&first, &SingleInstance::newWindowRequested);

    EXPECT_TRUE(handOverFromAnotherThread(path));
    EXPECT_TRUE(handOverFromAnotherThread(path));
    EXPECT_EQ(windowsAsked(requests, 2), 2);
}

TEST(SingleInstance, ASocketLeftByAProgramThatIsGoneIsTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zembra.socket"));
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstance instance(path);
    EXPECT_FALSE(instance.handOver(500));
    ASSERT_TRUE(instance.listen());
    QSignalSpy requests(&instance, &SingleInstance::newWindowRequested);
    EXPECT_TRUE(handOverFromAnotherThread(path));
    EXPECT_EQ(windowsAsked(requests, 1), 1);
}


// A launch beside a program that is stopped (or stuck, or held in a debugger) says so once its
// patience is up, starts no second program, and leaves nothing behind: the program, running
// again, opens no window for it.
TEST(SingleInstance, ALaunchBesideAStoppedProgramReportsItAndLeavesNothingQueued)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zembra.socket"));
    Holder first(path);
    ASSERT_EQ(first.claim(), "first");

    ASSERT_EQ(::kill(pid_t(first.process.processId()), SIGSTOP), 0);
    {
        Holder second(path);
        ASSERT_EQ(second.line(), "asking");
        // Waited for as long as a busy machine may take; the patience itself is the launch's own.
        EXPECT_EQ(second.line(), "notAnswering");
        EXPECT_TRUE(second.process.waitForFinished(5000));
    }
    EXPECT_EQ(SingleInstance::notAnsweringText(), "Zembra is already running but not answering");

    // Running again, it still serves: the next launch gets its window, and it is the only one
    // (connections are taken in turn, so the refused launch's would have come first).
    ASSERT_EQ(::kill(pid_t(first.process.processId()), SIGCONT), 0);
    {
        Holder third(path);
        EXPECT_EQ(third.claim(), "handedOver");
        EXPECT_TRUE(third.process.waitForFinished(5000));
    }
    EXPECT_EQ(first.line(), "window");
    EXPECT_EQ(first.line(300), "") << "no window for the launch that was refused";

    // Gone, however it ended: the next launch is the program.
    first.process.kill();
    ASSERT_TRUE(first.process.waitForFinished(5000));
    SingleInstance fourth(path);
    EXPECT_EQ(fourth.claim(), SingleInstance::Claim::first);
    EXPECT_TRUE(handOverFromAnotherThread(path));
}

// A program on its way out (its event loop over, its last work still ending) takes no more
// launches: a launch meanwhile neither hands over to it nor starts beside it, but waits, and
// starts once that program has ended.
TEST(SingleInstance, ALaunchBesideAnEndingProgramWaitsForItsEndThenStarts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zembra.socket"));
    Holder first(path);
    ASSERT_TRUE(first.claimThenBeginEnding());

    Holder second(path);
    ASSERT_EQ(second.line(), "asking");
    EXPECT_EQ(second.line(), "ending");
    // However long the first takes to end, the second stays waiting for it.
    EXPECT_EQ(second.line(1000), "") << "nothing started beside the program still there";
    EXPECT_EQ(first.process.state(), QProcess::Running);

    first.process.kill();
    ASSERT_TRUE(first.process.waitForFinished(5000));
    EXPECT_EQ(second.line(), "first") << "started once the first had ended";
    // And it is the program now: the next launch opens its window there.
    Holder third(path);
    EXPECT_EQ(third.claim(), "handedOver");
    EXPECT_EQ(second.line(), "window");
}
