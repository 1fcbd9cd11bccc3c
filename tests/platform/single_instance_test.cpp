#include "platform/single_instance.h"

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

namespace {

// Hands over from a worker thread, as a second program would, while this one serves.
bool handOverFromAnotherThread(const QString& path)
{
    QFuture<bool> second = QtConcurrent::run([path] { return SingleInstance(path).handOver(3000); });
    while (!second.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return second.result();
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
    EXPECT_EQ(requests.count(), 2);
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
    EXPECT_EQ(requests.count(), 1);
}

namespace {

// The first program, as a process of its own.
struct Holder {
    QProcess process;

    explicit Holder(const QString& path)
    {
        process.start(QStringLiteral(ZEMBRA_SINGLE_INSTANCE_HOLDER), {path});
    }
    ~Holder()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGCONT);
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // The next line it prints.
    QByteArray line()
    {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(20000))
                return {};
        }
        return process.readLine().trimmed();
    }
};

}  // namespace

TEST(SingleInstance, ALaunchBesideAStoppedProgramReportsItAndStartsNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zembra.socket"));
    Holder first(path);
    ASSERT_EQ(first.line(), "first");

    // Stopped, as a program stuck or held in a debugger: no answer, and no second program.
    ASSERT_EQ(::kill(pid_t(first.process.processId()), SIGSTOP), 0);
    SingleInstance second(path);
    EXPECT_EQ(second.claim(1500), SingleInstance::Claim::notAnswering);
    EXPECT_EQ(SingleInstance::notAnsweringText(), "Zembra is already running but not answering");

    // Running again, the first one still serves: the later launch gets its window.
    ASSERT_EQ(::kill(pid_t(first.process.processId()), SIGCONT), 0);
    Holder third(path);
    EXPECT_EQ(third.line(), "handedOver");
    EXPECT_EQ(first.line(), "window");
    // (the launch made while it was stopped is answered too once it runs again, or dropped)

    // Gone, however it ended: the next launch is the program.
    first.process.kill();
    ASSERT_TRUE(first.process.waitForFinished(5000));
    SingleInstance fourth(path);
    EXPECT_EQ(fourth.claim(1500), SingleInstance::Claim::first);
    EXPECT_TRUE(handOverFromAnotherThread(path));
}
