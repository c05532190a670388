// The id of a process that has just ended: what a killed run leaves in its marks.
#pragma once

#include <QProcess>
#include <QtGlobal>

namespace morvane::test {

inline qint64 endedProcessId()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    process.waitForStarted(-1);
    const qint64 pid = process.processId();
    process.waitForFinished(-1);
    return pid;
}

} // namespace morvane::test
