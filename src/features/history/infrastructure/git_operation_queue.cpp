/*
 * Serialises work per folder key. submit appends an operation to its key's deque and then watches
 * its gate; openGate launches it if it is at the front, and finishTurn removes the ended front and
 * launches the next one if its gate is open. So either of two events can start an operation, and
 * the started flag, read and set under m_mutex, lets just one of them do it. A running operation
 * stays at the front until its turn ends. launch is called with the mutex released, since it can
 * lead straight back into finishTurn, which locks it again.
 */
#include "features/history/infrastructure/git_operation_queue.h"

#include "features/history/infrastructure/git_engine_exception.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>

namespace morvane {
namespace {

// A gate that was cancelled did not bring the history back either: going on would build a new
// history over the missing one.
std::exception_ptr failureOf(const QFuture<void> &future)
{
    try {
        // The gate has finished by now, so this does not block; it is called because it rethrows
        // the exception stored in the future.
        QFuture<void>(future).waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    if (future.isCanceled())
        return std::make_exception_ptr(GitEngineException(
                QStringLiteral("История проекта ещё не восстановлена из файла проекта.")));
    return nullptr;
}

} // namespace

GitOperationQueue &GitOperationQueue::shared()
{
    static GitOperationQueue queue;
    return queue;
}

QString GitOperationQueue::queueKey(const QString &folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

void GitOperationQueue::afterGate(
    const QFuture<void> &gate, std::function<void(std::exception_ptr)> open)
{
    if (gate.isFinished()) {
        open(failureOf(gate));
        return;
    }
    auto *watcher = new QFutureWatcher<void>();
    QObject::connect(
        watcher, &QFutureWatcher<void>::finished, watcher, [watcher, open = std::move(open)] {
            open(failureOf(watcher->future()));
            watcher->deleteLater();
        });
    // Set after the connection is made, so that a gate finishing in between is still reported.
    watcher->setFuture(gate);
}

void GitOperationQueue::submit(const QString &key, const OperationPtr &operation,
                               const QFuture<void> &gate)
{
    {
        QMutexLocker lock(&m_mutex);
        // Queued before the gate is watched: a finished gate calls openGate at once, which expects
        // to find the operation in the deque.
        m_queues[key].push_back(operation);
    }
    afterGate(gate,
        [this, key, operation](std::exception_ptr error) { openGate(key, operation, error); });
}

void GitOperationQueue::openGate(const QString &key, const OperationPtr &operation,
                                 std::exception_ptr error)
{
    {
        QMutexLocker lock(&m_mutex);
        operation->gateOpen = true;
        operation->gateError = error;
        const auto &queue = m_queues[key];
        // Not its turn yet: gateOpen is already recorded, and finishTurn launches it when it
        // reaches the front.
        if (queue.empty() || queue.front() != operation || operation->started)
            return;
        operation->started = true;
    }
    launch(key, operation);
}

void GitOperationQueue::finishTurn(const QString &key)
{
    OperationPtr next;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_queues.find(key);
        if (it == m_queues.end())
            return;
        it->pop_front();
        if (it->empty()) {
            m_queues.erase(it);
            return;
        }
        next = it->front();
        if (!next->gateOpen || next->started)
            return;
        next->started = true;
    }
    launch(key, next);
}

void GitOperationQueue::launch(const QString &key, const OperationPtr &operation)
{
    // A failed gate needs no worker, but the turn must still be passed on, or the operations
    // behind it would wait forever.
    if (operation->gateError) {
        operation->fail(operation->gateError);
        finishTurn(key);
        return;
    }
    operation->run([this, key] { finishTurn(key); });
}

} // namespace morvane
