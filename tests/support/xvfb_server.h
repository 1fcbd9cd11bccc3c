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

private:
    QProcess process_;
    QByteArray display_;
};

}  // namespace zembra::test
