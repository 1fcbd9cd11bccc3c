#pragma once

#include "app/root_dialogs.h"
#include "update/update_check.h"

#include <QUrl>
#include <functional>

namespace zembra {

// Tells the user what a check for updates found; a newer version offers its release page,
// which `openUrl` opens in the browser.
void presentUpdateCheck(const UpdateCheck& check, RootDialogs& dialogs, QWidget* parent,
                        const std::function<void(const QUrl&)>& openUrl);

}  // namespace zembra
