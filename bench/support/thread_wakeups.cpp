/*
 * Reads each thread's status file under /proc/self/task and adds its voluntary switches to the
 * window's total or the others'; the counts run from each thread's start, so a span is measured by
 * subtracting two calls.
 */
#include "support/thread_wakeups.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace morvane::bench {

Wakeups wakeupsSoFar(const QString &skipped)
{
    Wakeups counted;
    // On Linux the main thread's id equals the process id.
    const QString main = QString::number(getpid());
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        // A thread may end between the listing and this open; its count is then left out.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        QString name;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                name = QString::fromUtf8(line.mid(5).trimmed());
            if (!line.startsWith("voluntary_ctxt_switches:"))
                continue;
            const qint64 count = line.mid(24).trimmed().toLongLong();
            if (!skipped.isEmpty() && name == skipped)
                continue;
            (task == main ? counted.window : counted.others) += count;
            counted.threads[task + u' ' + name] = count;
        }
    }
    return counted;
}

} // namespace morvane::bench
