// Exchanges the author's GigaChat Authorization Key for short-lived access tokens: one OAuth
// request however many callers ask at once, the token kept until a minute before it expires,
// and refreshed in the background before then (again every 30 s while that fails).
#pragma once

#include "core/base/morvane_exception.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
template <typename T> class QPromise;

namespace morvane {

class StreamingHttpCall;

// A failure of GigaChat told in Russian; its text form is the message.
MORVANE_DECLARE_EXCEPTION(GigaChatException, MorvaneException)

class GigaChatTokenManager : public QObject
{
public:
    GigaChatTokenManager(QString authorizationKey, QString scope, QNetworkAccessManager *network,
        QUrl authUrl, QSslConfiguration tls, std::function<qint64()> nowMs = {},
        QObject *parent = nullptr);
    ~GigaChatTokenManager() override;

    QFuture<QString> accessToken(bool forceRefresh = false);
    // Forgets the token and its expiry.
    void invalidate();
    // Every later accessToken() fails.
    void close();

    // How long after a failed background refresh the next one runs; tests shorten it.
    void setRetryDelayMs(qint64 delay) { m_retryDelayMs = delay; }

    std::optional<qint64> expiresAtMs() const { return m_expiresAtMs; }
    // In how many milliseconds the background refresh runs; -1 when none is planned.
    int scheduledRefreshMs() const { return m_timer.isActive() ? m_timer.interval() : -1; }

    // "Basic " + key unless the key already starts with it, in any case.
    static QByteArray authorizationHeader(const QString &key);
    // Seconds below 10^12, else milliseconds; a missing or past expiry is now + 30 minutes.
    static qint64 expiryFrom(const QByteArray &body, qint64 nowMs);

private:
    void refresh();
    void settle(const QString &token, std::exception_ptr failure);
    void schedule(qint64 delayMs);

    QString m_authorizationKey;
    QString m_scope;
    QNetworkAccessManager *m_network;
    QUrl m_authUrl;
    QSslConfiguration m_tls;
    std::function<qint64()> m_nowMs;
    std::optional<QString> m_token;
    std::optional<qint64> m_expiresAtMs;
    QList<std::shared_ptr<QPromise<QString>>> m_waiters;
    qint64 m_retryDelayMs = 30000;
    bool m_refreshing = false;
    bool m_closed = false;
    QTimer m_timer;
    StreamingHttpCall *m_call = nullptr;
};

} // namespace morvane
