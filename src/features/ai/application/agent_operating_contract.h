// The fixed English text that opens the system message of every run, light runs included: how
// the agent works with the author, the book and its tools.
#pragma once

#include <QString>

namespace morvane {

QString agentOperatingContract();

} // namespace morvane
