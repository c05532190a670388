/*
 * Gets, keeps and renews the OAuth token. A caller that the kept token cannot serve is queued as a
 * promise; the first one starts refresh(), and settle() gives the one outcome to all who wait. A
 * success also arms the timer that forces the next refresh ahead of expiry, and a failed
 * background refresh arms it again with the retry delay. close() is final: it cancels the request
 * and fails the waiting callers.
 */
#include "features/ai/infrastructure/gigachat_token_manager.h"

#include "core/base/delivered_to.h"
#include "core/base/log.h"
#include "core/model/project_json.h"
#include "core/text/after_colon.h"
#include "features/ai/infrastructure/gigachat_http_client_io.h"
#include "features/ai/infrastructure/streaming_http_call.h"

#include <QDateTime>
#include <QPromise>
#include <QUrlQuery>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace morvane {
namespace {

constexpr qint64 kRefreshMarginMs = 60000;
constexpr qint64 kFallbackLifetimeMs = 30 * 60000;
constexpr int kRequestTimeoutMs = 20000;

qint64 systemNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

GigaChatTokenManager::GigaChatTokenManager(QString authorizationKey, QString scope,
    QNetworkAccessManager *network, QUrl authUrl, QSslConfiguration tls,
    std::function<qint64()> nowMs, QObject *parent)
    : QObject(parent)
    , m_authorizationKey(std::move(authorizationKey))
    , m_scope(std::move(scope))
    , m_network(network)
    , m_authUrl(std::move(authUrl))
    , m_tls(std::move(tls))
    , m_nowMs(nowMs ? std::move(nowMs) : std::function<qint64()>(&systemNowMs))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_closed)
            return;
        // Nothing is done on success, as refresh() has already armed the timer. The handler
        // returns a string only because the continuation must keep the future's type.
        deliveredTo(this, accessToken(true)).ifFailed([this] {
            // close() fails the waiting promises too, and that must not start a new round.
            if (!m_closed)
                schedule(m_retryDelayMs);
            return QString();
        });
    });
}

GigaChatTokenManager::~GigaChatTokenManager()
{
    // Finishes the futures still waiting; after an earlier close() nothing is left to do.
    close();
}

QByteArray GigaChatTokenManager::authorizationHeader(const QString &key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.toLower().startsWith(QLatin1String("basic ")))
        return trimmed.toUtf8();
    return "Basic " + trimmed.toUtf8();
}

qint64 GigaChatTokenManager::expiryFrom(const QByteArray &body, qint64 nowMs)
{
    const std::optional<Json> answer = json::parse(body);
    if (answer && answer->is_object()) {
        const auto it = answer->find("expires_at");
        if (it != answer->end() && it->is_number()) {
            const double value = it->get<double>();
            if (std::isfinite(value)) {
                // 1700000000 is below the limit and becomes 1700000000000; 1700000000000 is taken
                // as it is.
                const qint64 expiry = value < 1e12 ? qint64(value * 1000) : qint64(value);
                if (expiry > nowMs)
                    return expiry;
            }
        }
    }
    return nowMs + kFallbackLifetimeMs;
}

QFuture<QString> GigaChatTokenManager::accessToken(bool forceRefresh)
{
    if (m_closed)
        return QtFuture::makeExceptionalFuture<QString>(
            std::make_exception_ptr(std::logic_error("GigaChatTokenManager is closed.")));
    // With an expiry at 1800000 the kept token is handed out while the clock is below 1740000.
    if (!forceRefresh && m_token && m_expiresAtMs && m_nowMs() < *m_expiresAtMs - kRefreshMarginMs)
        return QtFuture::makeReadyFuture(*m_token);
    auto waiter = std::make_shared<QPromise<QString>>();
    waiter->start();
    // Queued before refresh() runs, because an empty key settles at once and this caller must be
    // among those told.
    m_waiters.append(waiter);
    if (!m_refreshing)
        refresh();
    return waiter->future();
}

void GigaChatTokenManager::refresh()
{
    const QString key = m_authorizationKey.trimmed();
    if (key.isEmpty()) {
        settle(QString(), std::make_exception_ptr(
            GigaChatException(QStringLiteral("Сначала укажите Authorization Key."))));
        return;
    }
    // From here until settle() further callers only join the queue.
    m_refreshing = true;
    QNetworkRequest request(m_authUrl);
    request.setSslConfiguration(m_tls);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("RqUID", QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1());
    request.setRawHeader("Authorization", authorizationHeader(key));
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("scope"), m_scope);
    auto *call = new StreamingHttpCall(m_network, request,
        form.toString(QUrl::FullyEncoded).toUtf8(),
        { 0, kRequestTimeoutMs, QLatin1String(kGigaChatCaSetting) }, this);
    m_call = call;
    connect(call, &StreamingHttpCall::finished, this, [this, call](const QByteArray &body) {
        call->deleteLater();
        m_call = nullptr;
        const std::optional<Json> answer = json::parse(body);
        const QString token = answer && answer->is_object() ? json::stringOr(*answer, "access_token") : QString();
        if (token.isEmpty()) {
            settle(QString(), std::make_exception_ptr(GigaChatException(
                QStringLiteral("GigaChat вернул неизвестный формат токена."))));
            return;
        }
        const qint64 now = m_nowMs();
        // Token, expiry and timer are all set before settle(), whose continuations may call back
        // into this object.
        m_token = token;
        m_expiresAtMs = expiryFrom(body, now);
        const qint64 remaining = *m_expiresAtMs - now;
        // With 1800000 ms left the timer runs after 1740000; with 40000 left, after 20000. The
        // lower bound of 1 keeps the delay above zero.
        schedule(remaining > kRefreshMarginMs ? remaining - kRefreshMarginMs
                                              : std::max<qint64>(1, remaining / 2));
        settle(token, nullptr);
    });
    connect(call, &StreamingHttpCall::failed, this,
        [this, call](const AgentFailure &error, int status, const QByteArray &) {
            call->deleteLater();
            m_call = nullptr;
            QString message;
            // Tested ahead of the general HTTP case, because these two point at the key and not at
            // the service.
            if (status == 401 || status == 403)
                message = QStringLiteral("GigaChat отклонил Authorization Key.");
            else if (error.kind() == AgentFailureKind::http)
                message = QStringLiteral("Сервис авторизации GigaChat вернул ошибку %1.").arg(status);
            else if (error.kind() == AgentFailureKind::certificate
                || error.kind() == AgentFailureKind::redirect)
                message = afterColon(
                    QStringLiteral("Не удалось получить токен GigaChat"), error.message());
            else
                message = QStringLiteral("Не удалось получить токен GigaChat. Проверьте подключение к сети.");
            qCInfo(lcAgent).noquote() << "GigaChat: токен не получен:" << error.toString();
            // `m_token` is left alone, so one that is still valid goes on being served while the
            // background refresh tries again.
            settle(QString(), std::make_exception_ptr(GigaChatException(message)));
        });
}

void GigaChatTokenManager::settle(const QString &token, std::exception_ptr failure)
{
    // The flag is cleared and the queue taken out first: a continuation run by finish() may ask
    // for a token again, which then starts a new request and a new queue instead of changing the
    // list being walked.
    m_refreshing = false;
    const auto waiters = std::exchange(m_waiters, {});
    for (const auto &waiter : waiters) {
        if (failure)
            waiter->setException(failure);
        else
            waiter->addResult(token);
        waiter->finish();
    }
}

void GigaChatTokenManager::schedule(qint64 delayMs)
{
    if (m_closed)
        return;
    // QTimer counts in int milliseconds, so a delay beyond about 24.8 days is cut to that.
    // Starting again replaces the earlier plan.
    m_timer.start(int(std::min<qint64>(delayMs, std::numeric_limits<int>::max())));
}

// Also cancels the planned refresh. A request already under way goes on and will store its token.
void GigaChatTokenManager::invalidate()
{
    m_timer.stop();
    m_token.reset();
    m_expiresAtMs.reset();
}

void GigaChatTokenManager::close()
{
    // Set first, so that continuations run from the loop below get a failure if they ask again.
    m_closed = true;
    invalidate();
    // Closing may come from inside a signal of the call.
    if (m_call) {
        m_call->abort();
        m_call->deleteLater();
        m_call = nullptr;
    }
    m_refreshing = false;
    const auto waiters = std::exchange(m_waiters, {});
    for (const auto &waiter : waiters) {
        waiter->setException(std::make_exception_ptr(std::logic_error("GigaChatTokenManager is closed.")));
        waiter->finish();
    }
}

} // namespace morvane
