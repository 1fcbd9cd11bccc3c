#include "shell/app_notifier.h"

namespace zembra {

AppNotifier& AppNotifier::shared()
{
    static AppNotifier* notifier = new AppNotifier;  // lives as long as the process
    return *notifier;
}

}  // namespace zembra
