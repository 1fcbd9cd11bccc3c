#include "app/capture_placeholder.h"
#include "app/launch_intake.h"
#include "app/shell_fixture.h"
#include "capture/capture_screen_model.h"
#include "export/app_archive.h"
#include "gallery/flow_name_drafts.h"
#include "gallery/gallery_model.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/gallery_main.h"
#include "views/gallery/gallery_view.h"
#include "shell/app_notifier.h"
#include "json/json_coding.h"
#include "support/ui_tour.h"
#include "support/zip_fixture.h"
#include "platform/file_steps.h"
#include "platform/single_instance.h"
#include "support/future_wait.h"
#include "support/instance_holder.h"
#include "support/launch_taker.h"
#include "support/test_clips.h"
#include "support/window_system_close.h"
#include "editor/screen_editor.h"
#include "views/redaction/screen_editor_window.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

QString placeholderText(const RootView& root)
{
    const auto* label = root.findChild<QLabel*>(QStringLiteral("capturePlaceholderText"));
    return label ? label->text() : QString();
}

FlowSummary summaryOf(const RootView& root, const QString& folder)
{
    for (const FlowSummary& s : root.library().summaries()) {
        if (s.folderName == folder)
            return s;
    }
    return {};
}

}  // namespace

TEST(RootView, SectionSwitchesAndTheAppendTarget)
{
    ShellFixture f;
    buildTourLibrary(f.lib);
    MainWindow* window = f.open();
    RootView& root = window->root();
    EXPECT_EQ(root.section(), AppSection::flows) << "a window opens on the library";
    EXPECT_FALSE(root.appendTarget().has_value());

    // Adding screens to a flow captures into it; the same section asked again keeps the target.
    const FlowSummary signUp = summaryOf(root, QStringLiteral("shop/onboarding/sign-up"));
    root.addScreens(signUp);
    EXPECT_EQ(root.section(), AppSection::capture);
    EXPECT_EQ(root.appendTarget(), (CaptureAppendTarget{"shop/onboarding/sign-up", "Sign up", signUp.id}));
    EXPECT_EQ(placeholderText(root), CapturePlaceholder::text(root.appendTarget()));
    window->action(QStringLiteral("showCapture"))->trigger();
    EXPECT_TRUE(root.appendTarget().has_value());

    // Back to the library clears it; the next capture is for a new flow.
    window->action(QStringLiteral("showLibrary"))->trigger();
    EXPECT_EQ(root.section(), AppSection::flows);
    EXPECT_FALSE(root.appendTarget().has_value());
    window->action(QStringLiteral("newFlow"))->trigger();
    EXPECT_EQ(root.section(), AppSection::capture) << "Ctrl+N shows the capture screen";
    EXPECT_FALSE(root.appendTarget().has_value());

    // Unknown sections are ignored; "settings" opens Settings on its first tab.
    AppNotifier::shared().postShowSection(QStringLiteral("elsewhere"));
    EXPECT_EQ(root.section(), AppSection::capture);
    f.settings->store().setValue(QStringLiteral("settings.selectedTab"), QStringLiteral("figma"));
    AppNotifier::shared().postShowSection(QStringLiteral("settings"));
    ASSERT_NE(f.shell->settingsWindow(), nullptr);
    EXPECT_EQ(f.shell->settingsWindow()->currentTab(), SettingsTab::appearance);
    // A band's Figma note switches the open window to its Figma tab.
    root.openFigmaSettings();
    EXPECT_EQ(f.shell->settingsWindow()->currentTab(), SettingsTab::figma);
}

TEST(RootView, ASavedCaptureSelectsItsFlow)
{
    struct Case {
        QString folder;
        QString app;
    };
    for (const Case& c : {Case{"maps/search/find-a-cafe", "Maps"},
                          Case{"sans-application/uncategorized/notes", "Sans application"},
                          Case{"shop/gone/unreadable", "Sans application"}}) {
        // The capture screen hands the save back through the hook it was given.
        std::function<void(const QString&)> saved;
        ShellFixture f(savingCaptureHooks(saved));
        buildTourLibrary(f.lib);
        f.settings->setSelectedApp(QStringLiteral("Shop"));
        RootView& root = f.open()->root();
        root.addScreens(summaryOf(root, QStringLiteral("shop/checkout/pay-with-card")));
        ASSERT_TRUE(saved);
        saved(c.folder);
        EXPECT_EQ(root.section(), AppSection::flows) << c.folder.toStdString();
        EXPECT_FALSE(root.appendTarget().has_value());
        EXPECT_EQ(f.settings->selectedApp(), c.app);
        EXPECT_EQ(f.settings->store().value("selectedApp").toString(), c.app) << "stored at once";
        // The library takes the flow up and scrolls to it a moment later.
        ASSERT_NE(root.gallery(), nullptr);
        EXPECT_FALSE(f.settings->pendingScrollFlow().has_value());
        // The request is set, then cleared by the list once it has scrolled.
        QSignalSpy requests(&root.gallery()->model(), &GalleryModel::scrollTargetChanged);
        EXPECT_TRUE(eventually([&] { return requests.count() == 2; }));
        EXPECT_FALSE(root.gallery()->model().scrollTarget().has_value());
    }
}

TEST(RootView, AfterACaptureTheLibraryOpensNearTheFlowAndGlidesToIt)
{
    std::function<void(const QString&)> saved;
    ShellFixture f(savingCaptureHooks(saved));
    writeShopFlows(f.lib, 200, 1);
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    RootView& root = f.open()->root();
    root.setSection(AppSection::capture);
    ASSERT_TRUE(saved);
    const QString folder = shopFlowFolder(170);
    saved(folder);

    // The section is built anew: it shows the flows just above the new one from its first
    // paint, never the top of the library first.
    ASSERT_NE(root.gallery(), nullptr);
    auto* main = root.gallery()->findChild<GalleryMain*>();
    ASSERT_NE(main, nullptr);
    int target = -1;
    int heading = 0;
    for (const GalleryMain::Item& item : main->items()) {
        if (item.heading)
            heading = item.height;
        else if (item.flow.folderName == folder)
            target = item.top - heading;  // the band rests under the pinned heading
    }
    QScrollBar* bar = main->verticalScrollBar();
    const int screen = main->viewport()->height();
    ASSERT_GT(target, 4 * screen);
    EXPECT_LT(bar->value(), target);
    EXPECT_GE(bar->value(), target - screen);
    std::vector<int> seen;
    QObject::connect(bar, &QScrollBar::valueChanged, [&](int v) { seen.push_back(v); });
    ASSERT_TRUE(eventually([&] { return bar->value() == target && !main->isGliding(); }));
    EXPECT_GT(seen.size(), 3u) << "it glided";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(RootView, MenuCommandsActInTheActiveWindowOnly)
{
    ShellFixture f;
    MainWindow* first = f.open();
    MainWindow* second = f.open();
    EXPECT_EQ(AppNotifier::shared().target(), &second->root()) << "a new window takes the commands";

    AppNotifier::shared().setTarget(&first->root());
    first->action(QStringLiteral("exportApplication"))->trigger();
    first->action(QStringLiteral("showCapture"))->trigger();
    ASSERT_EQ(f.dialogs->alerts.size(), 1u) << "one alert, not one per window";
    EXPECT_EQ(f.dialogs->alerts[0].message, "Nothing to export");
    EXPECT_EQ(f.dialogs->alerts[0].informative, "Select an application in the Flow library first.");
    EXPECT_EQ(first->root().section(), AppSection::capture);
    EXPECT_EQ(second->root().section(), AppSection::flows);

    delete first;
    AppNotifier::shared().postDeleteApplication();
    EXPECT_EQ(f.dialogs->alerts.size(), 1u) << "with no active window a command does nothing";
}

TEST(RootView, ExportsTheSelectedApplicationOffTheMainThread)
{
    ShellFixture f;
    buildTourLibrary(f.lib);
    // An application whose name holds a "/" is proposed as a file name with "-".
    f.lib.addFlow("shop-admin/users/list", "Users", QStringLiteral("Shop/Admin"), std::nullopt);
    f.settings->setSelectedApp(QStringLiteral("Shop/Admin"));
    RootView& root = f.open()->root();

    QTemporaryDir out;
    f.dialogs->savePath = out.filePath(QStringLiteral("chosen.zip"));
    root.exportApplication();
    EXPECT_EQ(f.dialogs->proposedNames, QStringList{"Shop-Admin.zembra.zip"});
    EXPECT_EQ(f.dialogs->saveNotes, QStringList{RootView::archiveContentsNote()});
    EXPECT_EQ(f.dialogs->waits.size(), 1);
    EXPECT_EQ(f.dialogs->revealed, QStringList{*f.dialogs->savePath});
    const AppArchive::Extracted extracted = AppArchive::extract(*f.dialogs->savePath);
    EXPECT_EQ(extracted.manifest.application, "Shop/Admin");
    extracted.cleanup();

    // A place that can't be written: the archive layer's text, nothing revealed.
    f.dialogs->savePath = out.filePath(QStringLiteral("missing/folder/x.zip"));
    root.exportApplication();
    ASSERT_EQ(f.dialogs->alerts.size(), 1u);
    EXPECT_EQ(f.dialogs->alerts[0].message, "Couldn’t export “Shop/Admin”");
    EXPECT_FALSE(f.dialogs->alerts[0].informative.isEmpty());
    EXPECT_EQ(f.dialogs->revealed.size(), 1);

    // Cancelling the panel does nothing.
    f.dialogs->savePath.reset();
    root.exportApplication();
    EXPECT_EQ(f.dialogs->waits.size(), 2);
}

// The export's save dialog, as the desktop shows it, says in a line of its own that the
// archive carries the unblurred originals.
TEST(RootView, TheExportDialogSaysTheOriginalsGoWithTheArchive)
{
    QWidget window;
    window.show();
    QString note;
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = window.findChild<QFileDialog*>();
        if (!dialog || !dialog->isVisible())
            return;
        if (const auto* line = dialog->findChild<QLabel*>(QStringLiteral("saveNote"))) {
            note = line->text();
            shown = line->isVisible() && line->width() > 0;
        }
        dialog->reject();
    });
    poll.start(10);
    DesktopDialogs dialogs;
    EXPECT_EQ(dialogs.saveFile(&window, QStringLiteral("Shop.zembra.zip"), RootView::archiveContentsNote()),
              std::nullopt);
    EXPECT_EQ(note, "The archive includes the unblurred originals of blurred screens and clips.");
    EXPECT_TRUE(shown);
}

TEST(RootView, ImportsAnArchiveAskingAboutConflicts)
{
    ScopedTempDirectory temp;  // what the import unpacks lands here
    ShellFixture f;
    buildTourLibrary(f.lib);
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    RootView& root = f.open()->root();
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("shop.zembra.zip"));
    root.library().exportApplication(QStringLiteral("Shop"), archive);
    f.dialogs->openPath = archive;

    // Two flows already there: cancel leaves everything and cleans the unpacked copy.
    f.dialogs->alertAnswers = {2};
    root.importApplication();
    ASSERT_EQ(f.dialogs->alerts.size(), 1u);
    EXPECT_EQ(f.dialogs->alerts[0].message, "2 flows already exist in your library");
    EXPECT_EQ(f.dialogs->alerts[0].buttons, (QStringList{"Replace", "Duplicate", "Cancel"}));
    EXPECT_TRUE(QDir(temp.path()).entryList({"tressenvale-import-*"}, QDir::Dirs).isEmpty());
    EXPECT_EQ(root.library().applications(), (QStringList{"Maps", "Shop", "Sans application"}));

    // Duplicate: a new application, selected, shown in the library.
    f.dialogs->alertAnswers = {1};
    root.setSection(AppSection::capture);
    root.importApplication();
    EXPECT_EQ(f.settings->selectedApp(), QStringLiteral("Shop copy"));
    EXPECT_EQ(root.section(), AppSection::flows);
    EXPECT_EQ(f.dialogs->lastTotal, 2) << "the import's progress counts its flows";
    EXPECT_EQ(f.dialogs->alerts.size(), 2u) << "nothing failed, nothing more to say";

    // Not an archive of ours: the archive layer's text.
    QFile junk(out.filePath(QStringLiteral("junk.zip")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a zip");
    junk.close();
    f.dialogs->openPath = junk.fileName();
    root.importApplication();
    ASSERT_EQ(f.dialogs->alerts.size(), 3u);
    EXPECT_EQ(f.dialogs->alerts[2].message, "Couldn’t import the archive");
    EXPECT_EQ(f.dialogs->alerts[2].informative,
              AppArchive::ArchiveError::fixedText(AppArchive::ArchiveError::Kind::unzipFailed));
}

TEST(RootView, ImportWithoutConflictsAsksNothingAndReportsFailedFlows)
{
    ShellFixture f;
    buildTourLibrary(f.lib);
    RootView& root = f.open()->root();
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("maps.zembra.zip"));
    root.library().exportApplication(QStringLiteral("Maps"), archive);
    root.library().deleteApplication(QStringLiteral("Maps"));

    f.dialogs->openPath = archive;
    root.importApplication();
    EXPECT_TRUE(f.dialogs->alerts.empty()) << "no conflict: replace without a question";
    EXPECT_EQ(f.settings->selectedApp(), QStringLiteral("Maps"));
    EXPECT_EQ(root.library().categories(QStringLiteral("Maps")).size(), 1u);

    // An archive one of whose flows can't be read is imported in part, and says so.
    FlowMeta good = sampleMeta(QStringLiteral("Good"), 0);
    good.id = QStringLiteral("0E6D0E45-54A6-4C63-9F2D-1A2B3C4D5E6F");
    good.application = QStringLiteral("Tools");
    const AppArchive::Manifest manifest{1, QStringLiteral("Tools"), {"tools/a/good", "tools/a/broken"}};
    const QString broken = out.filePath(QStringLiteral("broken.zembra.zip"));
    writeZip(broken, {{"TressenvaleExport/tressenvale-export.json",
                       QJsonDocument(encodeValue(manifest).toObject()).toJson()},
                      {"TressenvaleExport/tools/a/good/meta.json", FlowStore::encoder().encode(good)},
                      {"TressenvaleExport/tools/a/broken/meta.json", "not json"}});
    f.dialogs->openPath = broken;
    root.importApplication();
    ASSERT_EQ(f.dialogs->alerts.size(), 1u);
    EXPECT_EQ(f.dialogs->alerts[0].message, "1 flow couldn’t be imported");
    EXPECT_EQ(f.settings->selectedApp(), QStringLiteral("Tools"));
    EXPECT_EQ(root.library().categories(QStringLiteral("Tools")).at(0).flows.size(), 1u);
}

// An import on a disk that stays full or broken from one file step on (steps spread over the
// whole table, both kinds): the flows the user is told couldn't be imported are exactly those
// the library lacks once opened again on a working disk.
TEST(RootView, AnImportOnABrokenDiskTellsWhatTheNextOpenHolds)
{
    ShellFixture f;
    buildTourLibrary(f.lib);
    RootView& root = f.open()->root();
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("shop.zembra.zip"));
    root.library().exportApplication(QStringLiteral("Shop"), archive);
    std::vector<QString> ids;
    for (const FlowSummary& flow : root.library().summaries()) {
        if (flow.application == QStringLiteral("Shop"))
            ids.push_back(flow.id);
    }
    ASSERT_GE(ids.size(), 2u);
    f.dialogs->openPath = archive;
    const QRegularExpression failedFlows(QStringLiteral("^(\\d+) flows? couldn’t be imported$"));

    // Step 0 counts the steps on a disk that never fails.
    int total = std::numeric_limits<int>::max();
    int stride = 1;  // odd, so that both kinds of failure keep coming
    for (int k = 0; k <= total; k = k == 0 ? 1 : k + stride) {
        SCOPED_TRACE("from step " + std::to_string(k) + " of " + std::to_string(total));
        ASSERT_TRUE(root.library().deleteApplication(QStringLiteral("Shop")));
        f.dialogs->alerts.clear();
        std::atomic<int> steps{0};
        const int err = k % 2 ? ENOSPC : EIO;
        FileSteps::setHook([&steps, k, err](FileSteps::Step, const QString&) { return ++steps >= k && k > 0 ? err : 0; });
        root.importApplication();
        waitForIndexing(root.library());
        FileSteps::setHook({});
        if (k == 0) {
            ASSERT_TRUE(f.dialogs->alerts.empty());
            total = steps;
            stride = std::max(1, total / 30) | 1;
            continue;
        }
        TestSettings again(f.lib.root());
        FlowLibrary reopened(*again, std::make_shared<SilentRecognizer>());
        waitForIndexing(reopened);
        int missing = 0;
        for (const QString& id : ids) {
            const bool there = std::any_of(reopened.summaries().begin(), reopened.summaries().end(),
                                           [&](const FlowSummary& flow) { return flow.id == id; });
            missing += there ? 0 : 1;
        }
        int toldFailed = 0;
        for (const RootDialogs::Alert& alert : f.dialogs->alerts) {
            const QRegularExpressionMatch match = failedFlows.match(alert.message);
            if (match.hasMatch())
                toldFailed += match.captured(1).toInt();
            else if (alert.message == QStringLiteral("Couldn’t import the archive"))
                toldFailed += int(ids.size());
            else
                EXPECT_FALSE(alert.message.contains(QStringLiteral("couldn"))) << alert.message.toStdString();
        }
        EXPECT_EQ(toldFailed, missing);
        root.library().reload();
        if (::testing::Test::HasFailure())
            return;
    }
}

// A flow whose record can't be read, given a new name in its band and Return pressed: the
// user is told once that the name wasn't saved, and the band shows the name that stands.
TEST(RootView, ANameThatCantBeSavedIsToldOnceAndTheBandKeepsTheNameThatStands)
{
    ShellFixture f;
    const QString folder = QStringLiteral("shop/checkout/pay");
    f.lib.addFlow(folder, "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 1);
    f.lib.writeFile(folder + "/meta.json", "{ broken");
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    MainWindow* window = f.open();
    window->show();
    auto* main = window->root().gallery()->findChild<GalleryMain*>();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(eventually([&] { return main->liveBand(folder) != nullptr; }));
    QLineEdit* field = main->liveBand(folder)->nameField();
    window->activateWindow();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Pay now"));
    QTest::keyClick(field, Qt::Key_Return);

    // The name typed has come back from its write.
    ASSERT_TRUE(eventually([&] { return !main->nameDrafts().draft(folder); }));
    ASSERT_EQ(f.dialogs->alerts.size(), 1u);
    EXPECT_EQ(f.dialogs->alerts.front().message.toStdString(), "The flow's name couldn't be saved.");
    ASSERT_NE(main->liveBand(folder), nullptr) << "the folder was renamed";
    EXPECT_EQ(main->liveBand(folder)->nameField()->text().toStdString(), "Pay");
    EXPECT_TRUE(f.lib.exists(folder + "/01.png"));
}

TEST(RootView, DeletesAnApplicationAfterAskingAndCountsFailures)
{
    ShellFixture f;
    buildTourLibrary(f.lib);
    RootView& root = f.open()->root();

    f.settings->setSelectedApp(std::nullopt);
    root.deleteApplication();
    ASSERT_EQ(f.dialogs->alerts.size(), 1u);
    EXPECT_EQ(f.dialogs->alerts[0].message, "Nothing to delete");

    struct Case {
        QString app;
        QString informative;
    };
    for (const Case& c :
         {Case{"Maps", "Its flow and all its screens will be permanently deleted. This can’t be undone."},
          Case{"Shop", "Its 2 flows and all their screens will be permanently deleted. This can’t be undone."},
          Case{"Nobody", "Its 0 flows and all their screens will be permanently deleted. This can’t be undone."}}) {
        f.settings->setSelectedApp(c.app);
        f.dialogs->alertAnswers = {1};  // Cancel
        root.deleteApplication();
        const RootDialogs::Alert& asked = f.dialogs->alerts.back();
        EXPECT_EQ(asked.message, QStringLiteral("Delete “%1”?").arg(c.app));
        EXPECT_EQ(asked.informative, c.informative);
        EXPECT_EQ(asked.buttons, (QStringList{"Delete", "Cancel"}));
        EXPECT_EQ(asked.destructive, 0);
    }
    EXPECT_EQ(root.library().summaries().size(), tourFlows().size()) << "cancelled: nothing deleted";

    f.settings->setSelectedApp(QStringLiteral("Shop"));
    root.setSection(AppSection::capture);
    const size_t asked = f.dialogs->alerts.size();
    root.deleteApplication();
    EXPECT_EQ(f.dialogs->alerts.size(), asked + 1) << "only the question";
    EXPECT_FALSE(f.lib.exists(QStringLiteral("shop/checkout/pay-with-card")));
    EXPECT_FALSE(root.library().applications().contains(QStringLiteral("Shop")));
    EXPECT_EQ(root.section(), AppSection::flows);
    EXPECT_EQ(f.dialogs->lastTotal, 2);
    EXPECT_EQ(f.settings->selectedApp(), QStringLiteral("Maps")) << "the library picks the first remaining one";

    // A flow whose folder name leaves the library can't be deleted: the user is told how many.
    LibraryIndex index = decodeJson<LibraryIndex>(f.lib.readFile(QStringLiteral("index.json")));
    index.flows.push_back(FlowSummary{"escaper", QStringLiteral("Maps"), "Escaper", "../outside",
                                      QStringLiteral("Search"), {}, 0});
    f.lib.writeFile(QStringLiteral("index.json"), FlowStore::encoder().encode(index));
    root.library().reload();
    f.settings->setSelectedApp(QStringLiteral("Maps"));
    root.deleteApplication();
    EXPECT_EQ(f.dialogs->alerts.back().message, "1 flow couldn’t be deleted");
    EXPECT_EQ(f.dialogs->alerts.back().informative,
              "Not deleted: “Escaper”. The name “../outside” can’t be used inside the library. The other flows of "
              "“Maps” were deleted.");
    EXPECT_FALSE(f.lib.exists(QStringLiteral("maps/search/find-a-cafe")));
}

TEST(RootView, ALibraryFolderThatCantBeOpenedIsExplained)
{
    ShellFixture f;
    buildTourLibrary(f.lib);
    f.lib.writeFile(QStringLiteral("plain-file"), "x");
    struct Case {
        QString path;
        LibraryFolderProblem::Kind kind;
    };
    RootView& root = f.open()->root();
    for (const Case& c : {Case{f.lib.path("missing"), LibraryFolderProblem::Kind::missing},
                          Case{f.lib.path("plain-file"), LibraryFolderProblem::Kind::notAFolder}}) {
        f.settings->setRootFolderPath(c.path);
        ASSERT_TRUE(root.folderProblem().has_value());
        EXPECT_EQ(root.folderProblem()->kind, c.kind);
        EXPECT_EQ(root.gallery(), nullptr);
        const auto* text = root.findChild<QLabel*>(QStringLiteral("problemText"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), root.folderProblem()->text());
    }
}

namespace {

// An export held at a gate until the test lets it go (or it is cancelled), then the library's
// real one, asked the same cancel question: a slow export whose moment the test chooses.
struct GatedExport {
    std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(false);

    RootHooks hooks() const
    {
        RootHooks hooks;
        hooks.exportApplication = [open = open](const FlowLibrary& library, const QString& application,
                                                const QString& destination, std::function<bool()> cancelled) {
            return QtConcurrent::run([open, store = library.store(), application, destination, cancelled] {
                while (!open->load() && !cancelled())
                    QThread::msleep(5);
                AppArchive::exportApp(application, store, AppArchive::indexForExport(store), destination, cancelled);
            });
        };
        return hooks;
    }
};

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

TEST(RootView, ClosingAndQuittingDuringAnExportWaitForItThenClose)
{
    GatedExport gate;
    ShellFixture f(gate.hooks());
    buildTourLibrary(f.lib);
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    f.dialogs->realWaits = true;
    QPointer<MainWindow> other = f.open();
    QPointer<MainWindow> window = f.open();
    QTemporaryDir out;
    f.dialogs->savePath = out.filePath(QStringLiteral("Shop.zembra.zip"));

    // While the export runs: the progress dialog is up over its window; the window is closed,
    // then the program quits.
    bool dialogShown = false;
    bool windowStayed = false;
    QTimer::singleShot(50, [&] {
        const auto* dialog = window ? window->findChild<QProgressDialog*>() : nullptr;
        dialogShown = dialog && dialog->isVisible() && dialog->labelText() == QStringLiteral("Exporting “Shop”…");
        window->close();
        f.shell->quit();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windowStayed = !window.isNull() && window->isVisible();
        gate.open->store(true);
    });
    window->root().exportApplication();

    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(windowStayed) << "the window waits for its export";
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(f.dialogs->revealed, QStringList{*f.dialogs->savePath}) << "the export ran to its end";
    const AppArchive::Extracted extracted = AppArchive::extract(*f.dialogs->savePath);
    EXPECT_EQ(extracted.manifest.flows.size(), 2u);
    extracted.cleanup();
    EXPECT_EQ(filesIn(out.path()), QStringList{"Shop.zembra.zip"}) << "no partial file beside it";
    EXPECT_TRUE(f.dialogs->alerts.empty());
    // Then the window goes, as asked, and with it the last one.
    EXPECT_TRUE(eventually([&] { return window.isNull(); }));
    EXPECT_TRUE(other.isNull());
}

namespace {

enum class Closing { closeButton, quitTypedInIt, quitInTheOther };

const char* describe(Closing how)
{
    switch (how) {
    case Closing::closeButton:
        return "its close button";
    case Closing::quitTypedInIt:
        return "Ctrl+Q typed in the window over it";
    case Closing::quitInTheOther:
        return "Ctrl+Q in the other window";
    }
    return "";
}

// Closes `window` as the user does, or quits from where the user types: `over` is the dialog
// in front of the window (its progress, its editor), which has the keyboard.
void closeAsTheUser(Closing how, MainWindow& window, QWidget& over, MainWindow& other)
{
    QWidget* typedIn = &over;
    switch (how) {
    case Closing::closeButton:
        closeFromWindowSystem(*window.windowHandle());
        return;
    case Closing::quitTypedInIt:
        break;
    case Closing::quitInTheOther:
        typedIn = &other;
        break;
    }
    typedIn->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(typedIn));
    QTest::keyClick(typedIn, Qt::Key_Q, Qt::ControlModifier);
}

}  // namespace

// The window that exports, closed by its close button or quit by Ctrl+Q typed into its
// progress dialog or into the other window: the export runs to its end, then the window goes
// (and with Quit the other one at once). Cancel in the progress after the close keeps the
// window open, as the user chose.
TEST(RootView, ClosingOrQuittingFromAnyWindowWaitsForTheExportThenCloses)
{
    struct Case {
        Closing how;
        bool cancel;
    };
    for (const Case c : {Case{Closing::closeButton, false}, Case{Closing::quitTypedInIt, false},
                         Case{Closing::quitInTheOther, false}, Case{Closing::closeButton, true}}) {
        SCOPED_TRACE(std::string(describe(c.how)) + (c.cancel ? ", then Cancel" : ""));
        GatedExport gate;
        ShellFixture f(gate.hooks());
        buildTourLibrary(f.lib);
        f.settings->setSelectedApp(QStringLiteral("Shop"));
        f.dialogs->realWaits = true;
        QPointer<MainWindow> other = f.open();
        QPointer<MainWindow> window = f.open();
        QTemporaryDir out;
        f.dialogs->savePath = out.filePath(QStringLiteral("Shop.zembra.zip"));

        bool waited = false;
        QTimer::singleShot(50, [&] {
            QPointer<QProgressDialog> dialog = window->findChild<QProgressDialog*>();
            if (dialog) {
                closeAsTheUser(c.how, *window, *dialog, *other);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                waited = window && window->isVisible() && dialog && dialog->isVisible();
            }
            QPushButton* cancel = dialog ? dialog->findChild<QPushButton*>() : nullptr;
            if (c.cancel && cancel)
                QTest::mouseClick(cancel, Qt::LeftButton);
            else
                gate.open->store(true);
        });
        window->root().exportApplication();

        EXPECT_TRUE(waited) << "the window waits for its export, with its progress";
        if (c.cancel) {
            EXPECT_TRUE(filesIn(out.path()).isEmpty());
            QTest::qWait(50);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(window && window->isVisible()) << "it stays, as the user chose";
            EXPECT_TRUE(other && other->isVisible());
            continue;
        }
        EXPECT_EQ(f.dialogs->revealed, QStringList{*f.dialogs->savePath}) << "the export ran to its end";
        EXPECT_TRUE(eventually([&] { return window.isNull(); })) << "then the window went";
        if (c.how == Closing::closeButton)
            EXPECT_TRUE(other && other->isVisible());
        else
            EXPECT_TRUE(other.isNull());
        EXPECT_TRUE(f.dialogs->alerts.empty());
    }
}

// A window whose editor holds unsaved work, closed by its close button, quit by Ctrl+Q in the
// editor or in the other window: the editor's close question is asked, and its answer carried
// out: Cancel keeps everything, "Discard changes" closes without storing, "Save & Close" stores
// the work and then closes.
TEST(RootView, ClosingOrQuittingWithUnsavedEditsAsksAndActsOnTheAnswer)
{
    struct Case {
        Closing how;
        int answer;  // 0 "Save & Close", 1 "Discard changes", 2 "Cancel"
    };
    const QString folder = QStringLiteral("shop/checkout/pay-with-card");
    for (const Case c : {Case{Closing::closeButton, 2}, Case{Closing::closeButton, 1}, Case{Closing::quitTypedInIt, 0},
                         Case{Closing::quitInTheOther, 1}}) {
        SCOPED_TRACE(std::string(describe(c.how)) + ", answer " + std::to_string(c.answer));
        ShellFixture f;
        buildTourLibrary(f.lib);
        f.settings->setSelectedApp(QStringLiteral("Shop"));
        QPointer<MainWindow> other = f.open();
        QPointer<MainWindow> window = f.open();
        const auto& flows = window->root().library().summaries();
        const auto flow = std::find_if(flows.begin(), flows.end(), [&](const FlowSummary& s) { return s.folderName == folder; });
        ASSERT_NE(flow, flows.end());
        window->root().openScreen(*flow, QStringLiteral("02.png"));
        QPointer<ScreenEditorWindow> editor = window->findChild<ScreenEditorWindow*>();
        ASSERT_TRUE(editor);
        ASSERT_TRUE(eventually([&] { return editor->editor().loadState() == ScreenEditor::LoadState::loaded; }));
        editor->editor().snapshot();
        editor->editor().setShapes({RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, 0.1, 0.3, 0.2}}});
        ASSERT_TRUE(editor->editor().hasUnsavedChanges());
        f.dialogs->alertAnswers = {c.answer};

        closeAsTheUser(c.how, *window, *editor, *other);
        ASSERT_EQ(f.dialogs->alerts.size(), 1u) << "asked";
        EXPECT_EQ(f.dialogs->alerts[0].message, ScreenEditor::unsavedChangesText());
        EXPECT_EQ(f.dialogs->alerts[0].buttons,
                  (QStringList{"Save & Close", "Discard changes", "Cancel"}));
        const auto stored = [&] {
            return f.lib.store().readMeta(folder).screens.at(1).redactions.value_or(std::vector<RedactShape>{}).size();
        };
        if (c.answer == 2) {
            QTest::qWait(50);
            EXPECT_TRUE(window && window->isVisible());
            EXPECT_TRUE(editor && editor->isVisible() && editor->editor().hasUnsavedChanges()) << "the work is kept";
            EXPECT_EQ(stored(), 0u);
            continue;
        }
        EXPECT_TRUE(eventually([&] { return window.isNull(); })) << "then the window went";
        EXPECT_EQ(stored(), c.answer == 0 ? 1u : 0u);
        EXPECT_EQ(other.isNull(), c.how != Closing::closeButton);
        EXPECT_EQ(f.dialogs->alerts.size(), 1u);
    }
}

namespace {

// Opens the editor over `window` on a screen of `folder` (the second unless named) and draws a
// zone it doesn't save.
QPointer<ScreenEditorWindow> editWithoutSaving(MainWindow& window, const QString& folder,
                                               const QString& file = QStringLiteral("02.png"))
{
    window.root().openScreen(summaryOf(window.root(), folder), file);
    QPointer<ScreenEditorWindow> editor = window.findChild<ScreenEditorWindow*>();
    if (!editor || !eventually([&] { return editor && editor->editor().loadState() == ScreenEditor::LoadState::loaded; }))
        return nullptr;
    editor->editor().snapshot();
    editor->editor().setShapes({RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, 0.1, 0.3, 0.2}}});
    return editor->editor().hasUnsavedChanges() ? editor : nullptr;
}

size_t storedZones(const TempLibrary& lib, const QString& folder, size_t screen = 1)
{
    return lib.store().readMeta(folder).screens.at(screen).redactions.value_or(std::vector<RedactShape>{}).size();
}

}  // namespace

// Quit with a capture session under way in one window and unsaved work in an editor of the
// other asks both questions, whichever window comes first, before it acts on either answer:
// Keep or Cancel at either leaves the session with its staged screen and the editor with its
// zone; answered both ways, both answers are carried out and the program quits. A save the
// disk refuses calls the quit off before anything is thrown away: the session stays too.
TEST(RootView, QuitAsksTheCaptureSessionAndTheEditorBeforeActingOnEither)
{
    struct Case {
        bool captureFirst;
        bool discardSession;  // else "Keep"
        int editorAnswer;     // 0 "Save & Close", 1 "Discard changes", 2 "Cancel"
        bool saveRefused = false;
    };
    const QString folder = QStringLiteral("shop/checkout/pay-with-card");
    for (const Case c : {Case{true, true, 2}, Case{false, false, 1}, Case{true, false, 0}, Case{false, true, 0},
                         Case{true, true, 1}, Case{false, true, 0, true}}) {
        SCOPED_TRACE(std::string(c.captureFirst ? "capture first" : "editor first") + ", session "
                     + (c.discardSession ? "discarded" : "kept") + ", editor answer " + std::to_string(c.editorAnswer)
                     + (c.saveRefused ? ", its save refused" : ""));
        CaptureRig rig;
        QStringList asked;
        bool untouchedWhenAsked = true;
        std::function<bool()> untouched;
        RootHooks hooks;
        hooks.makeCapture = [&](AppSettings& settings, const std::optional<CaptureAppendTarget>& target,
                                std::function<void(const QString&)> onSaved, QWidget* parent) {
            CaptureScreenOptions options;
            options.services = rig.services();
            options.confirm = [&](QWidget*, const CaptureConfirmation& question) {
                asked << question.title;
                untouchedWhenAsked = untouchedWhenAsked && untouched();
                return c.discardSession;
            };
            return new CaptureScreen(settings, target, std::move(onSaved), std::move(options), parent);
        };
        ShellFixture f(std::move(hooks));
        buildTourLibrary(f.lib);
        f.settings->setSelectedApp(QStringLiteral("Shop"));
        QPointer<MainWindow> first = f.open();
        QPointer<MainWindow> second = f.open();
        QPointer<MainWindow> capturing = c.captureFirst ? first : second;
        QPointer<MainWindow> editing = c.captureFirst ? second : first;

        capturing->root().setSection(AppSection::capture);
        QPointer<CaptureScreen> screen = capturing->findChild<CaptureScreen*>();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(rig.feed(screen->model().capture()));
        screen->model().startSession();
        screen->model().captureScreen();
        ASSERT_TRUE(eventually([&] { return screen->model().session().screenCount() == 1; }));
        const QString staging = *screen->model().session().stagingDir();
        QPointer<ScreenEditorWindow> editor = editWithoutSaving(*editing, folder);
        ASSERT_TRUE(editor);

        untouched = [&] {
            return first && first->isVisible() && second && second->isVisible() && screen
                   && screen->model().session().isRecording() && screen->model().session().screenCount() == 1
                   && QFileInfo::exists(staging) && editor && editor->isVisible()
                   && editor->editor().hasUnsavedChanges() && !editor->editor().working()
                   && storedZones(f.lib, folder) == 0;
        };
        f.dialogs->alertAnswers = {c.editorAnswer};
        f.dialogs->whileAsking = [&](const RootDialogs::Alert& question) {
            asked << question.message;
            untouchedWhenAsked = untouchedWhenAsked && untouched();
        };
        if (c.saveRefused) {
            FileSteps::setHook([folder](FileSteps::Step step, const QString& path) {
                return (step == FileSteps::Step::create || step == FileSteps::Step::write) && path.contains(folder)
                           ? EACCES
                           : 0;
            });
        }
        const auto unhook = qScopeGuard([] { FileSteps::setHook({}); });

        closeAsTheUser(Closing::quitTypedInIt, *editing, *editor, *capturing);

        const QString sessionQuestion = CaptureScreen::leaveTitle(1, false);
        const QString editorQuestion = ScreenEditor::unsavedChangesText();
        QStringList expected = c.captureFirst ? QStringList{sessionQuestion, editorQuestion}
                                              : QStringList{editorQuestion, sessionQuestion};
        const bool firstCancels = c.captureFirst ? !c.discardSession : c.editorAnswer == 2;
        if (firstCancels)
            expected.removeLast();
        EXPECT_EQ(asked.join(QStringLiteral(" | ")).toStdString(), expected.join(QStringLiteral(" | ")).toStdString())
            << "each asked once, in the windows' order; nothing after a Cancel";
        EXPECT_TRUE(untouchedWhenAsked) << "nothing done before the last answer";
        if (c.saveRefused) {
            EXPECT_TRUE(eventually([&] { return editor && editor->editor().problem() && untouched(); }))
                << "the save failed and said why; the session, the editor and its zone stay as they were";
            continue;
        }
        if (!c.discardSession || c.editorAnswer == 2) {
            QCoreApplication::processEvents();
            EXPECT_TRUE(untouched()) << "the session, the editor and its zone stay as they were";
            continue;
        }
        EXPECT_TRUE(eventually([&] { return first.isNull() && second.isNull(); })) << "then the program quit";
        EXPECT_FALSE(QFileInfo::exists(staging)) << "the session was thrown away";
        EXPECT_EQ(storedZones(f.lib, folder), c.editorAnswer == 0 ? 1u : 0u);
    }
}

// Quit with an unsaved editor in each of two windows, the second answered "Save & Close" and
// its save refused by the disk: the refused one stays open with its zone and says why; no
// window closes. The first, answered "Save & Close" too, is stored and its editor closes;
// answered "Discard changes", it keeps its zone and stays, as nothing was closed.
TEST(RootView, AQuitWhoseSaveFailsClosesNoWindow)
{
    for (const int firstAnswer : {0, 1}) {
        SCOPED_TRACE(firstAnswer == 0 ? "the other saved" : "the other's changes discarded");
        ShellFixture f;
        buildTourLibrary(f.lib);
        f.settings->setSelectedApp(QStringLiteral("Shop"));
        const QString saved = QStringLiteral("shop/checkout/pay-with-card");
        const QString refused = QStringLiteral("shop/onboarding/sign-up");
        QPointer<MainWindow> first = f.open();
        QPointer<MainWindow> second = f.open();
        QPointer<ScreenEditorWindow> savedEditor = editWithoutSaving(*first, saved);
        QPointer<ScreenEditorWindow> refusedEditor = editWithoutSaving(*second, refused);
        ASSERT_TRUE(savedEditor && refusedEditor);
        f.dialogs->alertAnswers = {firstAnswer, 0};
        FileSteps::setHook([refused](FileSteps::Step step, const QString& path) {
            return (step == FileSteps::Step::create || step == FileSteps::Step::write) && path.contains(refused) ? ENOSPC
                                                                                                                 : 0;
        });
        const auto unhook = qScopeGuard([] { FileSteps::setHook({}); });

        closeAsTheUser(Closing::quitInTheOther, *first, *savedEditor, *second);
        ASSERT_EQ(f.dialogs->alerts.size(), 2u) << "both asked before either saved";
        EXPECT_TRUE(eventually([&] {
            return (firstAnswer == 1 || savedEditor.isNull()) && refusedEditor
                   && refusedEditor->editor().problem().has_value() && !refusedEditor->editor().working();
        }));
        QCoreApplication::processEvents();
        EXPECT_EQ(storedZones(f.lib, saved), firstAnswer == 0 ? 1u : 0u);
        EXPECT_EQ(storedZones(f.lib, refused), 0u);
        ASSERT_TRUE(refusedEditor);
        EXPECT_TRUE(refusedEditor->isVisible() && refusedEditor->editor().hasUnsavedChanges()) << "its work is kept";
        EXPECT_TRUE(refusedEditor->editor().problem()->startsWith(QStringLiteral("Couldn't save")))
            << refusedEditor->editor().problem()->toStdString();
        if (firstAnswer == 1) {
            EXPECT_TRUE(savedEditor && savedEditor->isVisible() && savedEditor->editor().hasUnsavedChanges())
                << "nothing was discarded";
        }
        EXPECT_TRUE(first && first->isVisible() && second && second->isVisible()) << "nothing quit";
    }
}

namespace {

// Reads no text, and takes until it is cancelled to do so: the recognition of a large screen on
// a busy machine, which nobody waits for once its window has gone.
class StalledRecognizer : public TextRecognizer {
public:
    std::optional<std::vector<Line>> recognize(QImage image) const override
    {
        return recognizeUnless(std::move(image), {});
    }
    std::optional<std::vector<Line>> recognizeUnless(QImage, const Cancelled& cancelled) const override
    {
        ++running;
        while (!(cancelled && cancelled()) && !released.load())
            QThread::msleep(2);
        --running;
        return std::nullopt;
    }

    mutable std::atomic<int> running{0};
    std::atomic<bool> released{false};  // lets a failed test end
};

}  // namespace

// Quit with an unsaved editor in each of two windows, a clip (slow to save) and a still (quick),
// both answered "Save & Close", while the libraries are still reading the screens' text: the
// event loop ends once both saves have stored their work, and then the program's end waits for
// no text recognition.
TEST(RootView, QuitEndsTheProgramOnceTheLastSaveHasEnded)
{
    auto recognizer = std::make_shared<StalledRecognizer>();
    const auto release = qScopeGuard([&] { recognizer->released = true; });
    RootHooks hooks;
    hooks.recognizer = recognizer;
    ShellFixture f(std::move(hooks));
    buildTourLibrary(f.lib);
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    const QString clipFlow = QStringLiteral("shop/onboarding/sign-up");
    const QString stillFlow = QStringLiteral("shop/checkout/pay-with-card");
    writeClip(f.lib.path(clipFlow + QStringLiteral("/03.mov")), {480, 960}, 240, 30, false);
    // The still's flow has no text read yet: opening the library starts reading it.
    ASSERT_TRUE(QFile::remove(f.lib.path(stillFlow + QStringLiteral("/ocr.json"))));

    QPointer<MainWindow> first = f.open();
    QPointer<MainWindow> second = f.open();
    ASSERT_TRUE(eventually([&] { return recognizer->running.load() > 0; })) << "the libraries read the text";
    QPointer<ScreenEditorWindow> clipEditor = editWithoutSaving(*first, clipFlow, QStringLiteral("03.mov"));
    QPointer<ScreenEditorWindow> stillEditor = editWithoutSaving(*second, stillFlow);
    ASSERT_TRUE(clipEditor && stillEditor);
    f.dialogs->alertAnswers = {0, 0};

    QTimer::singleShot(0, [&] { closeAsTheUser(Closing::quitTypedInIt, *second, *stillEditor, *first); });
    QTimer ceiling;
    ceiling.setSingleShot(true);
    QObject::connect(&ceiling, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    ceiling.start(5 * waitCeilingMs);
    EXPECT_EQ(QApplication::exec(), 0) << "the event loop ended with the last window";
    ceiling.stop();

    EXPECT_EQ(f.dialogs->alerts.size(), 2u);
    EXPECT_EQ(storedZones(f.lib, clipFlow, 2), 1u) << "the clip's zone was stored";
    EXPECT_EQ(storedZones(f.lib, stillFlow), 1u) << "the still's zone was stored";
    EXPECT_FALSE(first && first->isVisible());
    EXPECT_FALSE(second && second->isVisible());
    // As the program ends: its windows go, and nothing left running holds it.
    f.shell.reset();
    EXPECT_TRUE(eventually([&] { return recognizer->running.load() == 0; }))
        << "a recognition nobody waits for any more stops";
}

// A launch while Quit's save runs waits for the program's end instead of opening a window that
// the quit then closes with the others, and starts once the program has ended.
TEST(RootView, ALaunchDuringTheQuitsSavesStartsOnceTheProgramHasEnded)
{
    ShellFixture f;
    buildTourLibrary(f.lib);
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    LaunchTaker launches;
    ASSERT_TRUE(launches.takeInto(*f.shell));

    const QString folder = QStringLiteral("shop/checkout/pay-with-card");
    QPointer<MainWindow> window = f.open();
    QPointer<ScreenEditorWindow> editor = editWithoutSaving(*window, folder);
    ASSERT_TRUE(editor);
    f.dialogs->alertAnswers = {0};
    // The save's writes into the flow wait until the launch has had its answer.
    std::atomic<bool> saving{false};
    std::atomic<bool> release{false};
    QThread* mainThread = QThread::currentThread();
    FileSteps::setHook([&, mainThread](FileSteps::Step, const QString& path) {
        if (QThread::currentThread() != mainThread && path.contains(folder)) {
            saving = true;
            while (!release.load())
                QThread::msleep(2);
        }
        return 0;
    });
    const auto unhook = qScopeGuard([&] {
        release = true;
        FileSteps::setHook({});
    });

    std::unique_ptr<Holder> launch;
    QByteArray answer;
    qsizetype windowsMeanwhile = -1;
    QTimer::singleShot(0, [&] { closeAsTheUser(Closing::quitTypedInIt, *window, *editor, *window); });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!saving.load())
            return;
        if (!launch)
            launch = std::make_unique<Holder>(launches.socket);
        while (launch->process.canReadLine() || launch->process.waitForReadyRead(1)) {
            if (!launch->process.canReadLine())
                continue;
            const QByteArray line = launch->process.readLine().trimmed();
            if (line == "asking")
                continue;
            answer = line;
            windowsMeanwhile = f.shell->windows().size();
            release = true;
            watch.stop();
            return;
        }
    });
    watch.start(5);
    QTimer ceiling;
    ceiling.setSingleShot(true);
    QObject::connect(&ceiling, &QTimer::timeout, [&] {
        release = true;
        QCoreApplication::exit(1);
    });
    ceiling.start(5 * waitCeilingMs);
    EXPECT_EQ(QApplication::exec(), 0) << "the event loop ended with the last window";
    ceiling.stop();

    EXPECT_TRUE(saving.load()) << "the launch came while the save ran";
    EXPECT_EQ(answer, "ending") << "the launch waits for the program's end";
    EXPECT_EQ(windowsMeanwhile, 1) << "no window was opened for it";
    EXPECT_EQ(storedZones(f.lib, folder), 1u) << "the save stored its work";
    EXPECT_FALSE(window && window->isVisible());
    // The program has ended: the launch becomes the program.
    launches.instance.reset();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->line(), "first");
}

// A quit called off, by a Cancel at its question or by a save the disk refuses, leaves the
// program running: a launch then gets its window again.
TEST(RootView, AQuitCalledOffTakesLaunchesAgain)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the save refused" : "Cancel");
        ShellFixture f;
        buildTourLibrary(f.lib);
        f.settings->setSelectedApp(QStringLiteral("Shop"));
        LaunchTaker launches;
        ASSERT_TRUE(launches.takeInto(*f.shell));

        const QString folder = QStringLiteral("shop/checkout/pay-with-card");
        QPointer<MainWindow> window = f.open();
        QPointer<ScreenEditorWindow> editor = editWithoutSaving(*window, folder);
        ASSERT_TRUE(editor);
        f.dialogs->alertAnswers = {refused ? 0 : 2};
        FileSteps::setHook([refused, folder](FileSteps::Step step, const QString& path) {
            return refused && (step == FileSteps::Step::create || step == FileSteps::Step::write) && path.contains(folder)
                       ? ENOSPC
                       : 0;
        });
        const auto unhook = qScopeGuard([] { FileSteps::setHook({}); });
        closeAsTheUser(Closing::quitTypedInIt, *window, *editor, *window);
        ASSERT_TRUE(eventually([&] { return !f.shell->isQuitUnderWay(); })) << "the quit is called off";
        EXPECT_TRUE(window && window->isVisible());

        Holder launch(launches.socket);
        QByteArray answer;
        ASSERT_TRUE(eventually([&] {
            while (launch.process.canReadLine()) {
                answer = launch.process.readLine().trimmed();
                if (answer != "asking")
                    return true;
            }
            return false;
        }));
        EXPECT_EQ(answer, "handedOver");
        EXPECT_TRUE(eventually([&] { return f.shell->windows().size() == 2; })) << "its window opened";
    }
}

TEST(RootView, CancellingAnExportOrAnImportLeavesNothingBehind)
{
    ScopedTempDirectory temp;  // what the import unpacks lands here
    GatedExport gate;
    ShellFixture f(gate.hooks());
    buildTourLibrary(f.lib);
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    f.dialogs->realWaits = true;
    QPointer<MainWindow> window = f.open();
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("Shop.zembra.zip"));
    f.dialogs->savePath = archive;

    // The export, stopped with the progress dialog's Cancel: no archive, no partial file,
    // nothing to report, and the window stays.
    bool offered = false;
    QTimer::singleShot(50, [&] {
        auto* dialog = window->findChild<QProgressDialog*>();
        auto* cancel = dialog ? dialog->findChild<QPushButton*>() : nullptr;
        offered = cancel && cancel->isVisible() && cancel->text() == QStringLiteral("Cancel");
        if (cancel)
            QTest::mouseClick(cancel, Qt::LeftButton);
        else
            gate.open->store(true);
    });
    window->root().exportApplication();
    EXPECT_TRUE(offered);
    EXPECT_TRUE(filesIn(out.path()).isEmpty());
    EXPECT_TRUE(f.dialogs->alerts.empty());
    EXPECT_TRUE(f.dialogs->revealed.isEmpty());
    EXPECT_TRUE(window->findChildren<QProgressDialog*>().isEmpty());
    ASSERT_FALSE(window.isNull());

    // Reading an archive to import, cancelled: its unpacked folder goes, nothing is imported.
    window->root().library().exportApplication(QStringLiteral("Shop"), archive);
    window->root().library().deleteApplication(QStringLiteral("Shop"));
    f.dialogs->realWaits = false;
    f.dialogs->cancelWaits = true;
    f.dialogs->openPath = archive;
    window->root().importApplication();
    EXPECT_EQ(f.dialogs->cancellableWaits.back(), true);
    EXPECT_TRUE(QDir(temp.path()).entryList({"tressenvale-import-*"}, QDir::Dirs).isEmpty());
    EXPECT_FALSE(window->root().library().applications().contains(QStringLiteral("Shop")));
    EXPECT_TRUE(f.dialogs->alerts.empty());
}

// The capture page's "Flow library" symbol is drawn in the text colour of the theme of the
// moment: switched to dark while shown, it turns light with the text.
TEST(RootView, TheFlowLibrarySymbolFollowsAThemeSwitch)
{
    ShellFixture f;
    RootView& root = f.open()->root();
    root.setSection(AppSection::capture);
    const auto ink = [&root] {
        const auto* back = root.findChild<QToolButton*>(QStringLiteral("showLibraryButton"));
        const QImage symbol = back ? back->icon().pixmap(16, 16).toImage() : QImage();
        int sum = 0, opaque = 0;
        for (int y = 0; y < symbol.height(); ++y) {
            for (int x = 0; x < symbol.width(); ++x) {
                const QColor c = symbol.pixelColor(x, y);
                if (c.alpha() > 200) {
                    sum += c.lightness();
                    ++opaque;
                }
            }
        }
        return opaque ? sum / opaque : -1;
    };
    EXPECT_GE(ink(), 0);
    EXPECT_LT(ink(), 100) << "dark on the light window";
    f.settings->setAppearance(AppAppearance::dark);
    QCoreApplication::processEvents();
    EXPECT_GT(ink(), 155) << "light on the dark window";
}
