// Runs the program's shell on the library folder and preferences file given, with a recogniser
// that never ends and never asks whether its work is still wanted, as an engine stage that
// can't be stopped. Once the library's recognition is under way it prints "reading", sets the
// shutter volume to 0.25 (a preference written at the end), types Ctrl+Q into the window, and
// then ends as the program does.

#include "app/application_shell.h"
#include "app/main_window.h"
#include "app/program_end.h"
#include "platform/text_recognizer.h"
#include "storage/app_settings.h"
#include "update/updater_controller.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>

using namespace zembra;

namespace {

class DeafRecognizer : public TextRecognizer {
public:
    std::optional<std::vector<Line>> recognize(QImage) const override
    {
        ++reading;
        for (;;)
            QThread::sleep(60);
    }
    std::optional<std::vector<Line>> recognizeUnless(QImage image, const Cancelled&) const override
    {
        return recognize(std::move(image));
    }
    mutable std::atomic<int> reading{0};
};

int run(int& argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    QSettings store(QString::fromLocal8Bit(argv[2]), QSettings::IniFormat);
    AppSettings settings(store);
    settings.setRootFolderPath(QString::fromLocal8Bit(argv[1]));

    auto recognizer = std::make_shared<DeafRecognizer>();
    ApplicationShell::Options options;
    options.hooks.recognizer = recognizer;
    options.followDesktopScheme = false;
    UpdaterController updater;
    ApplicationShell shell(settings, updater, std::move(options));
    MainWindow* window = shell.openMainWindow();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (recognizer->reading.load() == 0)
            return;
        poll.stop();
        std::printf("reading\n");
        std::fflush(stdout);
        settings.setShutterVolume(0.25);
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            std::fprintf(stderr, "the window never became active\n");
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    });
    poll.start(10);
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    return endProgram(run(argc, argv));
}
