#include "app/launch_wait.h"
#include "support/future_wait.h"
#include "support/instance_holder.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

QProgressDialog* shownNote()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* note = qobject_cast<QProgressDialog*>(w);
        if (note && note->isVisible())
            return note;
    }
    return nullptr;
}

}  // namespace

// A launch while the program is on its way out says, once the wait has lasted, that it waits
// for it; it starts when that program has ended, or gives up when Cancel is clicked, leaving
// the program that is ending alone.
TEST(LaunchWait, ALaunchBesideAnEndingProgramSaysItWaitsThenStartsOrIsCancelled)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Cancel clicked" : "the program ended");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zembra.socket"));
        Holder ending(path);
        ASSERT_TRUE(ending.claimThenBeginEnding());
        SingleInstance launch(path);
        ASSERT_EQ(launch.claim(0), SingleInstance::Claim::ending);

        QString said;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QProgressDialog* note = shownNote();
            if (!note || !said.isEmpty())
                return;
            said = note->labelText();
            if (cancel) {
                auto* button = note->findChild<QPushButton*>();
                if (button)
                    QTest::mouseClick(button, Qt::LeftButton);
            } else {
                ending.process.kill();
            }
        });
        watch.start(20);
        const std::optional<SingleInstance::Claim> claim = waitForEndingProgram(launch, 200);
        watch.stop();

        EXPECT_EQ(said, launchWaitText());
        EXPECT_EQ(said, "Zembra is still closing. It will open as soon as it has ended.");
        EXPECT_EQ(shownNote(), nullptr) << "the note goes with the wait";
        if (cancel) {
            EXPECT_FALSE(claim.has_value());
            EXPECT_EQ(ending.process.state(), QProcess::Running);
            EXPECT_EQ(SingleInstance(path).claim(0), SingleInstance::Claim::ending) << "nothing started beside it";
        } else {
            EXPECT_EQ(claim, SingleInstance::Claim::first);
        }
    }
}
