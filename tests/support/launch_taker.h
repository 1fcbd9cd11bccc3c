#pragma once

#include "app/application_shell.h"
#include "app/launch_intake.h"
#include "platform/single_instance.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace zembra::test {

// This program as the first of its user, on a socket of its own: later launches reach `shell`
// as they reach the running program.
struct LaunchTaker {
    QTemporaryDir runtime;
    QString socket = runtime.filePath(QStringLiteral("zembra.socket"));
    std::unique_ptr<SingleInstance> instance = std::make_unique<SingleInstance>(socket);

    // False when another program claimed the socket first.
    bool takeInto(ApplicationShell& shell)
    {
        if (instance->claim() != SingleInstance::Claim::first)
            return false;
        takeLaunches(*instance, shell);
        return true;
    }
};

}  // namespace zembra::test
