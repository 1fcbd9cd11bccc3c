#pragma once

#include "app/progress_counter.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace zembra {

// The panels, alerts and waits of a main window's commands. Tests answer them without showing
// anything.
class RootDialogs {
public:
    struct Alert {
        QString message;
        QString informative;
        QStringList buttons{QStringLiteral("OK")};  // the first is the default
        int destructive = -1;  // index of the destructive button, if any
        bool warning = true;
    };

    virtual ~RootDialogs() = default;

    // The index of the button chosen; -1 when dismissed otherwise.
    virtual int alert(QWidget* parent, const Alert& alert) = 0;
    // A place to save an export to, proposing `proposedName`, with `note` (one line about what
    // is written) shown in the dialog; none when cancelled.
    virtual std::optional<QString> saveFile(QWidget* parent, const QString& proposedName, const QString& note) = 0;
    // A place to save a download to, proposing `proposedName`; none when cancelled.
    virtual std::optional<QString> saveDownload(QWidget* parent, const QString& proposedName)
    {
        return saveFile(parent, proposedName, {});
    }
    // One zip archive to open; none when cancelled.
    virtual std::optional<QString> openArchive(QWidget* parent) = 0;
    // A folder for the library; none when cancelled.
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& start) = 0;
    virtual void reveal(const QString& path) = 0;
    // Waits, keeping the windows painting, until `work` finishes; shows `label` in a progress
    // dialog over the parent's window, which takes no input meanwhile, determinate while `counter` knows a total, with
    // Cancel when the counter is cancellable (Cancel sets its flag; the wait goes on until the
    // work has stopped).
    virtual void wait(QWidget* parent, const QString& label, const QFuture<void>& work,
                      ProgressCounter* counter) = 0;
};

// Qt's own dialogs, the file manager and a modal progress dialog. Every dialog lives on the
// heap under its parent and is looked at through a guard after its loop, so a parent that goes
// while the dialog is open takes the dialog with it and nothing is freed twice.
class DesktopDialogs : public RootDialogs {
public:
    int alert(QWidget* parent, const Alert& alert) override;
    std::optional<QString> saveFile(QWidget* parent, const QString& proposedName, const QString& note) override;
    std::optional<QString> saveDownload(QWidget* parent, const QString& proposedName) override;
    std::optional<QString> openArchive(QWidget* parent) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& start) override;
    void reveal(const QString& path) override;
    void wait(QWidget* parent, const QString& label, const QFuture<void>& work, ProgressCounter* counter) override;
};

}  // namespace zembra
