// A program of its own on the library given as the first argument, opening it as a window does
// and changing it one command at a time, as the user does through its windows. It says "open"
// or "in use" once it has looked at the library, then answers each line on its input with one:
//   look                          -> "open" or "in use" (looks again)
//   pause <step> <n>              -> "armed": in the next change (a session's Stop), its n-th
//                                    file step of that kind says "paused <path>" and waits
//                                    for a line "go"
//   capture <stills> <name>       -> a session of that many stills stopped into a new flow:
//                                    "saved <folder>" or "failed <text>"
//   append <stills> <folder>      -> the same, added to a flow
//   rename-category <app> <from> <to>, delete <folder>, reorder <folder> (reverses its screens)
//                                 -> "done" or "failed <text>"
// Names are single words.

#include "library/flow_library.h"
#include "platform/file_steps.h"
#include "session/session_controller.h"
#include "storage/app_settings.h"

#include <QCoreApplication>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unistd.h>

using namespace zembra;

namespace {

// Recognises nothing: what is tried here is the library's files.
class NoText : public TextRecognizer {
public:
    std::optional<std::vector<Line>> recognize(QImage) const override { return std::vector<Line>{}; }
};

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// One line of the input, waiting for it; empty at its end.
QString readLine()
{
    static QByteArray pending;
    for (;;) {
        if (const qsizetype end = pending.indexOf('\n'); end >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            return line;
        }
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            return {};
        pending.append(buffer, int(n));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString root = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir preferences;
    QSettings store(preferences.path() + QStringLiteral("/settings.conf"), QSettings::IniFormat);
    AppSettings settings(store);
    settings.setRootFolderPath(root);
    FlowLibrary library(settings, std::make_shared<NoText>());
    // The indexing pass writes too: it ends before a command's steps are counted.
    const auto settle = [&] {
        while (library.ocrIndexing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    const auto look = [&] {
        settle();
        say(library.inUse() ? QStringLiteral("in use") : QStringLiteral("open"));
    };
    look();

    std::optional<std::pair<QString, int>> pause;
    const auto arm = [&] {
        if (!pause)
            return;
        auto left = std::make_shared<std::atomic<int>>(pause->second);
        FileSteps::setHook([step = pause->first, left](FileSteps::Step kind, const QString& path) {
            if (step != QLatin1String(FileSteps::name(kind)) || --*left != 0)
                return 0;
            say("paused " + path);
            while (readLine() != QLatin1String("go")) {
            }
            return 0;
        });
        pause.reset();
    };

    QImage frame(12, 20, QImage::Format_RGB32);
    frame.fill(Qt::darkMagenta);
    const auto capture = [&](int stills, const std::optional<QString>& appendTo, const QString& name) {
        SessionController session(library.store(), [&] { return frame; });
        session.start(appendTo);
        for (int i = 0; i < stills; ++i) {
            if (!session.addCapture())
                throw std::runtime_error("no frame");
            session.waitForStills();
        }
        arm();
        const std::optional<QString> folder = session.stop({std::nullopt, name, std::nullopt, std::nullopt});
        return "saved " + folder.value_or(QStringLiteral("nothing"));
    };
    const auto told = [](const StoreOutcome& outcome) {
        return outcome ? QStringLiteral("done") : "failed " + outcome.text();
    };

    for (QString line = readLine(); !line.isEmpty(); line = readLine()) {
        const QStringList words = line.split(QLatin1Char(' '));
        const QString& command = words.front();
        try {
            if (command == "look") {
                library.reload();
                look();
            } else if (command == "pause" && words.size() == 3) {
                pause = std::make_pair(words[1], words[2].toInt());
                say(QStringLiteral("armed"));
                continue;
            } else if (command == "capture" && words.size() == 3) {
                say(capture(words[1].toInt(), std::nullopt, words[2]));
            } else if (command == "append" && words.size() == 3) {
                say(capture(words[1].toInt(), words[2], QString()));
            } else if (command == "rename-category" && words.size() == 4) {
                arm();
                const FlowsOutcome outcome = library.renameCategory(words[1], words[2], words[3]);
                say(outcome ? QStringLiteral("done") : "failed " + outcome.firstFailure());
            } else if (command == "delete" && words.size() == 2) {
                arm();
                say(told(library.deleteFlow(words[1])));
            } else if (command == "reorder" && words.size() == 2) {
                arm();
                const std::optional<FlowMeta> meta = library.meta(words[1]);
                if (!meta)
                    throw std::runtime_error("no such flow");
                std::vector<QString> names;
                for (const ScreenRef& screen : meta->screens)
                    names.insert(names.begin(), screen.filename);
                library.reorderScreens(words[1], names);
                say(QStringLiteral("done"));
            } else {
                say("failed unknown command " + line);
            }
        } catch (const std::exception& e) {
            say("failed " + QString::fromUtf8(e.what()));
        }
        FileSteps::setHook({});
        settle();
    }
    return 0;
}
