#include "core/base/local_time_zone.h"

#include <cstdlib>
#include <ctime>

namespace morvane {

void pinLocalTimeZone()
{
    if (std::getenv("TZ"))
        return;
    // The leading colon names a zone file; this one is what glibc reads when TZ is unset.
    ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

} // namespace morvane
