#include "app/launch_intake.h"

#include "app/application_shell.h"
#include "platform/single_instance.h"

namespace zembra {

void takeLaunches(SingleInstance& instance, ApplicationShell& shell)
{
    QObject::connect(&instance, &SingleInstance::newWindowRequested, &shell, [&shell] { shell.openMainWindow(); });
    QObject::connect(&shell, &ApplicationShell::quitUnderWayChanged, &instance, [&instance](bool underWay) {
        if (!underWay)
            instance.listen();
        else
            instance.stopListening();
    });
}

}  // namespace zembra
