// The narrow interface between the application's updater and the software updater of the
// platform: set-up calls, a check, and the events the check reports back.
#pragma once

#include <QFuture>
#include <QString>
#include <QUrl>

#include <chrono>

namespace morvane {

class UpdaterEventListener
{
public:
    virtual ~UpdaterEventListener() = default;

    virtual void updaterFailed(const QString &message) = 0;
    virtual void updateFound() = 0;
    virtual void noUpdateFound() = 0;
};

class UpdaterAdapter
{
public:
    virtual ~UpdaterAdapter() = default;

    // Whether updates can be checked safely at all.
    virtual QFuture<bool> configureSecurity() = 0;
    // `listener` is not owned and must outlive the adapter's checks.
    virtual void addListener(UpdaterEventListener *listener) = 0;
    virtual QFuture<void> setFeedUrl(const QUrl &url) = 0;
    virtual QFuture<void> setScheduledCheckInterval(std::chrono::seconds interval) = 0;
    // A background check reports only through the events; the platform updater may show windows
    // for an interactive one.
    virtual QFuture<void> checkForUpdates(bool inBackground) = 0;
};

} // namespace morvane
