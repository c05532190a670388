// Helpers of the tests that create, open and change projects on real files: the save dialog's
// answer given in advance, and the result of a project operation once it has completed.
#pragma once

#include "support/answered_save_location.h"
#include "support/future_wait.h"

#include <QFuture>
#include <QStringList>

#include <type_traits>

namespace morvane::test {

// The operation's result once its completion has come through the event loop; its failure is
// thrown.
template<typename T>
T await(QFuture<T> future)
{
    settle(future);
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

} // namespace morvane::test
