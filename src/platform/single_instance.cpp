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

namespace zembra {
namespace {

const QByteArray request = "new-window\n";
const QByteArray acknowledgement = "ok\n";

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
        // A program holds it: it answers, or is still starting, stopped or busy.
        if (handOver(int(std::clamp<qint64>(patience.remainingTime(), 100, 3000))))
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
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (!answer.endsWith('\n')) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
        answer += socket.readAll();
    }
    return answer == acknowledgement;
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
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine(request.size() + 1);
            if (line == request) {
                socket->write(acknowledgement);
                socket->flush();
                Q_EMIT newWindowRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

}  // namespace zembra
