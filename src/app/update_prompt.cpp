/*
 * Turns the result of an update check into one alert. A newer version gets a two-button alert, and
 * its first button opens the release page through the caller's `openUrl`. The up-to-date and
 * failed outcomes only fill in the text, then share the single alert shown after the switch.
 */
#include "app/update_prompt.h"

#include <QCoreApplication>

namespace zembra {

void presentUpdateCheck(const UpdateCheck& check, RootDialogs& dialogs, QWidget* parent,
                        const std::function<void(const QUrl&)>& openUrl)
{
    RootDialogs::Alert alert;
    switch (check.kind) {
    case UpdateCheck::Kind::newer:
        alert.message = QStringLiteral("Zembra %1 is available").arg(check.version);
        alert.informative = QStringLiteral("You have version %1. The release page has the download.")
                                .arg(QCoreApplication::applicationVersion());
        alert.buttons = {QStringLiteral("Open Release Page"), QStringLiteral("Later")};
        alert.warning = false;
        // Index 0 is the first button, "Open Release Page". Any other answer just closes the
        // alert.
        if (dialogs.alert(parent, alert) == 0)
            openUrl(check.releasePage);
        // Returns early so the shared alert at the end is not shown a second time.
        return;
    case UpdateCheck::Kind::upToDate:
        alert.message = QStringLiteral("Zembra is up to date");
        alert.informative = QStringLiteral("Version %1 is the latest version.").arg(QCoreApplication::applicationVersion());
        alert.warning = false;
        break;
    case UpdateCheck::Kind::failed:
        alert.message = QStringLiteral("Couldn’t check for updates");
        alert.informative = check.error;
        break;
    }
    dialogs.alert(parent, alert);
}

}  // namespace zembra
