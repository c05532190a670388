// Keeps the application up to date: sets the platform updater up once, lets it check on its own
// schedule, and offers an interactive check (the menu command) and a quiet one (the about sheet).
#pragma once

#include "features/updates/application/updater_adapter.h"
#include "features/updates/domain/update_check_outcome.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace morvane {

inline constexpr std::chrono::seconds kScheduledUpdateCheckInterval{21600};
inline constexpr std::chrono::milliseconds kQuietCheckLimit{30000};
// How long after the splash the updater is set up.
inline constexpr std::chrono::milliseconds kUpdaterStartDelay{30000};

class AppUpdater : public QObject, private UpdaterEventListener
{
    Q_OBJECT

public:
    // `adapter` is not owned and must outlive the updater. Without a feed address updates stay
    // off: there is nowhere to ask.
    AppUpdater(UpdaterAdapter &adapter, std::optional<QUrl> feedUrl, QObject *parent = nullptr);
    ~AppUpdater() override;

    bool isStarted() const { return m_started; }
    bool isEnabled() const { return m_enabled; }

    // Completes once set-up has been tried; later calls join the first.
    QFuture<void> start();
    // Every caller while one check is pending shares that check and its outcome.
    QFuture<UpdateCheckOutcome> checkQuietly();
    // Completes once the check has been started.
    QFuture<void> checkInteractively();

    void setQuietCheckLimit(std::chrono::milliseconds limit) { m_quietCheckLimit = limit; }

signals:
    void updateAvailable();

private:
    void updaterFailed(const QString &message) override;
    void updateFound() override;
    void noUpdateFound() override;

    // A future takes one continuation only, so everyone who waits is kept here and told in turn.
    void whenSetUp(std::function<void()> next);
    void setUp();
    void finishSetUp(bool enabled);
    void resolve(UpdateCheckOutcome outcome);

    UpdaterAdapter &m_adapter;
    std::optional<QUrl> m_feedUrl;
    bool m_started = false;
    bool m_setUpDone = false;
    bool m_enabled = false;
    QList<std::function<void()>> m_setUpWaiters;
    // The pending quiet check: its number (so that an answer to an older one is told apart) and
    // the callers waiting for it.
    bool m_quietCheckPending = false;
    quint64 m_quietCheckNumber = 0;
    QList<std::shared_ptr<QPromise<UpdateCheckOutcome>>> m_quietWaiters;
    QTimer *m_quietLimitTimer;
    std::chrono::milliseconds m_quietCheckLimit = kQuietCheckLimit;
};

} // namespace morvane
