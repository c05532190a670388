// Whether a process left a mark that still matters: the temporary files and working folders of a
// process that no longer runs may go.
#pragma once

#include <QtGlobal>

namespace morvane {

// True when a process with this id runs (a reused id counts as running: removing by mistake is
// what must not happen).
bool processIsRunning(qint64 pid);

// This process's id.
qint64 currentProcessId();

} // namespace morvane
