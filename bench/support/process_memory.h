// The memory of this process as the kernel counts it, for benchmarks that run their work in a
// process of its own.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// "VmHWM" (the peak) or "VmRSS" (now) of this process, in MiB; -1 when unknown.
inline double residentMiB(const QByteArray &field = "VmHWM:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}
