#include "app/leftover_offer.h"
#include "app/root_view.h"
#include "capture/capture_screen_model.h"
#include "library/library_harness.h"
#include "platform/file_steps.h"
#include "platform/folder_lock.h"
#include "platform/video_reader.h"
#include "session/session_controller.h"
#include "session/session_error.h"
#include "storage/store_journal.h"
#include "support/capture_rig.h"
#include "support/future_wait.h"
#include "support/line_program.h"
#include "support/scripted_dialogs.h"
#include "support/temp_library.h"
#include "views/capture/capture_screen.h"
#include "views/capture/finish_session_sheet.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// A main window's root over a temporary library whose capture screens are real ones.
struct OfferFixture {
    TempLibrary lib;
    TestSettings settings{lib.root()};
    CaptureRig rig;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<RootView> root;

    OfferFixture() { QDir().mkpath(lib.root()); }

    // Opens the window; true once it has asked about the leftovers (or had none to ask about).
    bool open(size_t expectedAlerts)
    {
        RootHooks hooks;
        hooks.recognizer = nullptr;
        hooks.makeCapture = [this](AppSettings& s, const std::optional<CaptureAppendTarget>& target,
                                   std::function<void(const QString&)> onSaved, QWidget* parent) {
            CaptureScreenOptions options;
            options.services = rig.services();
            return new CaptureScreen(s, target, std::move(onSaved), std::move(options), parent);
        };
        root = std::make_unique<RootView>(*settings, std::move(hooks), dialogs);
        root->show();
        return waitUntil([&] { return dialogs->alerts.size() >= expectedAlerts; });
    }
    CaptureScreen* screen() const { return root->findChild<CaptureScreen*>(); }
};

// The frames of a clip as a player decodes them.
int decodedFrames(const QString& clip, double* duration)
{
    VideoReader reader(clip);
    *duration = reader.duration();
    int frames = 0;
    while (reader.nextFrame())
        ++frames;
    return frames;
}

// A capture session in a program of its own on the same library (tests/programs/capture_session).
struct SessionProgram : LineProgram {
    QString sessionID;

    explicit SessionProgram(const QString& root) : LineProgram(QStringLiteral(ZEMBRA_CAPTURE_SESSION), {root}) {}
    // Starts a session and runs `commands` in it; true when each did what it says.
    bool startThen(const QStringList& commands)
    {
        const QString started = ask(QStringLiteral("start"));
        if (!started.startsWith(QLatin1String("started ")))
            return false;
        sessionID = started.mid(8);
        for (const QString& command : commands) {
            const QString answer = ask(command);
            if (answer.isEmpty() || answer.startsWith(QLatin1String("failed")))
                return false;
        }
        return true;
    }
};

// The id of a session whose program ran `commands` in it and was then killed; empty when a
// command failed.
QString killedSession(const QString& root, const QStringList& commands)
{
    SessionProgram program(root);
    if (!program.startThen(commands))
        return {};
    program.kill();
    return program.sessionID;
}

// Every entry of a folder, hidden ones included.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A session with `stills` stills whose program ended without stopping it.
QString leaveASession(const QString& root, int stills = 2)
{
    QImage frame(8, 16, QImage::Format_RGB32);
    frame.fill(Qt::darkCyan);
    SessionController session(FlowStore(root), [&] { return frame; });
    session.start();
    for (int i = 0; i < stills; ++i)
        session.addCapture();
    session.waitForStills();
    return *session.sessionID();
}

}  // namespace

// The program is killed while it records a clip after three stills. At the next opening the
// session is offered; "Save as Flow…" saves all four screens, the clip playable up to about
// the last second before the kill.
TEST(LeftoverOffer, ASessionKilledMidClipIsOfferedAndSavedWithAPlayableClip)
{
    OfferFixture f;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(ZEMBRA_CAPTURE_CRASH), {f.lib.root()});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    ASSERT_TRUE(waitUntil([&] {
        said += child.readAllStandardOutput();
        return said.contains("recording") || child.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(child.state(), QProcess::Running);
    child.kill();  // SIGKILL: nothing of the program runs after this
    ASSERT_TRUE(child.waitForFinished());

    const std::vector<LeftoverSession> left = SessionController::leftoversIn(f.lib.root());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].filenames, QStringList({"01.png", "02.png", "03.png", "04.mov"}));
    double duration = 0;
    const QString clip = left[0].path + "/04.mov";
    const int frames = decodedFrames(clip, &duration);
    EXPECT_GE(frames, 30) << "the clip had 70 frames when killed: all but the last second play";
    EXPECT_GE(duration, 1.0);

    f.dialogs->alertAnswers = {1};  // Save as Flow…
    ASSERT_TRUE(f.open(1));
    EXPECT_EQ(f.dialogs->alerts[0].message, LeftoverOffer::message());
    EXPECT_TRUE(f.dialogs->alerts[0].informative.startsWith("4 screens captured")) << f.dialogs->alerts[0].informative.toStdString();
    ASSERT_EQ(f.root->section(), AppSection::capture);
    CaptureScreen* screen = f.screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->model().session().screenCount(), 4);
    ASSERT_NE(screen->finishSheet(), nullptr) << "saving asks for the flow's names";
    screen->model().finishSession(QStringLiteral("Shop"), QStringLiteral("Recovered"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return f.root->section() == AppSection::flows; }));

    const FlowMeta meta = f.lib.store().readMeta("shop/uncategorized/recovered");
    EXPECT_EQ(meta.id, left[0].sessionID);
    ASSERT_EQ(meta.screens.size(), 4u);
    double savedDuration = 0;
    EXPECT_EQ(decodedFrames(f.lib.path("shop/uncategorized/recovered/04.mov"), &savedDuration), frames);
    EXPECT_TRUE(SessionController::leftoversIn(f.lib.root()).empty());
}

// Resume continues the session in the capture screen; Discard asks first and only then
// removes it; Later, or a dismissed question, removes nothing. The offer counts the screens in
// words that agree with their number.
TEST(LeftoverOffer, ResumeDiscardAndLaterDoWhatTheySay)
{
    struct Case {
        const char* name;
        std::deque<int> answers;
        bool kept;
        bool resumed;
        int screens = 2;
    };
    const std::vector<Case> cases = {
        {"resume", {0}, true, true},
        {"discard, confirmed", {2, 0}, false, false},
        {"discard, then cancel, then later", {2, 1, 3}, true, false},
        {"discard, then cancel, then resume", {2, 1, 0}, true, true},
        {"later", {3}, true, false},
        {"dismissed", {-1}, true, false},
        {"one screen, discard, then cancel, then resume", {2, 1, 0}, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfferFixture f;
        const QString id = leaveASession(f.lib.root(), c.screens);
        f.dialogs->alertAnswers = c.answers;
        ASSERT_TRUE(f.open(c.answers.size()));
        QCoreApplication::processEvents();
        EXPECT_EQ(QFileInfo::exists(f.lib.path(".inprogress/" + id)), c.kept);
        EXPECT_EQ(f.root->section() == AppSection::capture, c.resumed);
        if (c.resumed) {
            const SessionController& session = f.screen()->model().session();
            EXPECT_EQ(session.sessionID(), std::optional<QString>(id));
            EXPECT_EQ(session.screenCount(), c.screens);
            EXPECT_EQ(session.nextIndex(), c.screens + 1);
        }
        ASSERT_EQ(f.dialogs->alerts.size(), c.answers.size());
        const QString offered = c.screens == 1
            ? QStringLiteral("^1 screen captured \\([^)]+\\) was never saved\\. Resume the session, save it as a "
                             "flow, or discard it\\.$")
            : QStringLiteral("^%1 screens captured \\(last one [^)]+\\) were never saved\\. Resume the session, "
                             "save them as a flow, or discard them\\.$")
                  .arg(c.screens);
        EXPECT_TRUE(QRegularExpression(offered).match(f.dialogs->alerts.front().informative).hasMatch())
            << f.dialogs->alerts.front().informative.toStdString();
        if (c.answers.front() == 2) {
            EXPECT_EQ(f.dialogs->alerts.at(1).buttons.front(), "Discard");
            EXPECT_EQ(f.dialogs->alerts.at(1).informative,
                      QStringLiteral("%1 deleted from the library folder. This can’t be undone.")
                          .arg(c.screens == 1 ? QStringLiteral("It is") : QStringLiteral("They are")));
        }
        if (c.answers.size() > 2) {
            EXPECT_EQ(f.dialogs->alerts.at(2).message, LeftoverOffer::message()) << "Cancel goes back to the offer";
            EXPECT_EQ(f.dialogs->alerts.at(2).informative, f.dialogs->alerts.at(0).informative);
        }
    }
}

// A session running in another window of the program is not a leftover: never offered there,
// never removed.
TEST(LeftoverOffer, ARunningSessionIsNeverOffered)
{
    OfferFixture f;
    QImage frame(8, 16, QImage::Format_RGB32);
    frame.fill(Qt::darkCyan);
    SessionController running(FlowStore(f.lib.root()), [&] { return frame; });
    running.start();
    running.addCapture();
    running.waitForStills();
    EXPECT_TRUE(SessionController::leftoversIn(f.lib.root()).empty());
    ASSERT_TRUE(f.open(0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.dialogs->alerts.empty());
    SessionController::discardLeftover(FlowStore(f.lib.root()), *running.sessionID());
    EXPECT_TRUE(QFileInfo::exists(*running.stagingDir()));
    running.cancel();
}

// A Stop killed right after its journal was removed has saved its flow but leaves its staging
// folder empty. The next window's opening removes that folder; a session that holds screens is
// still offered, and stays where it is.
TEST(LeftoverOffer, AnEmptyStagingFolderLeftByAKilledStopGoesAtTheNextOpen)
{
    OfferFixture f;
    const QString kept = leaveASession(f.lib.root());
    QString emptied;
    {
        QImage frame(8, 16, QImage::Format_RGB32);
        frame.fill(Qt::darkYellow);
        SessionController session(FlowStore(f.lib.root()), [&] { return frame; });
        session.start();
        session.addCapture();
        session.waitForStills();
        emptied = *session.sessionID();
        const FlowStore store(f.lib.root());
        const pid_t pid = ::fork();
        if (pid == 0) {
            bool journalRemoved = false;
            FileSteps::setHook([&](FileSteps::Step step, const QString& path) {
                if (journalRemoved)
                    ::raise(SIGKILL);
                journalRemoved = step == FileSteps::Step::remove && JournalRun::pending(store).contains(path);
                return 0;
            });
            try {
                session.stop({std::nullopt, QStringLiteral("Saved"), std::nullopt, std::nullopt});
            } catch (const std::exception&) {
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the Stop was not killed";
    }
    ASSERT_EQ(f.lib.store().readMeta("uncategorized/uncategorized/saved").screens.size(), 1u);
    ASSERT_TRUE(JournalRun::pending(f.lib.store()).isEmpty());
    const QDir left(f.lib.path(".inprogress/" + emptied));
    ASSERT_TRUE(left.exists());
    ASSERT_TRUE(left.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));

    f.dialogs->alertAnswers = {3};  // Later
    ASSERT_TRUE(f.open(1));
    EXPECT_FALSE(QFileInfo::exists(f.lib.path(".inprogress/" + emptied)));
    ASSERT_EQ(f.dialogs->alerts.size(), 1u) << "only the session with screens is offered";
    EXPECT_TRUE(f.dialogs->alerts[0].informative.startsWith("2 screens captured"))
        << f.dialogs->alerts[0].informative.toStdString();
    EXPECT_EQ(QDir(f.lib.path(".inprogress/" + kept)).entryList(QDir::Files), QStringList({"01.png", "02.png"}));
}

// Another program on the same library (another user, or another machine sharing the folder)
// runs a capture session while this one opens a window: the library is that program's. The
// window shows it in use and touches nothing, not even the sessions of programs that were
// killed, and every capture of the running session is saved at its Stop. Once that session has
// ended, trying again opens the library: the killed session with stills is offered, the empty
// one (its lock file alone) goes.
TEST(LeftoverOffer, ASessionRunningInAnotherProgramIsNeitherRemovedNorOfferedHere)
{
    struct Case {
        const char* name;
        QStringList before;  // what the other program did in its session before the window opened
        int screens;         // its flow's screens once it took two more stills and stopped
    };
    const std::vector<Case> cases = {
        {"just started", {}, 2},
        {"its only still deleted from the strip", {"still", "delete 01.png"}, 2},
        {"with stills", {"still", "still"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfferFixture f;
        const QString killedWithStills = killedSession(f.lib.root(), {"still", "still"});
        ASSERT_FALSE(killedWithStills.isEmpty());
        const QString killedEmpty = killedSession(f.lib.root(), {});
        ASSERT_FALSE(killedEmpty.isEmpty());
        const QString emptyFolder = f.lib.path(".inprogress/" + killedEmpty);
        ASSERT_EQ(entriesOf(emptyFolder).join(' ').toStdString(), FolderLock::fileName().toStdString())
            << "a killed session's folder holds its lock file alone";
        SessionProgram running(f.lib.root());
        ASSERT_TRUE(running.startThen(c.before));
        const QString runningFolder = f.lib.path(".inprogress/" + running.sessionID);
        const QStringList staged = entriesOf(f.lib.path(".inprogress"));

        f.dialogs->alertAnswers = {2, 0};  // Discard… and confirm, once it is offered
        ASSERT_TRUE(f.open(0));
        QCoreApplication::processEvents();
        ASSERT_TRUE(f.root->folderProblem() && f.root->folderProblem()->isInUse());
        EXPECT_TRUE(f.dialogs->alerts.empty()) << "nothing of another program's library is offered";
        EXPECT_EQ(entriesOf(f.lib.path(".inprogress")), staged);
        EXPECT_EQ(entriesOf(emptyFolder), QStringList{FolderLock::fileName()});

        // Numbers are never given again in a session, those of deleted screens neither.
        const qsizetype taken = c.before.count(QStringLiteral("still"));
        for (qsizetype n = taken + 1; n <= taken + 2; ++n) {
            EXPECT_EQ(running.ask("still").toStdString(), QString::asprintf("staged %02d.png", int(n)).toStdString());
        }
        ASSERT_EQ(running.ask("stop Kept").toStdString(), ("saved " + f.lib.path("uncategorized/uncategorized/kept")).toStdString());
        EXPECT_EQ(f.lib.store().readMeta("uncategorized/uncategorized/kept").screens.size(), size_t(c.screens));
        EXPECT_FALSE(QFileInfo::exists(runningFolder));

        auto* retry = f.root->page()->findChild<QPushButton*>(QStringLiteral("tryAgainButton"));
        ASSERT_NE(retry, nullptr);
        QTest::mouseClick(retry, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return f.dialogs->alerts.size() >= 2; }));
        EXPECT_TRUE(f.dialogs->alerts[0].informative.startsWith("2 screens captured"))
            << f.dialogs->alerts[0].informative.toStdString();
        EXPECT_FALSE(QFileInfo::exists(f.lib.path(".inprogress/" + killedWithStills)));
        EXPECT_FALSE(QFileInfo::exists(emptyFolder));
        EXPECT_TRUE(SessionController::leftoversIn(f.lib.root()).empty());
    }
}

// A session offered here can't be taken up by another program meanwhile: the library is this
// program's, so that program's resume is refused, and the answer here does what it says.
TEST(LeftoverOffer, ALeftoverOfferedHereIsNotTakenUpByAnotherProgramMeanwhile)
{
    struct Case {
        const char* name;
        std::deque<int> answers;
        bool kept;
        bool resumed;
    };
    const std::vector<Case> cases = {
        {"discard", {2, 0}, false, false},
        {"resume", {0}, true, true},
        {"later", {3}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfferFixture f;
        const QString killed = killedSession(f.lib.root(), {"still", "still"});
        ASSERT_FALSE(killed.isEmpty());
        const QString folder = f.lib.path(".inprogress/" + killed);
        SessionProgram other(f.lib.root());
        f.dialogs->whileAsking = [&](const RootDialogs::Alert& alert) {
            if (alert.message == LeftoverOffer::message()) {
                EXPECT_EQ(other.ask("resume " + killed).toStdString(),
                          ("failed " + SessionError(SessionError::Kind::libraryInUse).text()).toStdString());
            }
        };
        f.dialogs->alertAnswers = c.answers;
        ASSERT_TRUE(f.open(c.answers.size()));
        QCoreApplication::processEvents();
        EXPECT_EQ(QFileInfo::exists(folder), c.kept);
        ASSERT_EQ(f.root->section() == AppSection::capture, c.resumed);
        if (c.resumed) {
            EXPECT_EQ(f.screen()->model().session().sessionID(), std::optional<QString>(killed));
            EXPECT_EQ(f.screen()->model().session().screenCount(), 2);
        }
    }
}
