#pragma once

#include "support/future_wait.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace zembra::test {

// A test program of its own that answers each line of its input with a line of its output:
// another program on the same library, as a second user or machine runs it.
struct LineProgram {
    QProcess process;

    LineProgram(const QString& program, const QStringList& arguments)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, arguments);
        process.waitForStarted();
    }
    ~LineProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    LineProgram(const LineProgram&) = delete;
    LineProgram& operator=(const LineProgram&) = delete;

    // Its next line, once it came; empty when none did.
    QString line()
    {
        const QDeadlineTimer deadline(waitCeilingMs);
        while (!process.canReadLine()) {
            if (deadline.hasExpired() || !process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                return {};
        }
        return QString::fromUtf8(process.readLine().trimmed());
    }
    void send(const QString& command) { process.write((command + QLatin1Char('\n')).toUtf8()); }
    // Its answer to one command.
    QString ask(const QString& command)
    {
        send(command);
        return line();
    }
    // Ends it as a crash or a kill does: nothing of it runs after this.
    void kill()
    {
        process.kill();
        process.waitForFinished();
    }
};

}  // namespace zembra::test
