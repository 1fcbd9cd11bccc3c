#include "app/root_dialogs.h"

#include "platform/file_manager.h"
#include "views/common/plain_text.h"

#include <QDir>
#include <algorithm>
#include <climits>
#include <QEventLoop>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

namespace zembra {

int DesktopDialogs::alert(QWidget* parent, const Alert& alert)
{
    QMessageBox box(parent);
    box.setIcon(alert.warning ? QMessageBox::Warning : QMessageBox::Question);
    box.setText(alert.message);
    box.setInformativeText(alert.informative);
    PlainText::apply(box);
    box.setWindowModality(Qt::ApplicationModal);
    std::vector<QAbstractButton*> buttons;
    for (int i = 0; i < alert.buttons.size(); ++i) {
        const bool cancel = alert.buttons[i] == QLatin1String("Cancel");
        const QMessageBox::ButtonRole role = i == alert.destructive ? QMessageBox::DestructiveRole
                                             : cancel                ? QMessageBox::RejectRole
                                                                     : QMessageBox::AcceptRole;
        QPushButton* button = box.addButton(alert.buttons[i], role);
        if (i == 0)
            box.setDefaultButton(button);
        if (cancel)
            box.setEscapeButton(button);
        buttons.push_back(button);
    }
    box.exec();
    const auto it = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return it == buttons.end() ? -1 : static_cast<int>(it - buttons.begin());
}

std::optional<QString> DesktopDialogs::saveFile(QWidget* parent, const QString& proposedName)
{
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Export Application"),
                                                      QDir(start).filePath(proposedName));
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> DesktopDialogs::saveDownload(QWidget* parent, const QString& proposedName)
{
    // No file type imposed: the user may name the download as they like.
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString path =
        QFileDialog::getSaveFileName(parent, QStringLiteral("Download Figma Plugin"), QDir(start).filePath(proposedName));
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> DesktopDialogs::openArchive(QWidget* parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Import Application"), QString(),
                                                      QStringLiteral("Zip archives (*.zip)"));
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> DesktopDialogs::chooseFolder(QWidget* parent, const QString& start)
{
    const QString path = QFileDialog::getExistingDirectory(parent, QStringLiteral("Choose a Library Folder"), start);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

void DesktopDialogs::reveal(const QString& path) { revealInFileManager(path); }

void DesktopDialogs::wait(QWidget* parent, const QString& label, const QFuture<void>& work,
                          const ProgressCounter* counter)
{
    if (work.isFinished())
        return;
    QProgressDialog dialog(label, QString(), 0, 0, parent);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setCancelButton(nullptr);
    dialog.setMinimumDuration(300);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumWidth(360);

    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        const qint64 total = counter ? counter->total.load() : 0;
        if (total > 0) {
            dialog.setMaximum(static_cast<int>(std::min<qint64>(total, INT_MAX)));
            dialog.setValue(static_cast<int>(std::min<qint64>(counter->done.load(), INT_MAX)));
        }
    });
    poll.start(100);
    watcher.setFuture(work);
    if (!work.isFinished())
        loop.exec();
}

}  // namespace zembra
