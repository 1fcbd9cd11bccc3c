#include "app/root_view.h"
#include "library/flow_library.h"
#include "library/library_harness.h"
#include "platform/library_lock.h"
#include "session/session_controller.h"
#include "storage/store_journal.h"
#include "support/future_wait.h"
#include "support/line_program.h"
#include "support/scripted_dialogs.h"
#include "support/temp_library.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// Another program on the library (tests/programs/library_program), opened as a window opens it.
struct OtherProgram : LineProgram {
    explicit OtherProgram(const QString& root) : LineProgram(QStringLiteral(ZEMBRA_LIBRARY_PROGRAM), {root}) {}
    // Quits as the user quits it.
    bool end()
    {
        process.closeWriteChannel();
        return process.waitForFinished(waitCeilingMs) && process.exitCode() == 0;
    }
};

// Every file and folder of the library with its size, time and bytes, a line each: what a
// program that touches nothing leaves as it was.
std::string snapshot(const QString& root)
{
    QStringList all;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString state = QStringLiteral("%1 %2 %3").arg(path.mid(root.size() + 1)).arg(info.size())
                            .arg(info.lastModified().toMSecsSinceEpoch());
        if (info.isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                state += QLatin1Char(' ') + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        }
        all << state;
    }
    all.sort();
    return all.join(QLatin1Char('\n')).toStdString();
}

// A main window's root over the library, as the program opens it.
struct Window {
    TestSettings settings;
    std::shared_ptr<RootDialogs> dialogs;
    std::unique_ptr<RootView> root;

    explicit Window(const QString& library, std::shared_ptr<RootDialogs> d = std::make_shared<ScriptedDialogs>())
        : settings(library), dialogs(std::move(d))
    {
        RootHooks hooks;
        hooks.recognizer = std::make_shared<CountingRecognizer>();
        root = std::make_unique<RootView>(*settings, std::move(hooks), dialogs);
        root->show();
    }
    bool showsInUse() const { return root->folderProblem() && root->folderProblem()->isInUse(); }
    QString text(const char* name) const
    {
        const auto* label = root->findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QString();
    }
    // Clicks a button of the page the window shows; false when it shows none of that name.
    bool click(const char* name)
    {
        auto* button = root->page()->findChild<QPushButton*>(QLatin1String(name));
        if (!button || !button->isVisible())
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
};

// A still of the other program's sessions: its frames are 12×20, the fixture's screens are not.
bool isCapture(const QString& path)
{
    return path.endsWith(QLatin1String(".png")) && QImageReader(path).size() == QSize(12, 20);
}

// The captured stills anywhere in the library but the thumbnails and what is set aside.
QStringList capturesOnDisk(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QLatin1String("/.thumbs/")) && !path.contains(QLatin1String("/.zembra-set-aside/")) &&
            isCapture(path))
            found << path.mid(root.size() + 1);
    }
    found.sort();
    return found;
}

// What the library's records and left sessions list: every listed screen must be on disk.
QStringList listedCaptures(const TempLibrary& lib, QStringList* missing)
{
    QStringList listed;
    const FlowStore store = lib.store();
    for (const FlowSummary& flow : store.loadIndexSnapshotForMutation().index.flows) {
        FlowMeta meta;
        try {
            meta = store.readMeta(flow.folderName);
        } catch (const std::exception& e) {
            *missing << flow.folderName + ": " + QString::fromUtf8(e.what());
            continue;
        }
        for (const ScreenRef& screen : meta.screens) {
            const QString path = flow.folderName + QLatin1Char('/') + screen.filename;
            if (!QFileInfo::exists(lib.path(path)))
                *missing << path;
            else if (isCapture(lib.path(path)))
                listed << path;
        }
    }
    for (const LeftoverSession& session : SessionController::leftoversIn(lib.root())) {
        for (const QString& filename : session.filenames)
            listed << QDir(lib.root()).relativeFilePath(session.path + QLatin1Char('/') + filename);
    }
    listed.sort();
    return listed;
}

// The widths of a flow's stills, in the record's order.
std::vector<int> widthsOf(const TempLibrary& lib, const QString& folder)
{
    std::vector<int> widths;
    for (const ScreenRef& screen : lib.store().readMeta(folder).screens)
        widths.push_back(QImageReader(lib.path(folder + QLatin1Char('/') + screen.filename)).size().width());
    return widths;
}

std::optional<FlowSummary> flowNamed(const TempLibrary& lib, const QString& name)
{
    for (const FlowSummary& flow : lib.store().loadIndexSnapshotForMutation().index.flows) {
        if (flow.name == name)
            return flow;
    }
    return std::nullopt;
}

const QString pay = QStringLiteral("shop/checkout/pay");

void addPay(const TempLibrary& lib)
{
    QDir().mkpath(lib.root());
    addScreensFlow(lib, pay, QStringLiteral("Shop"), QStringLiteral("Checkout"),
                   {{"01.png", 30}, {"02.png", 31}, {"03.png", 32}});
}

}  // namespace

// Another program is inside a change of several files. A window of this program opening the
// library meanwhile, and trying again, shows it in use and changes nothing; once the other
// program has ended, trying again opens it, and every capture is there exactly once.
TEST(LibraryInUse, AWindowTouchesNothingWhileAnotherProgramIsInsideAChangeAndOpensOnceItHasEnded)
{
    struct Change {
        const char* name;
        QString command;
        QString pause;  // the file step inside the change where the other program waits
        int captured;
        std::function<void(const TempLibrary&)> check;
    };
    const std::vector<Change> changes = {
        {"a Stop into a new flow", "capture 2 Route", "rename 3", 2,
         [](const TempLibrary& lib) {
             const std::optional<FlowSummary> route = flowNamed(lib, QStringLiteral("Route"));
             ASSERT_TRUE(route);
             EXPECT_EQ(lib.store().readMeta(route->folderName).screens.size(), 2u);
         }},
        {"a Stop adding to a flow", "append 2 " + pay, "rename 3", 2,
         [](const TempLibrary& lib) { EXPECT_EQ(widthsOf(lib, pay), (std::vector<int>{30, 31, 32, 12, 12})); }},
        {"a category rename", "rename-category Shop Checkout Payment", "rename 3", 0,
         [](const TempLibrary& lib) {
             const std::optional<FlowSummary> moved = flowNamed(lib, QStringLiteral("pay"));
             ASSERT_TRUE(moved);
             EXPECT_EQ(moved->categoryL1.value_or(QString()), "Payment");
             EXPECT_EQ(widthsOf(lib, moved->folderName), (std::vector<int>{30, 31, 32}));
         }},
        {"a flow's deletion", "delete " + pay, "rename 2", 0,
         [](const TempLibrary& lib) {
             EXPECT_FALSE(flowNamed(lib, QStringLiteral("pay")));
             EXPECT_FALSE(QFileInfo::exists(lib.path(pay)));
         }},
        {"a reorder", "reorder " + pay, "rename 2", 0,
         [](const TempLibrary& lib) { EXPECT_EQ(widthsOf(lib, pay), (std::vector<int>{32, 31, 30})); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        TempLibrary lib;
        addPay(lib);
        OtherProgram other(lib.root());
        ASSERT_EQ(other.line(), "open");
        ASSERT_EQ(other.ask("pause " + c.pause), "armed");
        other.send(c.command);
        ASSERT_TRUE(other.line().startsWith(QLatin1String("paused "))) << c.command.toStdString();
        ASSERT_FALSE(JournalRun::pending(lib.store()).isEmpty()) << "held inside the journaled change";
        const std::string before = snapshot(lib.root());

        Window window(lib.root());
        ASSERT_TRUE(waitUntil([&] { return window.showsInUse(); }));
        EXPECT_EQ(window.text("problemText").toStdString(),
                  QStringLiteral("The library “%1” is open in another Zembra.").arg(lib.root()).toStdString());
        const QString hint = window.text("problemHint");
        EXPECT_TRUE(hint.contains(QStringLiteral(" on “%1”").arg(LibraryLockOwner::ofThisProcess().host)))
            << hint.toStdString();
        EXPECT_TRUE(window.root->library().summaries().empty());
        ASSERT_TRUE(window.click("tryAgainButton"));
        EXPECT_TRUE(window.showsInUse());
        window.root->setSection(AppSection::capture);
        EXPECT_TRUE(window.showsInUse()) << "no capture on another program's library";
        window.root->setSection(AppSection::flows);
        EXPECT_EQ(snapshot(lib.root()), before) << "the window changed the other program's library";

        const QString answer = other.ask(QStringLiteral("go"));
        EXPECT_TRUE(answer == "done" || answer.startsWith(QLatin1String("saved "))) << answer.toStdString();
        ASSERT_TRUE(other.end());

        ASSERT_TRUE(window.click("tryAgainButton"));
        ASSERT_TRUE(waitUntil([&] { return window.root->gallery() != nullptr; }));
        EXPECT_FALSE(window.root->folderProblem());
        EXPECT_TRUE(JournalRun::pending(lib.store()).isEmpty());
        QStringList missing;
        const QStringList listed = listedCaptures(lib, &missing);
        EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
        EXPECT_EQ(capturesOnDisk(lib.root()), listed);
        EXPECT_EQ(listed.size(), c.captured);
        c.check(lib);
    }
}

// The other program is killed inside its Stop: the next open recovers what it left, and each
// still ends in the flow or in the session offered, never in both, never in neither.
TEST(LibraryInUse, AProgramKilledInsideAChangeLetsTheNextOpenRecoverIt)
{
    for (const QString& pause : {QStringLiteral("rename 2"), QStringLiteral("rename 3"), QStringLiteral("rename 5")}) {
        SCOPED_TRACE(pause.toStdString());
        TempLibrary lib;
        addPay(lib);
        OtherProgram other(lib.root());
        ASSERT_EQ(other.line(), "open");
        ASSERT_EQ(other.ask("pause " + pause), "armed");
        ASSERT_TRUE(other.ask(QStringLiteral("capture 3 Route")).startsWith(QLatin1String("paused ")));
        Window window(lib.root());
        ASSERT_TRUE(waitUntil([&] { return window.showsInUse(); }));
        other.kill();

        ASSERT_TRUE(window.click("tryAgainButton"));
        ASSERT_TRUE(waitUntil([&] { return window.root->gallery() != nullptr; }));
        EXPECT_TRUE(JournalRun::pending(lib.store()).isEmpty());
        QStringList missing;
        const QStringList listed = listedCaptures(lib, &missing);
        EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
        EXPECT_EQ(capturesOnDisk(lib.root()), listed);
        EXPECT_EQ(listed.size(), 3);
        EXPECT_EQ(widthsOf(lib, pay), (std::vector<int>{30, 31, 32}));
    }
}

// Windows of one program share the library; switching them all to another lets it go, once a
// capture session begun in it has ended too.
TEST(LibraryInUse, ALibrarySwitchLetsTheOldLibraryGo)
{
    TempLibrary first;
    TempLibrary second;
    addPay(first);
    QDir().mkpath(second.root());
    Window window(first.root());
    Window another(first.root());
    ASSERT_FALSE(window.showsInUse());
    ASSERT_FALSE(another.showsInUse()) << "two windows of one program";
    EXPECT_TRUE(LibraryLock::take(first.root()).refused);

    QImage frame(12, 20, QImage::Format_RGB32);
    frame.fill(Qt::darkGreen);
    SessionController session(first.store(), [&] { return frame; });
    session.start();
    window.settings->setRootFolderPath(second.root());
    another.settings->setRootFolderPath(second.root());
    EXPECT_TRUE(waitUntil([&] { return window.root->gallery() && another.root->gallery(); }));
    EXPECT_TRUE(LibraryLock::take(first.root()).refused) << "the session still captures into it";
    EXPECT_TRUE(LibraryLock::take(second.root()).refused);
    session.cancel();
    EXPECT_TRUE(LibraryLock::take(first.root()).lock);
}

// Where the file system takes no locks the lock file's record decides: a holder of this
// machine that no longer runs is taken over at once; one on another machine only once the
// user says, in the window's question, that it no longer runs there.
TEST(LibraryInUse, WithoutLocksAHolderOnAnotherMachineIsTakenOverOnlyWithTheUsersWord)
{
    LibraryLock::setLockHook([](const QString&) { return ENOLCK; });
    const auto noHook = qScopeGuard([] { LibraryLock::setLockHook({}); });
    const auto writeRecord = [](const TempLibrary& lib, const LibraryLockOwner& owner) {
        lib.writeFile(LibraryLock::fileName(), owner.encode());
    };

    {
        TempLibrary lib;
        addPay(lib);
        LibraryLockOwner gone = LibraryLockOwner::ofThisProcess();
        gone.pid = 0x3fffff + 1;  // past any pid the system hands out
        writeRecord(lib, gone);
        Window window(lib.root());
        EXPECT_TRUE(waitUntil([&] { return window.root->gallery() != nullptr; })) << "a stale holder is taken over";
    }

    TempLibrary lib;
    addPay(lib);
    LibraryLockOwner elsewhere = LibraryLockOwner::ofThisProcess();
    elsewhere.machine = QStringLiteral("0123456789abcdef0123456789abcdef");
    elsewhere.host = QStringLiteral("studio-2");
    writeRecord(lib, elsewhere);
    Window window(lib.root(), std::make_shared<DesktopDialogs>());
    ASSERT_TRUE(waitUntil([&] { return window.showsInUse(); }));
    EXPECT_EQ(window.root->folderProblem()->kind, LibraryFolderProblem::Kind::inUseUnchecked);
    EXPECT_TRUE(window.text("problemHint").contains(QStringLiteral("on “studio-2”")));
    const std::string before = snapshot(lib.root());

    // Answers the question the window asks with a click on one of its buttons.
    QString asked;
    const auto answer = [&](const QString& button) {
        QTimer::singleShot(0, [&, button] {
            QMessageBox* box = nullptr;
            if (!waitUntil([&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); }))
                return;
            asked = box->informativeText();
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == button)
                    QTest::mouseClick(b, Qt::LeftButton);
            }
        });
    };
    answer(QStringLiteral("Cancel"));
    ASSERT_TRUE(window.click("openHereButton"));
    EXPECT_TRUE(asked.contains(QStringLiteral("no longer runs on “studio-2”"))) << asked.toStdString();
    EXPECT_TRUE(window.showsInUse());
    EXPECT_EQ(snapshot(lib.root()), before);

    answer(QStringLiteral("Open Here"));
    ASSERT_TRUE(window.click("openHereButton"));
    ASSERT_TRUE(waitUntil([&] { return window.root->gallery() != nullptr; }));
    const std::optional<LibraryLockOwner> now = LibraryLockOwner::decode(lib.readFile(LibraryLock::fileName()));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->pid, ::getpid());
    EXPECT_EQ(window.root->library().summaries().size(), 1u);
}
