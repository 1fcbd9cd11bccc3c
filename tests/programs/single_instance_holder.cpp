// Launches as the program does, on a socket path given as the argument: prints "asking" as it
// starts to claim it, then "first" once it holds it (or "handedOver" / "notAnswering", as a
// later launch; "ending" first when it waits for a program on its way out), then "window" for
// every later launch it answers. The line "end" on its input starts its way out, as the
// program's once its event loop has ended: it prints "ended" and lives on until killed. The line
// "ask <x> <y> <width> <height>" tells later launches that its end waits for an answer to a
// question there, as a quit's questions do ("asked"); "serve" takes launches again ("serving").

#include "platform/single_instance.h"

#include <QCoreApplication>
#include <QRect>
#include <QSocketNotifier>
#include <QThread>
#include <cstdio>
#include <unistd.h>

using namespace zembra;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    const auto say = [](const char* line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
    };
    say("asking");
    SingleInstance::Claim claim = instance.claim();
    if (claim == SingleInstance::Claim::ending) {
        say("ending");
        claim = instance.claimAfterEnd([] {
            QThread::msleep(50);
            return true;
        });
    }
    say(claim == SingleInstance::Claim::first        ? "first"
        : claim == SingleInstance::Claim::handedOver ? "handedOver"
                                                     : "notAnswering");
    if (claim != SingleInstance::Claim::first)
        return 0;
    QObject::connect(&instance, &SingleInstance::newWindowRequested, [&] { say("window"); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        const QList<QByteArray> command = n > 0 ? QByteArray(buffer, int(n)).trimmed().split(' ') : QList<QByteArray>();
        if (command.value(0) == "end") {
            instance.holdUntilExit();
            say("ended");
        } else if (command.value(0) == "ask" && command.size() == 5) {
            const QRect place(command[1].toInt(), command[2].toInt(), command[3].toInt(), command[4].toInt());
            instance.tellAsking([place] { return place; });
            say("asked");
        } else if (command.value(0) == "serve") {
            instance.listen();
            say("serving");
        }
        if (n <= 0)
            input.setEnabled(false);
    });
    return QCoreApplication::exec();
}
