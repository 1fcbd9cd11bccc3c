#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace zembra {

// The process-wide carrier of the menu's commands. The menu posts; every main window's root
// observes, but only the target (the main window last made active) carries a command out, so
// one menu choice runs once. Main thread only.
class AppNotifier : public QObject {
    Q_OBJECT
public:
    static AppNotifier& shared();

    // The root whose window is the active main window; null when none is open.
    QObject* target() const { return target_; }
    void setTarget(QObject* root) { target_ = root; }
    bool isTarget(const QObject* root) const { return root && target_.data() == root; }

    void postShowSection(const QString& section) { Q_EMIT showSectionRequested(section); }
    void postExportApplication() { Q_EMIT exportApplicationRequested(); }
    void postImportApplication() { Q_EMIT importApplicationRequested(); }
    void postCategorizeFlow() { Q_EMIT categorizeFlowRequested(); }
    void postDeleteApplication() { Q_EMIT deleteApplicationRequested(); }
    // After a comment sync of the flow in `folderName`.
    void postFigmaThreadsRefreshed(const QString& folderName) { Q_EMIT zembraFigmaThreadsRefreshed(folderName); }

Q_SIGNALS:
    // "capture", "flows" or "settings"; anything else is ignored by the receivers.
    void showSectionRequested(const QString& section);
    void exportApplicationRequested();
    void importApplicationRequested();
    void categorizeFlowRequested();
    void deleteApplicationRequested();
    void zembraFigmaThreadsRefreshed(const QString& folderName);

private:
    QPointer<QObject> target_;
};

}  // namespace zembra
