#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

namespace zembra::test {

// A launch of the program, as a process of its own (tests/programs/single_instance_holder).
struct Holder {
    QProcess process;

    explicit Holder(const QString& path)
    {
        process.start(QStringLiteral(ZEMBRA_SINGLE_INSTANCE_HOLDER), {path});
        process.waitForStarted(5000);
    }
    ~Holder()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGCONT);
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // What its claim came to, once it began.
    QByteArray claim() { return line() == "asking" ? line() : QByteArray(); }
    // The next line it prints, waiting at most `ms`; empty when none came.
    QByteArray line(int ms = 20000)
    {
        const QDeadlineTimer deadline(ms);
        while (!process.canReadLine()) {
            if (deadline.hasExpired() || !process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                return {};
        }
        return process.readLine().trimmed();
    }
    // Starts its way out: it takes no more launches but lives on until killed.
    bool beginEnding()
    {
        process.write("end\n");
        return line() == "ended";
    }
    // Becomes the program, then starts its way out at once.
    bool claimThenBeginEnding() { return claim() == "first" && beginEnding(); }
};

}  // namespace zembra::test
