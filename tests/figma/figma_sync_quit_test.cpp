#include <QProcess>

#include <gtest/gtest.h>

// The application quits while a sync waits on a stalled post: the run must end as cancelled,
// with no callback left to run on a worker thread and no use of the destroyed HTTP session.
TEST(FigmaCommentSyncQuit, QuittingDuringAStalledPostCancelsTheRunAndWritesNothing)
{
    QProcess program;
    program.start(QStringLiteral(ZEMBRA_FIGMA_SYNC_QUIT));
    ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
    // Generous: a busy machine is slow, and only a hang at quit takes this long.
    const bool ended = program.waitForFinished(120000);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const std::string err = program.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << "the application hung while quitting\n" << out.toStdString() << err;
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << "the application crashed while quitting\n" << err;
    EXPECT_EQ(out,
              "finished: yes\n"
              "cancelled: yes\n"
              "callbacks: 0\n"
              "off the main thread: 0\n"
              "record unchanged: yes\n")
        << err;
    EXPECT_EQ(program.exitCode(), 0);
}
