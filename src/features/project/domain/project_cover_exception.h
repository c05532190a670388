// A picked picture could not become a cover; the settings sheet shows the message as it is.
#pragma once

#include "core/base/morvane_exception.h"

namespace morvane {

MORVANE_DECLARE_EXCEPTION(ProjectCoverException, MorvaneException)

} // namespace morvane
