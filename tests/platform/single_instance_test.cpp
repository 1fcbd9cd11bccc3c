#include "platform/single_instance.h"

#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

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
