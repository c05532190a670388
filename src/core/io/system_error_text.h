// The author reads why a file could not be read or written in Russian: the system's own wording
// ("No space left on device") depends on the machine's language and goes only to the debug log.
#pragma once

#include <QString>

class QFileDevice;

namespace morvane {

// The reason for the system error `errorNumber` (an errno value) as a Russian phrase that follows
// a colon: "на диске не осталось места". Logs the system's text.
QString russianSystemError(int errorNumber);

// The same for a file that has just failed to open, read or write.
QString russianFileError(const QFileDevice &file);

} // namespace morvane
