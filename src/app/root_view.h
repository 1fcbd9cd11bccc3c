#pragma once

#include "app/root_dialogs.h"
#include "app/root_hooks.h"
#include "library/library_folder_status.h"
#include "shell/app_section.h"
#include "shell/new_flow_entry_context.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace zembra {

class AppSettings;
class FlowLibrary;
class GallerySearchIndex;
class GalleryView;

// The root of a main window. Owns the window's library and shows either the capture screen or
// the library section; carries the hand-offs between them and the menu's commands, when its
// window is the active main window.
class RootView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 1500;
    static constexpr int minimumHeight = 600;

    RootView(AppSettings& settings, RootHooks hooks, std::shared_ptr<RootDialogs> dialogs = nullptr,
             QWidget* parent = nullptr);
    ~RootView() override;

    AppSettings& settings() const { return settings_; }
    RootDialogs& dialogs() const { return *dialogs_; }
    FlowLibrary& library() const { return *library_; }
    const GallerySearchIndex& searchIndex() const { return *searchIndex_; }
    AppSection section() const { return section_; }
    const std::optional<CaptureAppendTarget>& appendTarget() const { return appendTarget_; }
    NewFlowEntryContext newFlowEntry() const;
    QString title() const;
    // The library section, while it is shown and the library folder is usable.
    GalleryView* gallery() const { return gallery_; }
    // What is wrong with the library folder, while the window shows it instead of the library.
    const std::optional<LibraryFolderProblem>& folderProblem() const { return problem_; }
    QWidget* page() const { return page_; }

    void setSection(AppSection section);
    // Asks the capture screen before its unsaved work would be lost; false: stay.
    bool confirmLeave();
    // Asks as confirmLeave() does, acting on nothing: what leaving then does, or nullopt to stay.
    std::optional<std::function<void()>> askToLeave();
    // A command is under way (waiting on its background work or asking): the window must not
    // go now. closeWhenIdle() closes it as soon as the command has ended, unless the user
    // stops the work meanwhile (Cancel in its progress): the window then stays.
    bool isBusy() const { return busy_ > 0; }
    void closeWhenIdle();
    void setSidebarVisible(bool visible);
    bool isSidebarVisible() const { return sidebarVisible_; }

    // ---- hand-offs ----
    // A capture was saved into `folderName`: select its application, scroll to it, show the library.
    void flowSaved(const QString& folderName);
    // Capture more screens into an existing flow.
    void addScreens(const FlowSummary& flow);
    // Scrolls this window's library to a flow it made.
    void scrollToFlow(const QString& folderName);
    // The screen editor over a flow's screens, storing through the library; `hooks` tell the band.
    void openScreen(const FlowSummary& flow, const QString& filename, LibraryEditorHooks hooks = {});
    // Creates an empty flow for the new-flow sheet; throws the library's error unchanged.
    QString createFlow(const std::optional<QString>& application, const QString& name,
                       const std::optional<QString>& categoryL1);

    // ---- application-level commands ----
    void exportApplication();
    void importApplication();
    void deleteApplication();
    void openGeneralSettings();
    void openFigmaSettings();
    void showSectionRequested(const QString& section);

    // The proposed file name of an application's archive: "/" becomes "-", then ".zembra.zip".
    static QString archiveFileName(const QString& application);
    // Said in the export's save dialog: the archive copies whole flow folders, unblurred
    // originals included, and whoever receives it can read what the blur hides.
    static QString archiveContentsNote();
    static QString deleteInformativeText(qint64 flows);
    static QString conflictMessage(int conflicts);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

Q_SIGNALS:
    void titleChanged(const QString& title);
    void sectionChanged(zembra::AppSection section);

private:
    bool isTarget() const;
    void showSection();
    QWidget* buildCapturePage();
    QWidget* buildLibraryPage();
    QWidget* buildProblemPage(const LibraryFolderProblem& problem);
    void chooseLibraryFolder();
    // The capture page's "Flow library" symbol, in the text colour of the palette of the moment.
    void updateBackIcon();
    void libraryFolderChanged();
    // Another program took the library, or let this one have it.
    void libraryInUseChanged();
    // Opens a library another computer's program may have, once the user says it doesn't.
    void openOverruling();
    // Tells that another program has the library, when it does: the command then does nothing.
    bool refusedInUse();
    void message(const QString& text, const QString& informative);
    // Capture sessions an earlier run left unfinished: offered once the window is open.
    void offerLeftovers();
    // Marks a command under way until the returned guard goes.
    std::shared_ptr<void> busy();
    // Waits for a command's background work with its progress dialog.
    void waitFor(const QString& label, const QFuture<void>& work, const std::shared_ptr<ProgressCounter>& counter);

    AppSettings& settings_;
    RootHooks hooks_;
    std::shared_ptr<RootDialogs> dialogs_;
    std::unique_ptr<FlowLibrary> library_;
    std::unique_ptr<GallerySearchIndex> searchIndex_;
    AppSection section_ = AppSection::flows;
    std::optional<CaptureAppendTarget> appendTarget_;
    std::optional<QString> pendingScroll_;  // for this window's gallery, once it is built
    std::optional<LibraryFolderProblem> problem_;
    bool sidebarVisible_ = true;
    bool shownOnce_ = false;
    int busy_ = 0;
    bool closeWhenIdle_ = false;
    std::shared_ptr<ProgressCounter> waiting_;  // the work waited for, while it is
    bool stoppedBeforeClose_ = false;  // that work was stopped before the close was asked
    QVBoxLayout* layout_ = nullptr;
    QWidget* page_ = nullptr;
    // Pages replaced during an event of their own, out of the window until that event is over.
    QList<QPointer<QWidget>> leaving_;
    QPointer<QWidget> capture_;
    GalleryView* gallery_ = nullptr;
};

}  // namespace zembra
