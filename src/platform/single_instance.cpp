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
        // A program holds it: it answers, or is still starting, stopped or busy. One that
        // took the connection but doesn't answer has the rest of the patience.
        if (handOver(std::max(remaining(patience), 100)))
            return Claim::handedOver;
        if (patience.hasExpired())
            return Claim::notAnswering;
        QThread::msleep(100);
    }
}

QString SingleInstance::defaultSocketPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/zembra-%1.socket").arg(getuid());
}

bool SingleInstance::handOver(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(remaining(deadline)))
        return false;
    socket.write(request);
    if (!socket.waitForBytesWritten(remaining(deadline)))
        return false;
    QByteArray answer;
    while (!answer.endsWith('\n')) {
        if (!socket.waitForReadyRead(remaining(deadline)))
            return false;
        answer += socket.readAll();
    }
    if (answer != acknowledgement)
        return false;
    // Still waiting: the program may open the window now.
    socket.write(confirmation);
    if (!socket.waitForBytesWritten(remaining(deadline)))
        return false;
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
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

void SingleInstance::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto asked = std::make_shared<bool>(false);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, asked] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(request.size() + 1);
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
