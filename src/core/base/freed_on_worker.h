// A large value that many hold for a while (a whole book's chapter reads, a scan of the book) and
// whose end must cost the window no turn. Copies share the one value; whoever lets go of the last
// copy, on whatever thread and at whatever moment, the value is freed as letGoOnWorker frees it
// (background.h): on a low-priority worker when that was the window thread. Which holder is last
// does not matter: a future's result store, a step of a chain, the window's own member.
#pragma once

#include "core/base/background.h"

#include <memory>
#include <utility>

namespace morvane {

template <typename T> class FreedOnWorker
{
public:
    explicit FreedOnWorker(T value)
        : m_held(new T(std::move(value)), [](T *held) { letGoOnWorker(std::unique_ptr<T>(held)); })
    { }

    const T &operator*() const { return *m_held; }
    const T *operator->() const { return m_held.get(); }

private:
    std::shared_ptr<const T> m_held;
};

} // namespace morvane
