#include "views/common/window_hold.h"

#include "support/window_system_close.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <QApplication>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// A main window with a button, a menu item with a key and Quit, counting what reaches them.
class Window : public QMainWindow {
public:
    Window()
    {
        button = new QPushButton(QStringLiteral("Press"), this);
        setCentralWidget(button);
        QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
        other = file->addAction(QStringLiteral("New Flow"));
        other->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
        quit = file->addAction(QStringLiteral("Quit"));
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        quit->setMenuRole(QAction::QuitRole);
        QObject::connect(button, &QPushButton::clicked, [this] { ++pressed; });
        QObject::connect(other, &QAction::triggered, [this] { ++others; });
        QObject::connect(quit, &QAction::triggered, [this] { ++quits; });
        resize(400, 300);
    }

    QPushButton* button;
    QAction* other;
    QAction* quit;
    int pressed = 0;
    int others = 0;
    int quits = 0;
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        event->ignore();
    }
};

void typeInto(QWidget& widget, Qt::Key key)
{
    widget.activateWindow();
    QApplication::setActiveWindow(&widget);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    QTest::keyClick(&widget, key, Qt::ControlModifier);
}

}  // namespace

// While a dialog over it is up, the window takes no click and no command, as under a modal
// dialog; its close and its Quit still come through, the Quit from the dialog too. Once the
// dialog goes, the window is as before.
TEST(WindowHold, AWindowUnderADialogTakesOnlyItsCloseAndQuit)
{
    Window window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.button, Qt::LeftButton);
    typeInto(window, Qt::Key_N);
    ASSERT_EQ(window.pressed, 1);
    ASSERT_EQ(window.others, 1);
    auto* dialog = new QDialog(&window);
    dialog->resize(200, 100);
    WindowHold::install(*dialog);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));

    QTest::mouseClick(window.button, Qt::LeftButton);
    typeInto(window, Qt::Key_N);
    typeInto(*dialog, Qt::Key_N);
    EXPECT_EQ(window.pressed, 1);
    EXPECT_EQ(window.others, 1);

    typeInto(*dialog, Qt::Key_Q);
    EXPECT_EQ(window.quits, 1) << "typed in the dialog";
    typeInto(window, Qt::Key_Q);
    EXPECT_EQ(window.quits, 2) << "typed in the window";
    closeFromWindowSystem(*window.windowHandle());
    EXPECT_EQ(window.closes, 1);

    dialog->hide();
    QTest::mouseClick(window.button, Qt::LeftButton);
    typeInto(window, Qt::Key_N);
    EXPECT_EQ(window.pressed, 2);
    EXPECT_EQ(window.others, 2);
}

// A question the program asks while the hold is on (a modal box, whatever window it stands
// over) takes its clicks and keys: they are its own, not the held window's.
TEST(WindowHold, AQuestionAskedWhileTheWindowIsHeldTakesItsAnswer)
{
    for (const Qt::Key key : {Qt::Key_unknown, Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_unknown ? "clicked" : key == Qt::Key_Escape ? "Escape" : "Return");
        Window window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* dialog = new QDialog(&window);
        WindowHold::install(*dialog);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));

        QMessageBox question(QMessageBox::Question, QString(), QStringLiteral("Keep it?"), QMessageBox::NoButton,
                             &window);
        question.setWindowModality(Qt::ApplicationModal);
        QPushButton* yes = question.addButton(QStringLiteral("Keep"), QMessageBox::AcceptRole);
        QPushButton* no = question.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        question.setDefaultButton(yes);
        question.setEscapeButton(no);
        QTimer::singleShot(0, &question, [&] {
            if (key == Qt::Key_unknown) {
                QTest::mouseClick(no, Qt::LeftButton);
                return;
            }
            question.activateWindow();
            QApplication::setActiveWindow(&question);
            QTest::keyClick(&question, key);
        });
        // Put away after a while if it took nothing, for the check to say so.
        QTimer::singleShot(5000, &question, [&] { question.done(-7); });
        question.exec();
        EXPECT_EQ(question.clickedButton(), key == Qt::Key_Return ? static_cast<QAbstractButton*>(yes) : no);
    }
}
