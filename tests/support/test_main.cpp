#include "ocr/recognition_threads.h"
#include "platform/image_limit.h"

#include <QApplication>
#include <QStandardPaths>
#include <QThreadPool>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing runs no test: it needs no display and must stay quick on a loaded machine.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // As the program does at start.
    zembra::ImageLimit::apply();
    const int failed = RUN_ALL_TESTS();
    // The program leaves recognitions nobody wants to the end of its process; tests wait for
    // theirs, so that no recognition runs while the process's statics are taken down.
    zembra::RecognitionThreads::indexing().waitForDone();
    zembra::RecognitionThreads::onDemand().waitForDone();
    return failed;
}
