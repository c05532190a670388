/*
 * Checks a process id by sending signal 0, which delivers nothing.
 */
#include "core/base/process_liveness.h"

#include <cerrno>
#include <limits>
#include <signal.h>
#include <unistd.h>

namespace morvane {

bool processIsRunning(qint64 pid)
{
    // kill() takes zero and negative ids as process groups.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // EPERM still proves the process exists.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

qint64 currentProcessId()
{
    return qint64(::getpid());
}

} // namespace morvane
