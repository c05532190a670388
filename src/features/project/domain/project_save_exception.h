// The failure of an operation on an open project (reading, saving, opening); its one Russian
// message is shown to the author as it is.
#pragma once

#include "core/base/morvane_exception.h"

namespace morvane {

MORVANE_DECLARE_EXCEPTION(ProjectSaveException, MorvaneException)

} // namespace morvane
