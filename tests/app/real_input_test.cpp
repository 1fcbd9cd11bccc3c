// The program under a real X server, driven as the user drives it: the pointer, its buttons and
// the keyboard through XTest, and the window manager's close requests. Each test runs this test
// program again on a server of its own, with the X platform; the half that runs there is
// skipped in an ordinary run.

#include "app/launch_intake.h"
#include "app/launch_wait.h"
#include "app/shell_fixture.h"
#include "editor/screen_editor.h"
#include "support/future_wait.h"
#include "support/instance_holder.h"
#include "support/launch_taker.h"
#include "support/ui_tour.h"
#include "support/x_input.h"
#include "support/xvfb_server.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/gallery_main.h"
#include "views/gallery/gallery_view.h"
#include "views/gallery/screen_card.h"
#include "views/redaction/screen_editor_window.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

using namespace zembra;
using namespace zembra::test;

namespace {

constexpr char displayVariable[] = "ZEMBRA_REAL_X_DISPLAY";

// Runs `test` of this program on a fresh X server and expects it to pass there.
void passesUnderX(const char* test)
{
    XvfbServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorOutput().toStdString();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.display()));
    env.insert(QString::fromLatin1(displayVariable), QString::fromLatin1(server.display()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(test)});
    ASSERT_TRUE(child.waitForStarted(waitCeilingMs)) << child.errorString().toStdString();
    const bool ended = child.waitForFinished(waitCeilingMs * 8);
    if (!ended)
        child.kill();
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(ended) << "still running\n" << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// Under the server `passesUnderX` started, or null in an ordinary run.
QByteArray realDisplay() { return qgetenv(displayVariable); }

// The shell over the tour library with the desktop's own dialogs.
struct RealShell {
    TempLibrary lib;
    TestSettings settings{lib.root()};
    UpdaterController updater{QUrl(), QStringLiteral("0.1.0"), HttpSession::shared()};
    std::unique_ptr<ApplicationShell> shell;

    RealShell()
    {
        buildTourLibrary(lib);
        settings->setAppearance(AppAppearance::light);
        settings->setSelectedApp(QStringLiteral("Shop"));
        ApplicationShell::Options options;
        options.hooks.recognizer = std::make_shared<SilentRecognizer>();
        options.dialogs = std::make_shared<DesktopDialogs>();
        options.followDesktopScheme = false;
        options.figmaPlugin = FigmaPluginPrompt{};
        shell = std::make_unique<ApplicationShell>(*settings, updater, std::move(options));
    }
    ~RealShell()
    {
        // Whatever a failed case left up goes before the next case's windows come.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(w))
                delete w;
        }
        shell.reset();
    }

    MainWindow* open()
    {
        MainWindow* window = shell->openMainWindow();
        window->resize(RootView::minimumWidth, 860);
        return window;
    }
};

bool activate(QWidget& widget)
{
    widget.raise();
    widget.activateWindow();
    return QTest::qWaitForWindowActive(&widget);
}

// A button's text as it is shown, its mnemonic marks taken out.
QString shownText(const QAbstractButton& button)
{
    const QString text = button.text();
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

QAbstractButton* buttonShowing(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* b : box.buttons()) {
        if (shownText(*b) == text)
            return b;
    }
    return nullptr;
}

QPoint centreOf(const QWidget& widget) { return widget.mapToGlobal(widget.rect().center()); }

QMessageBox* closeQuestion()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->isVisible() && box->text() == ScreenEditor::unsavedChangesText() ? box : nullptr;
}

enum class Closing { closeButton, quitInTheEditor, closeButtonOfTwo, quitInTheOther, quitWithAnEditorInEach };
enum class Answer { saveClicked, discardClicked, cancelClicked, escape, returnKey, closedByTheWindowManager };

const char* describe(Closing how)
{
    switch (how) {
    case Closing::closeButton:
        return "the close button of the only window";
    case Closing::quitInTheEditor:
        return "Ctrl+Q in the editor of the only window";
    case Closing::closeButtonOfTwo:
        return "the close button of one of two windows";
    case Closing::quitInTheOther:
        return "Ctrl+Q in the other window";
    case Closing::quitWithAnEditorInEach:
        return "Ctrl+Q with an unsaved editor in each of two windows";
    }
    return "";
}

const char* describe(Answer answer)
{
    switch (answer) {
    case Answer::saveClicked:
        return "\"Save & Close\" clicked";
    case Answer::discardClicked:
        return "\"Discard changes\" clicked";
    case Answer::cancelClicked:
        return "\"Cancel\" clicked";
    case Answer::escape:
        return "Escape";
    case Answer::returnKey:
        return "Return";
    case Answer::closedByTheWindowManager:
        return "the question's own close button";
    }
    return "";
}

bool cancels(Answer answer)
{
    return answer == Answer::cancelClicked || answer == Answer::escape || answer == Answer::closedByTheWindowManager;
}

bool saves(Answer answer) { return answer == Answer::saveClicked || answer == Answer::returnKey; }

// Opens the editor over `window` on the second screen of `folder` and draws a zone it doesn't save.
QPointer<ScreenEditorWindow> editWithoutSaving(MainWindow& window, const QString& folder)
{
    const auto& flows = window.root().library().summaries();
    const auto flow =
        std::find_if(flows.begin(), flows.end(), [&](const FlowSummary& s) { return s.folderName == folder; });
    if (flow == flows.end())
        return nullptr;
    window.root().openScreen(*flow, QStringLiteral("02.png"));
    if (!eventually([&] { return window.findChild<ScreenEditorWindow*>() != nullptr; }))
        return nullptr;
    QPointer<ScreenEditorWindow> editor = window.findChild<ScreenEditorWindow*>();
    if (!eventually([&] { return editor && editor->editor().loadState() == ScreenEditor::LoadState::loaded; })
        || !QTest::qWaitForWindowExposed(editor))
        return nullptr;
    editor->editor().snapshot();
    editor->editor().setShapes({RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, 0.1, 0.3, 0.2}}});
    return editor->editor().hasUnsavedChanges() ? editor : nullptr;
}

}  // namespace

// Closing, or quitting, with a blur zone unsaved in an editor asks; each button of the question,
// clicked, and its keys answer it: the save stores the zone and closes, the discard closes
// without it, Cancel, Escape and the question's own close button keep everything. With an
// unsaved editor in each of two windows, Quit asks both questions before it acts on either
// answer: a Cancel at either leaves both editors open with their zones and nothing stored.
TEST(RealInput, TheCloseQuestionIsAnsweredWithItsButtonsAndKeys)
{
    passesUnderX("RealInputOnX.TheCloseQuestionIsAnsweredWithItsButtonsAndKeys");
}

TEST(RealInputOnX, TheCloseQuestionIsAnsweredWithItsButtonsAndKeys)
{
    if (realDisplay().isEmpty())
        GTEST_SKIP() << "runs under an X server of its own, from RealInput";
    XInput input(realDisplay());
    ASSERT_TRUE(input.isConnected());
    const QString folder = QStringLiteral("shop/checkout/pay-with-card");
    const QString otherFolder = QStringLiteral("shop/onboarding/sign-up");

    struct Case {
        Closing how;
        std::vector<Answer> answers;  // one a question, in the order they are asked
    };
    std::vector<Case> cases;
    for (const Closing how : {Closing::closeButton, Closing::quitInTheEditor, Closing::closeButtonOfTwo,
                              Closing::quitInTheOther}) {
        for (const Answer answer : {Answer::saveClicked, Answer::discardClicked, Answer::cancelClicked, Answer::escape,
                                    Answer::returnKey, Answer::closedByTheWindowManager})
            cases.push_back({how, {answer}});
    }
    // After a Cancel at the first question nothing more is asked.
    for (std::vector<Answer> answers : std::vector<std::vector<Answer>>{
             {Answer::saveClicked, Answer::discardClicked},
             {Answer::discardClicked, Answer::returnKey},
             {Answer::saveClicked, Answer::cancelClicked},
             {Answer::discardClicked, Answer::escape},
             {Answer::returnKey, Answer::closedByTheWindowManager},
             {Answer::cancelClicked}})
        cases.push_back({Closing::quitWithAnEditorInEach, std::move(answers)});

    for (const Case& c : cases) {
        std::string answered;
        for (const Answer answer : c.answers)
            answered += std::string(answered.empty() ? "" : ", then ") + describe(answer);
        SCOPED_TRACE(std::string(describe(c.how)) + ", answered with " + answered);
        RealShell f;
        const bool two = c.how != Closing::closeButton && c.how != Closing::quitInTheEditor;
        // The window with the editor comes last: a quit that closed windows as it went would
        // close the other before asking.
        QPointer<MainWindow> other = two ? f.open() : nullptr;
        QPointer<MainWindow> window = f.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

        struct Edited {
            MainWindow* window;  // used before the close only: it may have gone since
            QString folder;
            QPointer<ScreenEditorWindow> editor;
        };
        std::vector<Edited> edited{{window, folder, {}}};
        if (c.how == Closing::quitWithAnEditorInEach)
            edited.push_back({other, otherFolder, {}});
        for (Edited& e : edited) {
            e.editor = editWithoutSaving(*e.window, e.folder);
            ASSERT_TRUE(e.editor) << e.folder.toStdString();
        }
        QPointer<ScreenEditorWindow> editor = edited.front().editor;
        const auto stored = [&](const QString& flow) {
            return f.lib.store().readMeta(flow).screens.at(1).redactions.value_or(std::vector<RedactShape>{}).size();
        };
        // Every window and editor as it was, the work unsaved and none of it stored or storing.
        const auto untouched = [&] {
            if (!window || !window->isVisible() || (two && (!other || !other->isVisible())))
                return false;
            return std::all_of(edited.begin(), edited.end(), [&](const Edited& e) {
                return e.editor && e.editor->isVisible() && e.editor->editor().hasUnsavedChanges()
                       && !e.editor->editor().working() && stored(e.folder) == 0;
            });
        };

        // Each question, once it has the keyboard, is looked at and answered: from its own loop,
        // where the close waits for it.
        struct Asked {
            const QWidget* over = nullptr;  // compared only: the window may have gone since
            bool untouched = false;
            QString defaultButton;
        };
        std::vector<Asked> asked;
        QPointer<QMessageBox> answering;
        QElapsedTimer answeredAt;
        bool stuck = false;
        QTimer hands;
        hands.setInterval(20);
        QObject::connect(&hands, &QTimer::timeout, [&] {
            QMessageBox* box = closeQuestion();
            if (!box)
                return;
            if (box == answering) {
                // A question that takes no answer would hold the test in its loop: after a
                // while it is put away as its title bar's close does, and the case fails.
                if (answeredAt.elapsed() > 30000) {
                    stuck = true;
                    box->reject();
                }
                return;
            }
            if (QApplication::activeWindow() != box) {
                box->activateWindow();  // as a window manager gives a new dialog the keyboard
                return;
            }
            answering = box;
            answeredAt.start();
            if (asked.size() == c.answers.size()) {
                ADD_FAILURE() << "asked once more after " << answered;
                box->reject();
                return;
            }
            QAbstractButton* defaultButton = box->defaultButton();
            asked.push_back({box->parentWidget() ? box->parentWidget()->window() : nullptr, untouched(),
                             defaultButton ? shownText(*defaultButton) : QString()});
            const Answer answer = c.answers[asked.size() - 1];
            switch (answer) {
            case Answer::saveClicked:
            case Answer::discardClicked:
            case Answer::cancelClicked: {
                const QString label = answer == Answer::saveClicked      ? QStringLiteral("Save & Close")
                                      : answer == Answer::discardClicked ? QStringLiteral("Discard changes")
                                                                         : QStringLiteral("Cancel");
                QAbstractButton* button = buttonShowing(*box, label);
                if (button)
                    input.click(centreOf(*button));
                else
                    ADD_FAILURE() << "no button shows " << label.toStdString();
                break;
            }
            case Answer::escape:
                input.chord({XInput::escape});
                break;
            case Answer::returnKey:
                input.chord({XInput::returnKey});
                break;
            case Answer::closedByTheWindowManager:
                input.closeRequest(quint32(box->winId()));
                break;
            }
        });
        hands.start();

        const auto close = [&] {
            switch (c.how) {
            case Closing::closeButton:
            case Closing::closeButtonOfTwo:
                input.closeRequest(quint32(window->winId()));
                return true;
            case Closing::quitInTheEditor:
            case Closing::quitWithAnEditorInEach:
                if (!activate(*editor))
                    return false;
                input.chord({XInput::controlL, 'q'});
                return true;
            case Closing::quitInTheOther:
                if (!activate(*other))
                    return false;
                input.chord({XInput::controlL, 'q'});
                return true;
            }
            return false;
        };
        ASSERT_TRUE(close());
        // On a loaded machine, with no window manager, a key can reach a window that is
        // only just being activated and be lost: the gesture is made once more then, while
        // every window is still there and nothing was asked.
        if (!eventually([&] { return !asked.empty() || closeQuestion() != nullptr; }, 8000) && untouched()) {
            ASSERT_TRUE(close());
        }
        ASSERT_TRUE(eventually([&] { return asked.size() == c.answers.size() && !closeQuestion(); }))
            << "asked " << asked.size() << " of " << c.answers.size() << ", with the keyboard on each question";
        hands.stop();
        EXPECT_FALSE(stuck) << "each question took its answer";
        for (size_t k = 0; k < asked.size(); ++k) {
            EXPECT_TRUE(asked[k].untouched) << "nothing closed, stored or dropped before question " << k + 1
                                            << " was answered";
            EXPECT_EQ(asked[k].defaultButton.toStdString(), "Save & Close");
        }
        // The answer each editor got: its window's question's.
        const auto answerFor = [&](const Edited& e) -> std::optional<Answer> {
            for (size_t k = 0; k < asked.size(); ++k) {
                if (asked[k].over == e.window)
                    return c.answers[k];
            }
            return std::nullopt;
        };

        const bool quitting = c.how != Closing::closeButton && c.how != Closing::closeButtonOfTwo;
        if (std::any_of(c.answers.begin(), c.answers.end(), cancels)) {
            QCoreApplication::processEvents();
            EXPECT_TRUE(untouched()) << "a Cancel keeps every window, editor and zone, and stores nothing";
            continue;
        }
        EXPECT_TRUE(eventually([&] { return window.isNull(); }, 15000)) << "the window went";
        for (const Edited& e : edited) {
            const std::optional<Answer> answer = answerFor(e);
            ASSERT_TRUE(answer) << "its question was asked over its own window, " << e.folder.toStdString();
            EXPECT_EQ(stored(e.folder), saves(*answer) ? 1u : 0u) << e.folder.toStdString();
        }
        if (two) {
            if (quitting)
                EXPECT_TRUE(eventually([&] { return other.isNull(); })) << "and with Quit the other one";
            else
                EXPECT_TRUE(other && other->isVisible());
        }
    }
}

// A launch while Quit asks about unsaved work waits for the program's end, and its note says
// that the program waits for an answer without covering the question: a click where the
// question's "Discard changes" is answers it, and the launch starts once the program has ended.
TEST(RealInput, ALaunchDuringTheQuitsQuestionLeavesTheQuestionInSight)
{
    passesUnderX("RealInputOnX.ALaunchDuringTheQuitsQuestionLeavesTheQuestionInSight");
}

TEST(RealInputOnX, ALaunchDuringTheQuitsQuestionLeavesTheQuestionInSight)
{
    if (realDisplay().isEmpty())
        GTEST_SKIP() << "runs under an X server of its own, from RealInput";
    XInput input(realDisplay());
    ASSERT_TRUE(input.isConnected());
    RealShell f;
    LaunchTaker launches;
    ASSERT_TRUE(launches.takeInto(*f.shell));

    const QString folder = QStringLiteral("shop/checkout/pay-with-card");
    QPointer<MainWindow> window = f.open();
    // In the middle of the screen, as a window manager puts it: its question comes where a note
    // of another program comes by default.
    const QRect screen = window->screen()->geometry();
    window->move(screen.center() - window->rect().center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QPointer<ScreenEditorWindow> editor = editWithoutSaving(*window, folder);
    ASSERT_TRUE(editor);

    // Once the question is up a launch comes; once its note shows, the user clicks where the
    // question's "Discard changes" is. From the question's own loop, where the quit waits.
    std::unique_ptr<Holder> launch;
    QRect question;
    QRect note;
    QString said;
    QElapsedTimer clickedAt;
    bool stuck = false;
    QTimer hands;
    hands.setInterval(20);
    QObject::connect(&hands, &QTimer::timeout, [&] {
        QMessageBox* box = closeQuestion();
        if (!box)
            return;
        if (!launch) {
            question = box->frameGeometry();
            launch = std::make_unique<Holder>(launches.socket, QStringLiteral(ZEMBRA_WAITING_LAUNCH));
            return;
        }
        if (clickedAt.isValid()) {
            // A click that didn't reach the question would hold the test in its loop.
            if (clickedAt.elapsed() > 20000) {
                stuck = true;
                box->reject();
            }
            return;
        }
        while (launch->process.canReadLine()) {
            const QList<QByteArray> fields = launch->process.readLine().trimmed().split(' ');
            if (fields.size() != 6 || fields[0] != "note")
                continue;
            note = QRect(fields[1].toInt(), fields[2].toInt(), fields[3].toInt(), fields[4].toInt());
            said = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[5]));
            QAbstractButton* discard = buttonShowing(*box, QStringLiteral("Discard changes"));
            if (!discard) {
                ADD_FAILURE() << "no button shows Discard changes";
                box->reject();
                return;
            }
            input.click(centreOf(*discard));
            clickedAt.start();
            return;
        }
    });
    hands.start();

    ASSERT_TRUE(activate(*editor));
    input.chord({XInput::controlL, 'q'});
    // A key that reached a window only just being activated is lost: typed once more then.
    if (!eventually([&] { return launch || closeQuestion(); }, 8000) && window && editor) {
        ASSERT_TRUE(activate(*editor));
        input.chord({XInput::controlL, 'q'});
    }
    EXPECT_TRUE(eventually([&] { return window.isNull(); }, 30000)) << "the click answered the question";
    hands.stop();
    ASSERT_TRUE(launch) << "the question was asked";

    EXPECT_TRUE(question.contains(screen.center())) << "the question is where the note comes by default";
    EXPECT_EQ(said.toStdString(), launchWaitAskingText().toStdString());
    EXPECT_FALSE(note.intersects(question)) << "the note leaves the question in sight";
    EXPECT_TRUE(screen.contains(note)) << "on the screen";
    EXPECT_FALSE(stuck) << "the question took the click";
    EXPECT_EQ(f.lib.store().readMeta(folder).screens.at(1).redactions.value_or(std::vector<RedactShape>{}).size(), 0u);
    // The program has ended: the launch becomes the program.
    launches.instance.reset();
    QByteArray claim;
    do
        claim = launch->line();
    while (claim.startsWith("note "));
    EXPECT_EQ(claim, "first");
}

// A double click on the delete button of a band's last card deletes that one screen; its second
// click, landing on the empty space the card left, opens nothing.
TEST(RealInput, TheSecondClickOnTheLastCardsDeleteDoesNothing)
{
    passesUnderX("RealInputOnX.TheSecondClickOnTheLastCardsDeleteDoesNothing");
}

TEST(RealInputOnX, TheSecondClickOnTheLastCardsDeleteDoesNothing)
{
    if (realDisplay().isEmpty())
        GTEST_SKIP() << "runs under an X server of its own, from RealInput";
    XInput input(realDisplay());
    ASSERT_TRUE(input.isConnected());
    // Long enough that the second click comes within it on a loaded machine, after the card went.
    QApplication::setDoubleClickInterval(4000);
    const QString folder = QStringLiteral("shop/checkout/pay-with-card");
    RealShell f;
    const size_t before = f.lib.store().readMeta(folder).screens.size();
    ASSERT_GE(before, 2u);
    QPointer<MainWindow> window = f.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(activate(*window));
    GalleryMain* main = nullptr;
    ASSERT_TRUE(eventually([&] {
        main = window->root().gallery() ? window->root().gallery()->findChild<GalleryMain*>() : nullptr;
        return main && main->liveBand(folder) && main->liveBand(folder)->cards().size() == before;
    }));
    main->scrollToId(folder);
    ScreenCard* last = nullptr;
    ASSERT_TRUE(eventually([&] {
        const FlowBand* band = main->liveBand(folder);
        last = band && !band->cards().empty() ? band->cards().back() : nullptr;
        return last && last->isVisible() && main->viewport()->rect().contains(
            main->viewport()->mapFromGlobal(last->overlay()->mapToGlobal(last->overlay()->rect().topRight())));
    }));

    // The pointer comes onto the card, then onto its delete button.
    input.moveTo(centreOf(*last->overlay()));
    ASSERT_TRUE(eventually([&] { return last->deleteButtonShown(); }));
    const QPoint button = last->overlay()->mapToGlobal(last->deleteButtonRect().center().toPoint());
    input.moveTo(button);
    QTest::qWait(50);
    const ScreenID deleted = last->id();
    input.click(button);
    ASSERT_TRUE(eventually([&] {
        const FlowBand* band = main->liveBand(folder);
        return band && band->cards().size() == before - 1;
    })) << "the card went";
    for (QWidget* under = QApplication::widgetAt(button); under; under = under->parentWidget())
        ASSERT_EQ(qobject_cast<ScreenCard*>(under), nullptr) << "its place is empty";
    input.click(button);  // the rest of the double click, on the space the card left

    QTest::qWait(1500);
    EXPECT_TRUE(window->findChildren<ScreenEditorWindow*>().isEmpty()) << "nothing opened";
    const std::vector<ScreenRef> screens = f.lib.store().readMeta(folder).screens;
    EXPECT_EQ(screens.size(), before - 1) << "exactly one screen deleted";
    for (const ScreenRef& screen : screens)
        EXPECT_NE(screen.filename, deleted.filename);
}
