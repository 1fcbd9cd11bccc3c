#pragma once

#include <QByteArray>
#include <QProcess>

namespace zembra::test {

// A private X server (Xvfb) on a free display for the life of the object.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();

    bool isRunning() const { return !display_.isEmpty(); }
    // ":N", for connections and $DISPLAY.
    const QByteArray& display() const { return display_; }
    // What the server said on failing to start.
    QByteArray errorOutput() const { return errors_; }

private:
    void start();

    QProcess process_;
    QByteArray display_;
    QByteArray errors_;
};

}  // namespace zembra::test
