/*
 * Fetches the list of models a key may use and delivers it, or a typed exception, through a
 * future. ProviderModelsSource picks the service by provider id. DeepSeek gets one request with
 * the key itself as bearer token; for GigaChat the key goes to a token manager first, and the
 * access token it gives is sent with the request. The answer goes through the parsers of
 * agent_model_lists, and a promise shared by the callbacks is settled with the outcome. Requests
 * run on the event loop, so no call here waits for the network.
 */
#include "features/agent_settings/infrastructure/provider_models_services.h"

#include "core/base/delivered_to.h"
#include "features/agent_settings/infrastructure/agent_model_lists.h"
#include "features/ai/infrastructure/agent_service_roots.h"
#include "features/ai/infrastructure/gigachat_http_client_io.h"
#include "features/ai/infrastructure/gigachat_token_manager.h"
#include "features/ai/infrastructure/streaming_http_call.h"

#include <QNetworkAccessManager>
#include <QPromise>

#include <memory>

namespace morvane {
namespace {

// Twenty seconds for one list request; a GigaChat request sent again gets the full time anew.
constexpr int kListTimeoutMs = 20000;

using ModelList = QList<AgentModelOption>;
using ModelPromise = std::shared_ptr<QPromise<ModelList>>;

// QPromise can only be moved, so it is held by shared_ptr: the success, failure and destroyed
// callbacks can then each keep it alive.
ModelPromise startedPromise()
{
    auto promise = std::make_shared<QPromise<ModelList>>();
    promise->start();
    return promise;
}

void fulfil(const ModelPromise &promise, const ModelList &models)
{
    // The result goes in before finish(), since a finished future takes no more results.
    promise->addResult(models);
    promise->finish();
}

// E decides the type the waiting side can catch, so each provider passes its own exception.
// finish() is needed here too: setException alone does not mark the future finished.
template <typename E> void refuse(const ModelPromise &promise, const QString &message)
{
    promise->setException(std::make_exception_ptr(E(message)));
    promise->finish();
}

// The token is DeepSeek's key as the author gave it, but for GigaChat the access token obtained
// with the key.
QNetworkRequest listRequest(const QUrl &url, const QString &token)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Accept", "application/json");
    return request;
}

// One GigaChat list request with the objects it owns; deletes itself when settled.
class GigaChatModelsCall : public QObject
{
public:
    GigaChatModelsCall(const AgentSettings &settings, const QUrl &listUrl, const QUrl &authUrl,
        const QSslConfiguration &tls)
        : m_listUrl(listUrl)
        , m_tls(tls)
        , m_tokens(settings.apiToken(), QStringLiteral("GIGACHAT_API_PERS"), &m_network, authUrl, tls)
        , m_promise(startedPromise())
    { }

    QFuture<ModelList> start()
    {
        askWithToken(false);
        // Reading the promise after the request has begun is sound even if the call settled at
        // once: finish() uses deleteLater, so the object lives until control is back in the event
        // loop.
        return m_promise->future();
    }

private:
    // The flag goes on to ask() as `retried`, which is what limits a call to two list requests:
    // false on the first, true on the second.
    void askWithToken(bool forceRefresh)
    {
        // The order of the handlers matters: the typed one passes on GigaChat's own message, and
        // the one without an argument takes whatever is left as a failure to connect. Swapped, the
        // general one would swallow both.
        deliveredTo(this, m_tokens.accessToken(forceRefresh))
            .andThen([this, forceRefresh](const QString &token) { ask(token, forceRefresh); })
            .ifFailed([this](const GigaChatException &failure) { settleWith(failure.message()); })
            .ifFailed([this] { settleWith(QString()); });
    }

    void ask(const QString &token, bool retried)
    {
        QNetworkRequest request = listRequest(m_listUrl, token);
        request.setSslConfiguration(m_tls);
        auto *call = new StreamingHttpCall(&m_network, request, QByteArray(),
            { 0, kListTimeoutMs, QLatin1String(kGigaChatCaSetting), true }, this);
        connect(call, &StreamingHttpCall::finished, this, [this](const QByteArray &body) {
            const std::optional<ModelList> models = gigaChatModelOptions(body);
            if (!models)
                settleWith(QStringLiteral("GigaChat вернул неизвестный формат списка моделей."));
            else
                settle(*models);
        });
        connect(call, &StreamingHttpCall::failed, this,
            [this, retried](const AgentFailure &error, int status, const QByteArray &) {
                // A first 401 may only mean that the access token is no longer accepted, so it is
                // dropped and a new one is forced. A second 401 arrives with `retried` true and
                // falls to the next branch, which blames the key. A 403 goes there at once,
                // without a second request.
                if (status == 401 && !retried) {
                    m_tokens.invalidate();
                    askWithToken(true);
                } else if (status == 401 || status == 403) {
                    settleWith(QStringLiteral("GigaChat отклонил Authorization Key."));
                } else if (error.kind() == AgentFailureKind::http) {
                    settleWith(QStringLiteral("GigaChat вернул ошибку %1.").arg(status));
                } else {
                    // Failures without an HTTP answer, a timeout for instance, take the general
                    // connection text.
                    settleWith(QString());
                }
            });
    }

    // An empty message stands for a failure to reach the service.
    void settleWith(const QString &message)
    {
        refuse<GigaChatException>(m_promise, message.isEmpty()
                ? QStringLiteral("Не удалось связаться с GigaChat. Проверьте подключение к сети.")
                : message);
        finish();
    }
    void settle(const ModelList &models)
    {
        fulfil(m_promise, models);
        finish();
    }
    void finish()
    {
        // The promise is settled before this point, so nobody waits on the object any longer.
        m_tokens.close();
        deleteLater();
    }

    QUrl m_listUrl;
    QSslConfiguration m_tls;
    // Declared before m_tokens, which is given its address: members are built in this order and
    // destroyed in reverse, so the manager outlives its user.
    QNetworkAccessManager m_network;
    GigaChatTokenManager m_tokens;
    ModelPromise m_promise;
};

} // namespace

DeepSeekModelsService::DeepSeekModelsService(QUrl apiRoot, QObject *parent)
    : QObject(parent)
    , m_apiRoot(std::move(apiRoot))
    , m_network(std::make_unique<QNetworkAccessManager>())
{ }

// Defined here because the header only forward-declares QNetworkAccessManager, and unique_ptr
// needs the complete type to delete it.
DeepSeekModelsService::~DeepSeekModelsService() = default;

QFuture<ModelList> DeepSeekModelsService::listModels(const QString &apiToken)
{
    const ModelPromise promise = startedPromise();
    const QString token = apiToken.trimmed();
    // A key of nothing but spaces is refused here, without a request.
    if (token.isEmpty()) {
        refuse<DeepSeekModelsException>(promise, QStringLiteral("Сначала укажите API-токен."));
        return promise->future();
    }
    // A null manager is the mark that close() has run.
    if (!m_network) {
        refuse<DeepSeekModelsException>(promise,
            QStringLiteral("Не удалось связаться с DeepSeek. Проверьте интернет-соединение."));
        return promise->future();
    }
    // The service is made the parent because close() finds the requests under way among its
    // children.
    auto *call = new StreamingHttpCall(m_network.get(),
        listRequest(serviceUrl(m_apiRoot, QStringLiteral("/models")), token), QByteArray(),
        { 0, kListTimeoutMs, QString(), true }, this);
    // deleteLater only schedules the deletion, so the promise is settled below before the
    // destroyed handler runs.
    connect(call, &StreamingHttpCall::finished, this, [promise, call](const QByteArray &body) {
        call->deleteLater();
        const std::optional<ModelList> models = deepSeekModelOptions(body);
        if (models)
            fulfil(promise, *models);
        else
            refuse<DeepSeekModelsException>(promise,
                QStringLiteral("DeepSeek вернул неизвестный формат списка моделей."));
    });
    connect(call, &StreamingHttpCall::failed, this,
        [promise, call](const AgentFailure &error, int status, const QByteArray &) {
            call->deleteLater();
            // There is no second attempt here, unlike GigaChat: the key itself was sent, and
            // asking again would send the same one.
            if (status == 401 || status == 403)
                refuse<DeepSeekModelsException>(promise, QStringLiteral("DeepSeek отклонил API-токен."));
            else if (error.kind() == AgentFailureKind::http)
                refuse<DeepSeekModelsException>(promise, QStringLiteral("DeepSeek вернул ошибку %1.").arg(status));
            else
                refuse<DeepSeekModelsException>(promise,
                    QStringLiteral("Не удалось связаться с DeepSeek. Проверьте интернет-соединение."));
        });
    // A call the service outlives: closing aborts it, and its promise is settled as a failure.
    connect(call, &QObject::destroyed, this, [promise] {
        // Calls that were answered come through here as well, once deleteLater takes effect. Their
        // future is already finished, and the check keeps them from being settled twice.
        if (!promise->future().isFinished())
            refuse<DeepSeekModelsException>(promise,
                QStringLiteral("Не удалось связаться с DeepSeek. Проверьте интернет-соединение."));
    });
    return promise->future();
}

void DeepSeekModelsService::close()
{
    // Deleted at once rather than later, while the network manager they use still exists. Each
    // deletion emits destroyed, which fails the future still open. findChildren returns a list of
    // its own, so deleting children does not disturb the loop.
    for (StreamingHttpCall *call : findChildren<StreamingHttpCall *>())
        delete call;
    m_network.reset();
}

GigaChatModelsService::GigaChatModelsService(QUrl apiRoot, QUrl authUrl, QString caFile, QObject *parent)
    : QObject(parent)
    , m_apiRoot(std::move(apiRoot))
    , m_authUrl(std::move(authUrl))
    , m_caFile(std::move(caFile))
{ }

QFuture<ModelList> GigaChatModelsService::listModels(const AgentSettings &settings)
{
    QSslConfiguration tls;
    // The TLS setup reports trouble by throwing. It is turned into a failed future with the same
    // message, so the caller has one way to learn of failures.
    try {
        tls = gigaChatTlsConfiguration(m_caFile);
    } catch (const MorvaneException &failure) {
        const ModelPromise promise = startedPromise();
        refuse<GigaChatException>(promise, failure.message());
        return promise->future();
    }
    // No parent and no kept pointer: the call owns itself and goes away when it settles.
    auto *call = new GigaChatModelsCall(settings,
        serviceUrl(m_apiRoot, QStringLiteral("/v1/models")), m_authUrl, tls);
    return call->start();
}

ProviderModelsSource::ProviderModelsSource(std::unique_ptr<DeepSeekModelsService> deepSeek,
    std::unique_ptr<GigaChatModelsService> gigaChat)
    : m_deepSeek(std::move(deepSeek))
    , m_gigaChat(std::move(gigaChat))
{ }

ProviderModelsSource::~ProviderModelsSource() = default;

QFuture<ModelList> ProviderModelsSource::listModels(const AgentSettings &settings)
{
    // Only the provider and the key matter for the list; the chosen model and the thinking switch
    // are not sent.
    if (settings.providerId() == kGigaChatProviderId)
        return m_gigaChat->listModels(settings);
    return m_deepSeek->listModels(settings.apiToken());
}

void ProviderModelsSource::close()
{
    m_deepSeek->close();
}

} // namespace morvane
