#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace zembra {

// One running program per user: a later launch asks the running one, over a local socket in
// the user's private runtime folder, to open a new main window, and then quits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // <user runtime folder>/zembra-<user id>.socket
    static QString defaultSocketPath();

    // Asks a running instance for a new window; true once it acknowledged.
    bool handOver(int timeoutMs = 3000);
    // Answers later launches from now on; false when the socket can't be made. A socket left
    // by a program that is gone is replaced.
    bool listen();

Q_SIGNALS:
    void newWindowRequested();

private:
    void accept();

    QString path_;
    QLocalServer* server_ = nullptr;
};

}  // namespace zembra
