#pragma once

#include "app/root_dialogs.h"
#include "support/future_wait.h"

#include <QStringList>
#include <deque>
#include <functional>

namespace zembra::test {

// Answers a window's panels and alerts from a script and records what was asked, showing
// nothing. Waits run the event loop until the work is done.
class ScriptedDialogs : public RootDialogs {
public:
    std::deque<int> alertAnswers;  // popped per alert; 0 (the default button) when empty
    // Runs while an alert is up, as the rest of the program goes on under a real one.
    std::function<void(const Alert&)> whileAsking;
    std::optional<QString> savePath;
    std::optional<QString> openPath;
    std::optional<QString> folder;

    std::vector<Alert> alerts;
    QStringList proposedNames;
    QStringList saveNotes;
    QStringList revealed;
    QStringList waits;
    int openPanels = 0;
    qint64 lastTotal = -1;
    bool cancelWaits = false;  // press Cancel in every cancellable wait
    bool realWaits = false;    // wait with the desktop's progress dialog and its nested loop
    std::vector<bool> cancellableWaits;

    int alert(QWidget*, const Alert& alert) override
    {
        alerts.push_back(alert);
        if (whileAsking)
            whileAsking(alert);
        if (alertAnswers.empty())
            return 0;
        const int answer = alertAnswers.front();
        alertAnswers.pop_front();
        return answer;
    }
    std::optional<QString> saveFile(QWidget*, const QString& proposedName, const QString& note) override
    {
        proposedNames << proposedName;
        saveNotes << note;
        return savePath;
    }
    std::optional<QString> openArchive(QWidget*) override
    {
        ++openPanels;
        return openPath;
    }
    std::optional<QString> chooseFolder(QWidget*, const QString&) override { return folder; }
    void reveal(const QString& path) override { revealed << path; }
    void wait(QWidget* parent, const QString& label, const QFuture<void>& work, ProgressCounter* counter) override
    {
        waits << label;
        cancellableWaits.push_back(counter && counter->cancellable);
        if (cancelWaits && counter && counter->cancellable)
            counter->cancelled.store(true);
        if (realWaits)
            DesktopDialogs().wait(parent, label, work, counter);
        else
            waitFor(work);
        if (counter)
            lastTotal = counter->total.load();
    }
};

}  // namespace zembra::test
