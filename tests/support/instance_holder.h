#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QRect>
#include <QString>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

namespace zembra::test {

// A launch of the program, as a process of its own (tests/programs/single_instance_holder, or
// another of the programs there that launch so).
struct Holder {
    QProcess process;

    explicit Holder(const QString& path, const QString& program = QStringLiteral(ZEMBRA_SINGLE_INSTANCE_HOLDER))
    {
        process.start(program, {path});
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
    // Tells later launches that its end waits for an answer to a question at `place`.
    bool ask(const QRect& place)
    {
        process.write(QStringLiteral("ask %1 %2 %3 %4\n")
                          .arg(place.x())
                          .arg(place.y())
                          .arg(place.width())
                          .arg(place.height())
                          .toLatin1());
        return line() == "asked";
    }
    // Takes launches again, as a program whose quit was called off.
    bool serve()
    {
        process.write("serve\n");
        return line() == "serving";
    }
    // Becomes the program, then starts its way out at once.
    bool claimThenBeginEnding() { return claim() == "first" && beginEnding(); }
};

}  // namespace zembra::test
