// Launches as the program does, on a socket path given as the argument: prints "asking" as it
// starts to claim it, then "first" once it holds it (or "handedOver" / "notAnswering", as a
// later launch), then "window" for every later launch it answers.

#include "platform/single_instance.h"

#include <QCoreApplication>
#include <cstdio>

using namespace zembra;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    std::printf("asking\n");
    std::fflush(stdout);
    const SingleInstance::Claim claim = instance.claim();
    const char* said = claim == SingleInstance::Claim::first        ? "first"
                       : claim == SingleInstance::Claim::handedOver ? "handedOver"
                                                                    : "notAnswering";
    std::printf("%s\n", said);
    std::fflush(stdout);
    if (claim != SingleInstance::Claim::first)
        return 0;
    QObject::connect(&instance, &SingleInstance::newWindowRequested, [] {
        std::printf("window\n");
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}
