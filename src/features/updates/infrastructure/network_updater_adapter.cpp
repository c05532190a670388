/*
 * Downloads the update feed, compares its releases with the running version and tells the
 * listeners the result. A check starts in checkForUpdates, by call or from the timer, and the
 * reply's finished signal leads to finishCheck, which sends the events. m_reply marks the running
 * check and keeps a second one from starting; m_abortReason carries the cause of an aborted
 * download to finishCheck. The feed address has to be set before the first check or timer tick,
 * since checkForUpdates throws without one.
 */
#include "features/updates/infrastructure/network_updater_adapter.h"

#include "core/base/morvane_exception.h"
#include "core/text/after_colon.h"
#include "features/project/domain/error_text.h"
#include "features/updates/domain/appcast.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTimer>

namespace morvane {

namespace {

const QString kHttps = QStringLiteral("https");

bool isSecureAddress(const QUrl &url)
{
    return url.isValid() && url.scheme() == kHttps && !url.host().isEmpty();
}

} // namespace

std::optional<QUrl> updateFeedUrlFromEnvironment()
{
    const QString text = qEnvironmentVariable(kUpdateFeedVariable).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Text that fails strict parsing comes back as an invalid URL, not as nothing, so a wrong
    // address stays distinct from an unset one; setFeedUrl refuses it.
    return QUrl(text, QUrl::StrictMode);
}

NetworkUpdaterAdapter::NetworkUpdaterAdapter(QString runningVersion, int runningBuild,
                                             QObject *parent)
    : QObject(parent)
    , m_runningVersion(std::move(runningVersion))
    , m_runningBuild(runningBuild)
    , m_network(new QNetworkAccessManager(this))
    , m_schedule(new QTimer(this))
    , m_ssl(QSslConfiguration::defaultConfiguration())
{
    connect(m_schedule, &QTimer::timeout, this, [this] { checkForUpdates(true); });
}

NetworkUpdaterAdapter::~NetworkUpdaterAdapter()
{
    // Disconnected first, because abort() emits finished, and finishCheck would then call the
    // listeners from an adapter that is being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void NetworkUpdaterAdapter::setSslConfiguration(const QSslConfiguration &configuration)
{
    m_ssl = configuration;
    // Set after the copy, so a configuration that turns verification off cannot carry that over.
    // Requests take the new settings from the next check on.
    m_ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

QFuture<bool> NetworkUpdaterAdapter::configureSecurity()
{
    // Nothing is ever installed from the feed, so the only safety needed is a verified TLS
    // connection to it.
    return QtFuture::makeReadyFuture(QSslSocket::supportsSsl());
}

void NetworkUpdaterAdapter::addListener(UpdaterEventListener *listener)
{
    if (listener && !m_listeners.contains(listener))
        m_listeners.append(listener);
}

QFuture<void> NetworkUpdaterAdapter::setFeedUrl(const QUrl &url)
{
    if (!isSecureAddress(url)) {
        throw MorvaneException(QStringLiteral(
            "Адрес фида обновлений должен быть защищённым адресом https://."));
    }
    m_feedUrl = url;
    return QtFuture::makeReadyFuture();
}

QFuture<void> NetworkUpdaterAdapter::setScheduledCheckInterval(std::chrono::seconds interval)
{
    // Starting a running timer begins the wait anew, and the first check comes after one full
    // interval; zero or less ends the schedule.
    if (interval.count() > 0)
        m_schedule->start(std::chrono::duration_cast<std::chrono::milliseconds>(interval));
    else
        m_schedule->stop();
    return QtFuture::makeReadyFuture();
}

QFuture<void> NetworkUpdaterAdapter::checkForUpdates(bool)
{
    // There are no updater windows on this platform: both kinds of check report through events.
    if (m_feedUrl.isEmpty())
        throw MorvaneException(QStringLiteral("Адрес фида обновлений не задан."));
    if (m_reply)
        return QtFuture::makeReadyFuture();

    QNetworkRequest request(m_feedUrl);
    request.setSslConfiguration(m_ssl);
    // Under this policy a redirect waits until redirectAllowed is emitted, which lets the handler
    // below look at the target first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(kFeedTransferTimeoutMs);
    request.setRawHeader("Accept", "application/rss+xml, application/xml, text/xml");
    m_abortReason.reset();
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl &target) {
        if (isSecureAddress(target)) {
            emit reply->redirectAllowed();
            return;
        }
        // Stored before abort(), which may emit finished before it returns; finishCheck reads the
        // reason there.
        m_abortReason = QStringLiteral(
            "Фид обновлений перенаправляет на незащищённый адрес, проверка прервана.");
        reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (received > kMaxFeedBytes && !m_abortReason) {
            m_abortReason = QStringLiteral("Фид обновлений слишком велик, проверка прервана.");
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishCheck(reply); });
    return QtFuture::makeReadyFuture();
}

void NetworkUpdaterAdapter::finishCheck(QNetworkReply *reply)
{
    reply->deleteLater();
    // Cleared before the listeners are told, so that one of them can start the next check from its
    // event.
    if (m_reply == reply)
        m_reply = nullptr;
    // Comes before the error test: an aborted reply also has an error, whose general text would
    // hide the reason. exchange() moves the text out, so the message stays valid even when a
    // listener starts a check that resets m_abortReason.
    if (m_abortReason) {
        notifyFailed(*std::exchange(m_abortReason, std::nullopt));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        notifyFailed(
            afterColon(QStringLiteral("Не удалось получить фид обновлений"), reply->errorString()));
        return;
    }
    // One byte over the limit is enough to tell: a feed of exactly 1048576 bytes passes, while
    // 1048577 bytes read mean it is too large.
    const QByteArray document = reply->read(kMaxFeedBytes + 1);
    if (document.size() > kMaxFeedBytes) {
        notifyFailed(QStringLiteral("Фид обновлений слишком велик, проверка прервана."));
        return;
    }
    bool newer = false;
    try {
        newer = appcastOffersUpdate(parseAppcast(document), m_runningVersion, m_runningBuild);
    } catch (...) {
        notifyFailed(errorText(std::current_exception()));
        return;
    }
    // A listener may drop itself while being told; iterate over a copy.
    const auto listeners = m_listeners;
    for (UpdaterEventListener *listener : listeners) {
        if (newer)
            listener->updateFound();
        else
            listener->noUpdateFound();
    }
}

void NetworkUpdaterAdapter::notifyFailed(const QString &message)
{
    // A copy, so that a listener adding another one does not change the list under the loop.
    const auto listeners = m_listeners;
    for (UpdaterEventListener *listener : listeners)
        listener->updaterFailed(message);
}

} // namespace morvane
