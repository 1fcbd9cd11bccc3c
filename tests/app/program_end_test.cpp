#include "library/flow_library.h"
#include "library/library_harness.h"
#include "ocr/ocr_sidecar.h"
#include "json/json_coding.h"
#include "support/future_wait.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using namespace zembra;
using namespace zembra::test;

// Quit while the library reads a screen's text in an engine stage that can't be stopped (a
// recogniser that never asks whether it is still wanted): the process ends all the same, with
// its preferences on disk and nothing written for the screen it was reading; the next open
// reads that screen.
TEST(ProgramEnd, TheProcessEndsWhileARecognitionCantBeStoppedAndTheNextOpenReadsTheScreen)
{
    TempLibrary lib;
    const QString folder = QStringLiteral("shop/checkout/pay");
    addScreensFlow(lib, folder, QStringLiteral("Shop"), QStringLiteral("Checkout"), {{"01.png", 31}});
    QTemporaryDir config;
    const QString preferences = config.filePath(QStringLiteral("Zembra.conf"));

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(ZEMBRA_QUIT_WHILE_READING), {lib.root(), preferences});
    ASSERT_TRUE(program.waitForStarted(waitCeilingMs));
    while (!program.canReadLine() && program.waitForReadyRead(4 * waitCeilingMs)) {
    }
    EXPECT_EQ(program.readLine().trimmed(), "reading");
    // Without the fix it waits for the recognition, that is for ever.
    const bool ended = program.waitForFinished(4 * waitCeilingMs);
    if (!ended) {
        program.kill();
        program.waitForFinished(waitCeilingMs);
    }
    ASSERT_TRUE(ended) << "the process ended while its recognition still ran";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    EXPECT_EQ(QSettings(preferences, QSettings::IniFormat).value(QStringLiteral("shutterVolume")).toDouble(), 0.25)
        << "the preferences are on disk";
    EXPECT_FALSE(lib.exists(folder + QStringLiteral("/ocr.json"))) << "nothing was written for the screen";
    EXPECT_TRUE(QDir(lib.path(folder)).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("ocr")).isEmpty())
        << "not even a temporary file";

    TestSettings settings(lib.root());
    auto recognizer = std::make_shared<CountingRecognizer>();
    FlowLibrary library(*settings, recognizer);
    ASSERT_TRUE(waitForIndexing(library));
    EXPECT_EQ(recognizer->calls, 1);
    const auto sidecar = decodeJson<OCRSidecar>(lib.readFile(folder + QStringLiteral("/ocr.json")));
    ASSERT_EQ(sidecar.screens.count(QStringLiteral("01.png")), 1u);
    EXPECT_EQ(sidecar.screens.at(QStringLiteral("01.png")).text, QStringLiteral("screen 31"));
}
