#include "core/base/background.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace morvane {

QFuture<void> ownCopyOf(const QFuture<void> &shared, QObject *context)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto *watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, promise, shared] {
        watcher->deleteLater();
        try {
            QFuture<void>(shared).waitForFinished();
            if (shared.isCanceled())
                promise->future().cancel();
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    watcher->setFuture(shared);
    return promise->future();
}

void afterNextFrame(QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(0, context, std::move(fn));
}

} // namespace morvane
