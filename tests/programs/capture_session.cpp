// A capture session in a program of its own, on the library given as the first argument,
// driven a line at a time on its input as the capture screen drives it. Each line is answered
// with one line:
//   start          -> "started <session id>"
//   resume <id>    -> "resumed <screens>"
//   still          -> "staged <file>" or "failed <what the user is told>"
//   delete <file>  -> "deleted <screens left>" (a tile's × on the strip)
//   stop <name>    -> "saved <flow folder>", "saved nothing" or "failed <text>"
// and "failed <text>" for a start or resume that throws.

#include "session/session_controller.h"

#include <QCoreApplication>
#include <QImage>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

using namespace zembra;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QImage frame(12, 20, QImage::Format_RGB32);
    frame.fill(Qt::darkMagenta);
    SessionController session(FlowStore(QString::fromLocal8Bit(argv[1])), [&] { return frame; });

    const auto say = [](const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    };
    QString lastStill;
    QObject::connect(&session, &SessionController::stillStaged, [&](const QString& name) { lastStill = "staged " + name; });
    QObject::connect(&session, &SessionController::stillFailed,
                     [&](const QString&, const QString& message) { lastStill = "failed " + message; });

    const auto run = [&](const QString& line) {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString argument = line.section(QLatin1Char(' '), 1);
        try {
            if (command == "start") {
                session.start();
                say("started " + session.sessionID().value_or(QString()));
            } else if (command == "resume") {
                session.resume(argument);
                say(QStringLiteral("resumed %1").arg(session.screenCount()));
            } else if (command == "still") {
                lastStill = "failed no frame";
                if (session.addCapture())
                    session.waitForStills();
                say(lastStill);
            } else if (command == "delete") {
                session.deleteStaged(argument);
                say(QStringLiteral("deleted %1").arg(session.screenCount()));
            } else if (command == "stop") {
                const std::optional<QString> folder = session.stop({std::nullopt, argument, std::nullopt, std::nullopt});
                say("saved " + folder.value_or(QStringLiteral("nothing")));
            } else {
                say("failed unknown command");
            }
        } catch (const std::exception& e) {
            say("failed " + QString::fromUtf8(e.what()));
        }
    };

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, int(n));
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            run(QString::fromUtf8(pending.left(end)));
    });
    return QCoreApplication::exec();
}
