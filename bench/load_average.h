#pragma once

#include <QFile>

namespace zembra::bench {

// The one-minute load average, reported with every figure that a busy machine would skew.
inline double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

}  // namespace zembra::bench
