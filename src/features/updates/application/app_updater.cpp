/*
 * Sets the platform updater up in a chain of asynchronous steps and runs quiet and interactive
 * checks through it. Both kinds of check first call start() and then wait in whenSetUp(), so they
 * work whether set-up is still to come, under way or done. A quiet check gets its answer from the
 * adapter's listener events, from an error or from the time limit, whichever comes first;
 * resolve() gives that answer to all who wait.
 */
#include "features/updates/application/app_updater.h"

#include "core/base/delivered_to.h"
#include "core/base/log.h"
#include "core/text/after_colon.h"
#include "features/project/domain/error_text.h"

#include <QTimer>

namespace morvane {

namespace {

const QString kLogPrefix = QStringLiteral("AppUpdater: ");

void logLine(const QString &text)
{
    qCInfo(lcApp).noquote() << kLogPrefix + text;
}

} // namespace

AppUpdater::AppUpdater(UpdaterAdapter &adapter, std::optional<QUrl> feedUrl, QObject *parent)
    : QObject(parent)
    , m_adapter(adapter)
    , m_feedUrl(std::move(feedUrl))
    , m_quietLimitTimer(new QTimer(this))
{
    // Bounds a quiet check: if the adapter never reports back, the waiting callers get a failure
    // instead of hanging.
    m_quietLimitTimer->setSingleShot(true);
    connect(m_quietLimitTimer, &QTimer::timeout, this,
            [this] { resolve(UpdateCheckOutcome::failed); });
}

AppUpdater::~AppUpdater()
{
    // Answers callers of a quiet check still pending; otherwise their promises would be destroyed
    // unfinished and their futures cancelled without a result.
    resolve(UpdateCheckOutcome::failed);
}

QFuture<void> AppUpdater::start()
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> result = done->future();
    // Registered before setUp(), which may finish at once. A later call finds m_started set and
    // only waits, or completes immediately when set-up is over.
    whenSetUp([done] { done->finish(); });
    if (!m_started) {
        m_started = true;
        setUp();
    }
    return result;
}

void AppUpdater::whenSetUp(std::function<void()> next)
{
    if (m_setUpDone)
        next();
    else
        m_setUpWaiters.append(std::move(next));
}

void AppUpdater::finishSetUp(bool enabled)
{
    // Both flags are set before the waiters run, since they read m_enabled. The list is emptied
    // first: a waiter that calls whenSetUp() again is then run directly and does not change the
    // list being walked.
    m_enabled = enabled;
    m_setUpDone = true;
    const auto waiters = std::exchange(m_setUpWaiters, {});
    for (const auto &next : waiters)
        next();
}

// The steps run strictly in turn: signature check, listener, feed address, check interval. Each
// step starts in the continuation of the one before, and every path ends in one finishSetUp(),
// because without it the callers in whenSetUp() would wait for good.
void AppUpdater::setUp()
{
    if (!m_feedUrl) {
        logLine(QStringLiteral("обновления выключены — адрес фида обновлений не задан."));
        finishSetUp(false);
        return;
    }
    const auto failed = [this](const std::exception_ptr &error) {
        logLine(afterColon(QStringLiteral("не удалось запустить обновления"), errorText(error)));
        finishSetUp(false);
    };
    // Errors come in two ways: the adapter may throw during the call itself, which this block
    // catches, or store the error in its future, where the continuation meets it.
    try {
        deliveredTo(this, m_adapter.configureSecurity())
            .andThen([this, failed](QFuture<bool> security) {
                try {
                    if (!security.result()) {
                        logLine(
                            QStringLiteral("обновления выключены — проверка подписи недоступна."));
                        finishSetUp(false);
                        return;
                    }
                    m_adapter.addListener(this);
                    deliveredTo(this, m_adapter.setFeedUrl(*m_feedUrl))
                        .andThen([this, failed](QFuture<void> feed) {
                            try {
                                // The future carries no value; waiting on it serves to rethrow a
                                // stored error, so that the next step is not started after a
                                // failure.
                                feed.waitForFinished();
                                deliveredTo(this,
                                    m_adapter.setScheduledCheckInterval(
                                        kScheduledUpdateCheckInterval))
                                    .andThen([this, failed](QFuture<void> interval) {
                                        try {
                                            interval.waitForFinished();
                                            // Only here do updates become enabled, after the
                                            // interval of 21600 seconds, six hours, has been
                                            // accepted.
                                            finishSetUp(true);
                                        } catch (...) {
                                            failed(std::current_exception());
                                        }
                                    });
                            } catch (...) {
                                failed(std::current_exception());
                            }
                        });
                } catch (...) {
                    failed(std::current_exception());
                }
            });
    } catch (...) {
        failed(std::current_exception());
    }
}

QFuture<UpdateCheckOutcome> AppUpdater::checkQuietly()
{
    auto answer = std::make_shared<QPromise<UpdateCheckOutcome>>();
    answer->start();
    QFuture<UpdateCheckOutcome> result = answer->future();
    // Started first, so that set-up finishing at once still finds the caller waiting.
    start();
    whenSetUp([this, answer] {
        // With updates off the adapter is not asked, and the caller gets a failure right away.
        if (!m_enabled) {
            answer->addResult(UpdateCheckOutcome::failed);
            answer->finish();
            return;
        }
        // Joins the list before the pending test: if two callers ask in a row, the second is added
        // and returns, and a single adapter call answers both.
        m_quietWaiters.append(answer);
        if (m_quietCheckPending)
            return;
        // Marked as pending before the adapter is asked, since resolve() ignores an answer that
        // comes while nothing is pending.
        m_quietCheckPending = true;
        const quint64 number = ++m_quietCheckNumber;
        m_quietLimitTimer->start(m_quietCheckLimit);
        // Say check 1 hits the limit and check 2 starts: a late error of check 1 still carries
        // number 1, differs from the current 2 and is only logged.
        const auto failed = [this, number](const std::exception_ptr &error) {
            logLine(afterColon(QStringLiteral("проверка не удалась"), errorText(error)));
            // A check that was already given up on must not end a newer one.
            if (m_quietCheckPending && number == m_quietCheckNumber)
                resolve(UpdateCheckOutcome::failed);
        };
        try {
            deliveredTo(this, m_adapter.checkForUpdates(true))
                .andThen([failed](QFuture<void> started) {
                    try {
                        // Success here means only that the check has started; the callers keep
                        // waiting for a listener event or the time limit.
                        started.waitForFinished();
                    } catch (...) {
                        failed(std::current_exception());
                    }
                });
        } catch (...) {
            failed(std::current_exception());
        }
    });
    return result;
}

QFuture<void> AppUpdater::checkInteractively()
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> result = done->future();
    start();
    whenSetUp([this, done] {
        if (!m_enabled) {
            done->finish();
            return;
        }
        // An error is logged and the future still finishes normally, so the caller learns that the
        // attempt is over but not that it failed.
        const auto failed = [done](const std::exception_ptr &error) {
            logLine(afterColon(QStringLiteral("проверка не удалась"), errorText(error)));
            done->finish();
        };
        try {
            deliveredTo(this, m_adapter.checkForUpdates(false))
                .andThen([done, failed](QFuture<void> started) {
                    try {
                        started.waitForFinished();
                        done->finish();
                    } catch (...) {
                        failed(std::current_exception());
                    }
                });
        } catch (...) {
            failed(std::current_exception());
        }
    });
    return result;
}

void AppUpdater::updaterFailed(const QString &message)
{
    logLine(message);
    resolve(UpdateCheckOutcome::failed);
}

void AppUpdater::updateFound()
{
    // Sent whether or not a quiet check is pending, so a find by a scheduled check is announced
    // too.
    emit updateAvailable();
    resolve(UpdateCheckOutcome::updateAvailable);
}

void AppUpdater::noUpdateFound()
{
    resolve(UpdateCheckOutcome::upToDate);
}

void AppUpdater::resolve(UpdateCheckOutcome outcome)
{
    // Events also come from scheduled and interactive checks, and an answer may follow the time
    // limit; with no quiet check pending they change nothing here.
    if (!m_quietCheckPending)
        return;
    m_quietCheckPending = false;
    m_quietLimitTimer->stop();
    // The state is reset and the list taken out before anyone is told: finishing a promise may run
    // code that calls checkQuietly() again, and that caller belongs to a new check, not to this
    // outcome.
    const auto waiters = std::exchange(m_quietWaiters, {});
    for (const auto &waiter : waiters) {
        waiter->addResult(outcome);
        waiter->finish();
    }
}

} // namespace morvane
