#include "app/launch_wait.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

namespace zembra {

QString launchWaitText() { return QStringLiteral("Zembra is still closing. It will open as soon as it has ended."); }

std::optional<SingleInstance::Claim> waitForEndingProgram(SingleInstance& instance, int noteAfterMs)
{
    QProgressDialog note(launchWaitText(), QStringLiteral("Cancel"), 0, 0);
    note.setWindowTitle(QStringLiteral("Zembra"));
    note.setMinimumDuration(std::max(0, noteAfterMs));
    note.setValue(0);  // shows it once the wait has lasted that long
    bool cancelled = false;
    QObject::connect(&note, &QProgressDialog::canceled, [&cancelled] { cancelled = true; });
    const SingleInstance::Claim claim = instance.claimAfterEnd([&] {
        QEventLoop pause;
        QTimer::singleShot(100, &pause, &QEventLoop::quit);
        QObject::connect(&note, &QProgressDialog::canceled, &pause, &QEventLoop::quit);
        pause.exec();
        return !cancelled;
    });
    if (cancelled)
        return std::nullopt;
    return claim;
}

}  // namespace zembra
