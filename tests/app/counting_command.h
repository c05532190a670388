// A command handler that only counts its runs, for tests of which commands are bound.
#pragma once

#include "app/app_commands.h"

namespace morvane::test {

inline AppCommandHandler counting(int *calls)
{
    return [calls] {
        ++*calls;
        return QtFuture::makeReadyFuture();
    };
}

} // namespace morvane::test
