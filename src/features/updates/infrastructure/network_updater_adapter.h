// The software updater of this platform: it fetches the update feed over HTTPS, reads it and
// tells whether a newer release exists. It never downloads or runs anything; the author installs
// a new version from the maker's site.
#pragma once

#include "features/updates/application/updater_adapter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace morvane {

// The environment variable that names the feed; a build without it has no updates.
inline constexpr char kUpdateFeedVariable[] = "MORVANE_UPDATE_FEED_URL";
// The feed is a few kilobytes; anything far larger is not a feed.
inline constexpr qint64 kMaxFeedBytes = 1024 * 1024;
inline constexpr int kFeedTransferTimeoutMs = 30000;

// The feed address from the environment, or nothing when it is not set.
std::optional<QUrl> updateFeedUrlFromEnvironment();

class NetworkUpdaterAdapter : public QObject, public UpdaterAdapter
{
    Q_OBJECT

public:
    NetworkUpdaterAdapter(QString runningVersion, int runningBuild, QObject *parent = nullptr);
    ~NetworkUpdaterAdapter() override;

    // Certificate verification stays on whatever is given; tests add their own authority.
    void setSslConfiguration(const QSslConfiguration &configuration);

    QFuture<bool> configureSecurity() override;
    void addListener(UpdaterEventListener *listener) override;
    // Refuses (throws) anything but an https address.
    QFuture<void> setFeedUrl(const QUrl &url) override;
    QFuture<void> setScheduledCheckInterval(std::chrono::seconds interval) override;
    // A check while another runs joins it. Fails at once when no feed is set.
    QFuture<void> checkForUpdates(bool inBackground) override;

    bool isChecking() const { return !m_reply.isNull(); }

private:
    void finishCheck(QNetworkReply *reply);
    void notifyFailed(const QString &message);

    QString m_runningVersion;
    int m_runningBuild;
    QNetworkAccessManager *m_network;
    QTimer *m_schedule;
    QSslConfiguration m_ssl;
    QUrl m_feedUrl;
    QList<UpdaterEventListener *> m_listeners;
    QPointer<QNetworkReply> m_reply;
    std::optional<QString> m_abortReason;
};

} // namespace morvane
