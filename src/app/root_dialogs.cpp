#include "app/root_dialogs.h"

#include "platform/file_manager.h"
#include "views/common/plain_text.h"
#include "views/common/window_hold.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace zembra {
namespace {

// A progress dialog that stays up until its work has ended: Escape and the close button ask
// to cancel, as its Cancel button does, instead of hiding it while the work goes on.
class WorkProgressDialog : public QProgressDialog {
public:
    WorkProgressDialog(const QString& label, bool cancellable, QWidget* parent)
        : QProgressDialog(label, cancellable ? QStringLiteral("Cancel") : QString(), 0, 0, parent)
    {
        if (!cancellable)
            setCancelButton(nullptr);
        // Cancel only asks: the dialog shows "Stopping…" until the work has cleaned up.
        disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
        setAutoClose(false);
        setAutoReset(false);
        setMinimumWidth(360);
        // The window waits under it, but its close and Quit still come through: they wait
        // for the work.
        WindowHold::install(*this);
    }

    void reject() override { requestCancel(); }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        requestCancel();
    }

private:
    void requestCancel()
    {
        if (findChild<QPushButton*>())
            Q_EMIT canceled();
    }
};

// Runs a heap dialog's loop; false when the dialog went with its parent meanwhile.
template <class Dialog>
bool runGuarded(const QPointer<Dialog>& dialog)
{
    dialog->exec();
    return !dialog.isNull();
}

QString chosenPath(QFileDialog* dialog)
{
    const QPointer<QFileDialog> guard(dialog);
    if (!runGuarded(guard))
        return {};
    const QStringList files = dialog->result() == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    delete dialog;
    return files.isEmpty() ? QString() : files.first();
}

std::optional<QString> nonEmpty(const QString& path)
{
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

}  // namespace

int DesktopDialogs::alert(QWidget* parent, const Alert& alert)
{
    const QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setIcon(alert.warning ? QMessageBox::Warning : QMessageBox::Question);
    box->setText(alert.message);
    box->setInformativeText(alert.informative);
    PlainText::apply(*box);
    box->setWindowModality(Qt::ApplicationModal);
    std::vector<QAbstractButton*> buttons;
    for (int i = 0; i < alert.buttons.size(); ++i) {
        const bool cancel = alert.buttons[i] == QLatin1String("Cancel");
        const QMessageBox::ButtonRole role = i == alert.destructive ? QMessageBox::DestructiveRole
                                             : cancel                ? QMessageBox::RejectRole
                                                                     : QMessageBox::AcceptRole;
        // "&" is shown as written ("Save & Close"), not taken as a mnemonic.
        QPushButton* button = box->addButton(PlainText::actionText(alert.buttons[i]), role);
        if (i == 0)
            box->setDefaultButton(button);
        if (cancel)
            box->setEscapeButton(button);
        buttons.push_back(button);
    }
    if (!runGuarded(box))
        return -1;
    const auto it = std::find(buttons.begin(), buttons.end(), box->clickedButton());
    delete box.data();
    return it == buttons.end() ? -1 : static_cast<int>(it - buttons.begin());
}

std::optional<QString> DesktopDialogs::saveFile(QWidget* parent, const QString& proposedName, const QString& note)
{
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto* dialog = new QFileDialog(parent, QStringLiteral("Export Application"), start);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (!note.isEmpty()) {
        // A desktop's own dialog has no room for a line of ours: Qt's dialog says it under the
        // file name and type.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            auto* line = new QLabel(note, dialog);
            line->setObjectName(QStringLiteral("saveNote"));
            line->setTextFormat(Qt::PlainText);
            line->setWordWrap(true);
            grid->addWidget(line, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    dialog->selectFile(proposedName);
    return nonEmpty(chosenPath(dialog));
}

std::optional<QString> DesktopDialogs::saveDownload(QWidget* parent, const QString& proposedName)
{
    // No file type imposed: the user may name the download as they like.
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    auto* dialog = new QFileDialog(parent, QStringLiteral("Download Figma Plugin"), start);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(proposedName);
    return nonEmpty(chosenPath(dialog));
}

std::optional<QString> DesktopDialogs::openArchive(QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("Import Application"), QString(),
                                   QStringLiteral("Zip archives (*.zip)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    return nonEmpty(chosenPath(dialog));
}

std::optional<QString> DesktopDialogs::chooseFolder(QWidget* parent, const QString& start)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("Choose a Library Folder"), start);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    return nonEmpty(chosenPath(dialog));
}

void DesktopDialogs::reveal(const QString& path) { revealInFileManager(path); }

void DesktopDialogs::wait(QWidget* parent, const QString& label, const QFuture<void>& work, ProgressCounter* counter)
{
    if (work.isFinished())
        return;
    const bool cancellable = counter && counter->cancellable;
    const QPointer<QProgressDialog> dialog = new WorkProgressDialog(label, cancellable, parent);
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [counter, dialog] {
        counter->cancelled.store(true);
        dialog->setLabelText(QStringLiteral("Stopping…"));
        if (auto* button = dialog->findChild<QPushButton*>())
            button->setEnabled(false);
    });
    // Shown at once for work without a count too: the window must not be used meanwhile.
    dialog->show();

    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, dialog, [counter, dialog] {
        const qint64 total = counter ? counter->total.load() : 0;
        if (total > 0) {
            dialog->setMaximum(static_cast<int>(std::min<qint64>(total, INT_MAX)));
            dialog->setValue(static_cast<int>(std::min<qint64>(counter->done.load(), INT_MAX)));
        }
    });
    poll.start(100);
    watcher.setFuture(work);
    if (!work.isFinished())
        loop.exec();
    delete dialog.data();
}

}  // namespace zembra
