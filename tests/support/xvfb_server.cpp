#include "support/xvfb_server.h"

namespace zembra::test {

XvfbServer::XvfbServer()
{
    // A loaded machine can take a while to bring a server up; a failed start is tried once more.
    for (int attempt = 0; attempt < 2 && display_.isEmpty(); ++attempt) {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
        start();
    }
}

void XvfbServer::start()
{
    // The server picks a free display and writes its number to our end of its standard output.
    // It never resets: by default it does when its last client leaves, and a test connecting
    // right then is refused.
    process_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!process_.waitForStarted(30000)) {
        errors_ = process_.errorString().toUtf8();
        return;
    }
    QByteArray out;
    while (!out.contains('\n') && process_.waitForReadyRead(30000))
        out += process_.readAllStandardOutput();
    const QByteArray number = out.trimmed();
    if (!number.isEmpty())
        display_ = ':' + number;
    else
        errors_ = process_.readAllStandardError();
}

XvfbServer::~XvfbServer()
{
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

}  // namespace zembra::test
