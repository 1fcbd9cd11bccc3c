#include "platform/system_memory.h"

#include <QByteArray>
#include <QFile>

namespace zembra::SystemMemory {

std::optional<qint64> availableBytes()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // /proc files report no size, so QFile takes them as at their end from the start: read
    // until the read itself finds the end.
    const QByteArray text = file.readAll();
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        const QList<QByteArray> fields = line.mid(13).simplified().split(' ');
        bool ok = false;
        const qint64 kibibytes = fields.value(0).toLongLong(&ok);
        if (!ok || kibibytes < 0 || fields.value(1) != "kB")
            return std::nullopt;
        return kibibytes * 1024;
    }
    return std::nullopt;
}

}  // namespace zembra::SystemMemory
