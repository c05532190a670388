// Ownership of a QObject that may be let go while a signal of it, or of one of its children, is
// still being delivered (a network manager whose reply ends a run): it is deleted on the next
// turn of the event loop, never under the signal.
#pragma once

#include <QObject>

#include <memory>

namespace morvane {

struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

template <typename T> using DeletedLater = std::unique_ptr<T, DeleteLater>;

} // namespace morvane
