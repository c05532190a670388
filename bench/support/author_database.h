// The per-user database of a benchmark's process as an author's is before an action: the book on
// the shelf and, for a start, the book to reopen, with the tables an earlier run of the program
// made.
#pragma once

#include <QString>

namespace morvane::bench {

// Written through the program's own stores, in the user folder the process was given.
void prepareUserDatabase(const QString &file, bool reopenAtStart);

} // namespace morvane::bench
