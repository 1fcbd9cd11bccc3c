/*
 * Finds the video device nodes under a directory and tries to open each one for reading and
 * writing without blocking. The first node that opens settles the answer as authorised. Only
 * permission errors count towards denial.
 */
#include "platform/camera_access.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zembra::CameraAccess {

CameraPermission probe(const QString& devDir)
{
    const QStringList nodes = QDir(devDir).entryList({QStringLiteral("video*")}, QDir::System | QDir::Files);
    bool refused = false;
    for (const QString& node : nodes) {
        const QByteArray path = QDir(devDir).filePath(node).toLocal8Bit();
        const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return CameraPermission::authorized;
        }
        // Other errors, such as a busy node, neither authorise nor refuse. So one busy node and
        // one refused node, with none opening, still give denied.
        if (errno == EACCES || errno == EPERM)
            refused = true;
    }
    return refused ? CameraPermission::denied : CameraPermission::authorized;
}

}  // namespace zembra::CameraAccess
