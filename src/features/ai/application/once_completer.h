// An answer that is given once: the first answer completes the future, later ones are ignored.
// Hands out its future once, to the one waiter.
#pragma once

#include <QFuture>
#include <QPromise>

#include <memory>

namespace morvane {

template<typename T>
class OnceCompleter
{
public:
    OnceCompleter()
        : m_promise(std::make_shared<QPromise<T>>())
    {
        m_promise->start();
    }

    QFuture<T> future() const { return m_promise->future(); }
    bool isAnswered() const { return m_promise->future().isFinished(); }
    void answer(const T &value)
    {
        if (isAnswered())
            return;
        m_promise->addResult(value);
        m_promise->finish();
    }

private:
    std::shared_ptr<QPromise<T>> m_promise;
};

} // namespace morvane
