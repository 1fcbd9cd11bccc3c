/*
 * Words the offer for a capture session an earlier run left unsaved, and asks about each leftover
 * in turn. Resume or save as a flow hands the session to the caller and ends the asking; later
 * does the same without handing anything over. Discard, once confirmed, deletes the session and
 * goes on to the next. A failed discard shows its reason and stops.
 */
#include "app/leftover_offer.h"

#include "app/root_dialogs.h"
#include "capture/capture_wording.h"
#include "session/session_controller.h"
#include "storage/flow_store.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace zembra::LeftoverOffer {

QString message() { return QStringLiteral("Resume the interrupted capture session?"); }

QString informative(const LeftoverSession& session)
{
    // The stored seconds become whole milliseconds, rounded down, for the locale's short date and
    // time.
    const auto ms = static_cast<qint64>(std::floor(session.lastModified.unixSeconds() * 1000.0));
    const QString when = QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms), QLocale::ShortFormat);
    const qsizetype count = session.filenames.size();
    // One screen is spoken of as "it"; more are "them", dated by the last one.
    if (count == 1)
        return QStringLiteral("%1 (%2) was never saved. Resume the session, save it as a flow, or discard it.")
            .arg(CaptureWording::screensCaptured(count), when);
    return QStringLiteral("%1 (last one %2) were never saved. Resume the session, save them as a flow, or "
                          "discard them.")
        .arg(CaptureWording::screensCaptured(count), when);
}

void ask(RootDialogs& dialogs, QWidget* parent, const QString& root,
         const std::function<void(const QString&, TakeUp)>& takeUp)
{
    // Nothing else would ever remove a staging folder left empty.
    SessionController::removeEmptyLeftovers(root);
    for (const LeftoverSession& session : SessionController::leftoversIn(root)) {
        RootDialogs::Alert offer;
        offer.message = message();
        offer.informative = informative(session);
        offer.buttons = {QStringLiteral("Resume"), QStringLiteral("Save as Flow…"), QStringLiteral("Discard…"),
                         QStringLiteral("Later")};
        offer.warning = false;
        RootDialogs::Alert confirm;
        confirm.message = QStringLiteral("Discard the %1?").arg(CaptureWording::capturedScreens(session.filenames.size()));
        confirm.informative = QStringLiteral("%1 deleted from the library folder. This can’t be undone.")
                                  .arg(session.filenames.size() == 1 ? QStringLiteral("It is") : QStringLiteral("They are"));
        confirm.buttons = {QStringLiteral("Discard"), QStringLiteral("Cancel")};
        confirm.destructive = 0;
        // Cancel in the discard question goes back to the offer.
        do {
            // Answers follow the buttons list: 0 Resume, 1 Save as Flow, 2 Discard, 3 Later; any
            // other value means the alert was dismissed.
            const int answer = dialogs.alert(parent, offer);
            if (answer == 0 || answer == 1) {
                takeUp(session.sessionID, answer == 0 ? TakeUp::resume : TakeUp::saveAsFlow);
                return;
            }
            if (answer != 2)
                return;  // later, or dismissed
        } while (dialogs.alert(parent, confirm) != 0);
        try {
            SessionController::discardLeftover(FlowStore(root), session.sessionID);
        } catch (const std::exception& e) {
            RootDialogs::Alert failed;
            failed.message = QStringLiteral("Couldn’t discard the session");
            failed.informative = QString::fromUtf8(e.what());
            dialogs.alert(parent, failed);
            return;
        }
    }
}

}  // namespace zembra::LeftoverOffer
