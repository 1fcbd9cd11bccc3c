// Launches as the program does, on the socket path given as the argument, beside a program on
// its way out: prints "ending" and waits for that program's end with its note shown at once.
// Each time the note shows, moves or says something else it prints "note <x> <y> <width>
// <height> <text>" (its frame on the screen, the text percent-encoded), and at the end what its
// claim came to: "first", "handedOver", "cancelled" or "notAnswering".

#include "app/launch_wait.h"
#include "platform/single_instance.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>
#include <cstdio>

using namespace zembra;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const auto say = [](const QByteArray& line) {
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    };
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    std::optional<SingleInstance::Claim> claim = instance.claim();
    if (claim == SingleInstance::Claim::ending) {
        say("ending");
        QByteArray last;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* note = qobject_cast<QProgressDialog*>(w);
                if (!note || !note->isVisible())
                    continue;
                const QRect frame = note->frameGeometry();
                const QByteArray line = QByteArray("note ") + QByteArray::number(frame.x()) + ' ' +
                                        QByteArray::number(frame.y()) + ' ' + QByteArray::number(frame.width()) + ' ' +
                                        QByteArray::number(frame.height()) + ' ' +
                                        note->labelText().toUtf8().toPercentEncoding();
                if (line != last)
                    say(line);
                last = line;
            }
        });
        watch.start(20);
        claim = waitForEndingProgram(instance, 0);
    }
    say(!claim                                         ? "cancelled"
        : *claim == SingleInstance::Claim::first      ? "first"
        : *claim == SingleInstance::Claim::handedOver ? "handedOver"
                                                      : "notAnswering");
    return 0;
}
