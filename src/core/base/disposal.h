// Letting go of an owned service that must be disposed of first (its work stopped, its signals
// quiet, its waiters answered) before it is destroyed.
#pragma once

namespace morvane {

template <typename Owner> void disposeAndRelease(Owner &service)
{
    if (service)
        service->dispose();
    service.reset();
}

} // namespace morvane
