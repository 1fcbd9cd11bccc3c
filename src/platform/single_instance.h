#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

class QLocalServer;

namespace zembra {

// One running program per user: a later launch asks the running one, over a local socket in
// the user's private runtime folder, to open a new main window, and then quits. The running
// program holds a lock beside the socket for as long as it lives (the system drops it when the
// process ends, however it ends), so a launch that gets no answer can tell a program that is
// gone from one that is stopped or busy, and never starts a second one beside it.
// A stopped program still takes connections (the system queues them), so the window is opened
// only once the launch, still waiting, confirms the program's answer: a launch that gave up
// leaves nothing for the program to act on when it runs again. A program on its way out takes
// no more launches but keeps the lock to its very end, so a launch meanwhile waits for that
// end instead of starting a second program beside it. While that end waits for the user's
// answer to a question, the program tells a launch so, and where the question is, so that the
// launch's note leaves it in sight.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        first,         // no other program: this one holds the lock and answers later launches
        handedOver,    // the running program opened a window
        notAnswering,  // a program runs but gave no answer within the patience
        ending,        // a program holds the lock but takes no launches: it is ending
    };

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the one program, or hands over to the running one, asking for up to
    // `patienceMs` in all while it does not answer.
    Claim claim(int patienceMs = defaultPatienceMs);
    // After `ending`: claims again until that program has gone (or another one answers).
    // `wait` runs between tries and gives up by returning false, which gives `ending`.
    Claim claimAfterEnd(const std::function<bool()>& wait);
    // After `ending`: where the question is on the screen while that program's end waits for
    // the user's answer to it (an empty rectangle when it can't tell); nothing otherwise.
    std::optional<QRect> endingAsks() const { return endingAsks_; }
    static constexpr int defaultPatienceMs = 1500;
    static QString notAnsweringText();  // "Zembra is already running but not answering"

    // <user runtime folder>/zembra-<user id>.socket
    static QString defaultSocketPath();

    // Asks a running instance for a new window, waiting `timeoutMs` in all; true once it
    // answered and the window is confirmed. Nothing is left asked when it gives up.
    bool handOver(int timeoutMs = 3000);
    // Answers later launches from now on; false when the socket can't be made. A socket left
    // by a program that is gone is replaced.
    bool listen();
    // Takes no launches until listen() again: they wait, as beside a program that is ending.
    void stopListening();
    // Takes no launches, as after stopListening(), but tells each that the program's end waits
    // for an answer to a question at `place()` (asked at each launch), until listen() or
    // stopListening().
    void tellAsking(std::function<QRect()> place);
    // Once the program is ending: takes no more launches, and keeps the lock until the process
    // itself has ended, whatever is still done on the way out.
    void holdUntilExit();

Q_SIGNALS:
    void newWindowRequested();

private:
    enum class Answer { window, none, silent, asking };
    // Asks the program behind the socket for a window: it opened one; nobody took the request
    // (no program listens, or it closed the connection unanswered); it took the request and
    // gave no answer in time; or its end waits for an answer to a question (in endingAsks_).
    Answer ask(int timeoutMs);
    void accept();
    bool tryLock();
    bool serve();

    QString path_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    std::function<QRect()> asking_;  // set while the end waits for an answer
    std::optional<QRect> endingAsks_;
};

}  // namespace zembra
