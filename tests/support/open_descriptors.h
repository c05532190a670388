// The process's open file descriptors, read from the kernel's own list of them.
#pragma once

#include <QString>

namespace morvane::test {

// How many of this process's descriptors are open on a file at `path` or under it; a file that
// was removed or replaced while open counts too.
int descriptorsOpenUnder(const QString &path);

} // namespace morvane::test
