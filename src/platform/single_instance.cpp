#include "platform/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace zembra {
namespace {

const QByteArray request = "new-window\n";
const QByteArray acknowledgement = "ok\n";
const QByteArray confirmation = "go\n";
// "asking <x> <y> <width> <height>", or just "asking" when the question's place is unknown.
const QByteArray asking = "asking";

QByteArray askingLine(const QRect& place)
{
    QByteArray line = asking;
    if (place.isValid()) {
        for (const int n : {place.x(), place.y(), place.width(), place.height()})
            line += ' ' + QByteArray::number(n);
    }
    return line + '\n';
}

QRect placeIn(const QByteArray& line)
{
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.size() != 5)
        return {};
    int n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        n[i] = fields[i + 1].toInt(&ok);
        if (!ok)
            return {};
    }
    return QRect(n[0], n[1], n[2], n[3]);
}

int remaining(const QDeadlineTimer& deadline)
{
    return int(std::max<qint64>(0, deadline.remainingTime()));
}

}  // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent) : QObject(parent), path_(std::move(socketPath)) {}

SingleInstance::~SingleInstance()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString SingleInstance::notAnsweringText() { return QStringLiteral("Zembra is already running but not answering"); }

bool SingleInstance::tryLock()
{
    if (lockFd_ >= 0)
        return true;
    const QByteArray path = QFile::encodeName(path_ + QStringLiteral(".lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lockFd_ = fd;
    return true;
}

SingleInstance::Claim SingleInstance::claim(int patienceMs)
{
    const QDeadlineTimer patience(patienceMs);
    for (;;) {
        // The lock free: whatever socket is there was left by a program that is gone.
        if (tryLock()) {
            if (!listen())
                qWarning("Zembra: the socket for later launches can't be made; they will say this one isn't answering");
            return Claim::first;
        }
        // A program holds it: it answers, or is still starting, ending, stopped or busy. One
        // that took the connection but doesn't answer has the rest of the patience; one that
        // takes no connection at all for as long is on its way out.
        const Answer answer = ask(std::max(remaining(patience), 100));
        if (answer == Answer::window)
            return Claim::handedOver;
        // It said so itself: no need to wait out the patience.
        if (answer == Answer::asking)
            return Claim::ending;
        if (patience.hasExpired())
            return answer == Answer::none ? Claim::ending : Claim::notAnswering;
        QThread::msleep(100);
    }
}

SingleInstance::Claim SingleInstance::claimAfterEnd(const std::function<bool()>& wait)
{
    for (;;) {
        const Claim now = claim(0);
        if (now != Claim::ending)
            return now;
        if (!wait())
            return Claim::ending;
    }
}

QString SingleInstance::defaultSocketPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/zembra-%1.socket").arg(getuid());
}

bool SingleInstance::handOver(int timeoutMs) { return ask(timeoutMs) == Answer::window; }

SingleInstance::Answer SingleInstance::ask(int timeoutMs)
{
    endingAsks_.reset();
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(remaining(deadline)))
        return socket.error() == QLocalSocket::SocketTimeoutError ? Answer::silent : Answer::none;
    // Closed by the program before it answered: it took no launch.
    const auto unanswered = [&socket] {
        return socket.state() == QLocalSocket::UnconnectedState ? Answer::none : Answer::silent;
    };
    socket.write(request);
    if (!socket.waitForBytesWritten(remaining(deadline)))
        return unanswered();
    QByteArray answer;
    while (!answer.endsWith('\n')) {
        if (!socket.waitForReadyRead(remaining(deadline)))
            return unanswered();
        answer += socket.readAll();
    }
    if (answer.startsWith(asking)) {
        endingAsks_ = placeIn(answer);
        return Answer::asking;
    }
    if (answer != acknowledgement)
        return Answer::silent;
    // Still waiting: the program may open the window now.
    socket.write(confirmation);
    if (!socket.waitForBytesWritten(remaining(deadline)))
        return unanswered();
    socket.disconnectFromServer();
    return Answer::window;
}

bool SingleInstance::listen()
{
    asking_ = {};
    return serve();
}

bool SingleInstance::serve()
{
    if (server_)
        return true;
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path_)) {
        // Nobody answered handOver, so a socket file here is left over from a crash.
        QLocalServer::removeServer(path_);
        if (!server->listen(path_)) {
            delete server;
            return false;
        }
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::stopListening()
{
    // Closing the server takes its socket away: later launches find nobody to ask, while the
    // lock tells them a program is still there. A launch half way through its asking is
    // dropped with the server's connections and asks again.
    delete server_;
    server_ = nullptr;
    asking_ = {};
}

void SingleInstance::tellAsking(std::function<QRect()> place)
{
    // A launch half way through asking for a window is dropped, as by stopListening(): nothing
    // is opened for it while the end waits.
    if (server_ && !asking_)
        stopListening();
    asking_ = std::move(place);
    if (!serve())
        qWarning("Zembra: the socket for later launches can't be made; they won't learn that a question waits");
}

void SingleInstance::holdUntilExit()
{
    stopListening();
    // The lock's descriptor is left open on purpose: the system closes it, and frees the lock,
    // only when the process has ended.
    lockFd_ = -1;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto asked = std::make_shared<bool>(false);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, asked] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(request.size() + 1);
                if (!*asked && line == request && asking_) {
                    socket->write(askingLine(asking_()));
                    socket->disconnectFromServer();
                    return;
                }
                if (!*asked && line == request) {
                    *asked = true;
                    socket->write(acknowledgement);
                    socket->flush();
                    continue;
                }
                // A launch that gave up closed its end instead, and nothing is opened for it.
                if (*asked && line == confirmation)
                    Q_EMIT newWindowRequested();
                socket->disconnectFromServer();
                return;
            }
        });
    }
}

}  // namespace zembra
