/*
 * Sends one HTTP request and reports its answer through signals. Bytes arrive in onReadyRead,
 * which keeps the whole body in m_body and cuts a success body into lines through m_pending;
 * onFinished reads what is left and ends with finished or failed. The timer and a refused redirect
 * set a flag and abort the reply, and onFinished turns that flag into a failure. Once m_done is
 * set, later reads and ends of the reply are ignored. The reply is held until abort(), which the
 * destructor also runs.
 */
#include "features/ai/infrastructure/streaming_http_call.h"
#include "core/text/after_colon.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace morvane {
namespace {

// A missing port counts as the default: https without a port matches https on port 443, while a
// change from https to http is another origin even on the same host.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
        == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

StreamingHttpCall::StreamingHttpCall(QNetworkAccessManager *network, QNetworkRequest request,
    QByteArray body, Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_url(request.url())
{
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    m_reply = m_options.get ? network->get(request) : network->post(request, body);
    connect(m_reply, &QNetworkReply::readyRead, this, &StreamingHttpCall::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &StreamingHttpCall::onFinished);
    connect(m_reply, &QNetworkReply::redirected, this, &StreamingHttpCall::onRedirected);
    // With only a start timeout, say 30000, the timer stops once the status is known and the body
    // may stream on; a total timeout keeps it running to the end.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (statusKnown() && m_options.startTimeoutMs > 0 && m_options.totalTimeoutMs == 0)
            m_timer.stop();
    });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Set before the abort, because abort() makes the reply finish and onFinished needs the
        // flag to tell a timeout from other cancelled replies.
        m_timedOut = true;
        if (m_reply)
            m_reply->abort();
    });
    // The total timeout wins when both are given: 5000 to start and 60000 in all give a single
    // timer of 60000.
    const int limit = m_options.totalTimeoutMs > 0 ? m_options.totalTimeoutMs : m_options.startTimeoutMs;
    if (limit > 0)
        m_timer.start(limit);
}

StreamingHttpCall::~StreamingHttpCall()
{
    abort();
}

void StreamingHttpCall::abort()
{
    m_done = true;
    m_timer.stop();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        // Let go and disconnected before the reply is aborted, so its finished signal can't reach
        // onFinished. deleteLater, because this may run inside one of the reply's own signals.
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

bool StreamingHttpCall::statusKnown()
{
    if (m_status == 0 && m_reply) {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            m_status = status.toInt();
    }
    return m_status != 0;
}

void StreamingHttpCall::onRedirected(const QUrl &url)
{
    if (sameOrigin(m_url, url) && m_reply) {
        emit m_reply->redirectAllowed();
        return;
    }
    m_refusedRedirect = true;
    // The reply is still inside its own signal: aborted here, its end and everything the
    // failure sets off (the run's end, its network let go) would run within that signal.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_reply)
                m_reply->abort();
        },
        Qt::QueuedConnection);
}

void StreamingHttpCall::onReadyRead()
{
    if (m_done || !m_reply || !statusKnown())
        return;
    const QByteArray chunk = m_reply->readAll();
    m_body += chunk;
    if (!isSuccess(m_status))
        return;
    // A null m_pending means started has not been emitted yet; the empty but non-null value marks
    // that it has.
    if (m_pending.isNull() && !chunk.isNull()) {
        m_pending = QByteArray("");
        emit started(m_status);
        if (m_done)
            return;
    }
    m_pending += chunk;
    qsizetype from = 0;
    // A slot may delete this call from lineReceived, so alive is tested before m_done is read.
    QPointer<StreamingHttpCall> alive(this);
    while (true) {
        // Cut on bytes, before decoding: a newline byte is never part of a longer UTF-8 character.
        // With "ab\ncd" pending, "ab" is emitted and "cd" waits for the next chunk.
        const qsizetype end = m_pending.indexOf('\n', from);
        if (end < 0)
            break;
        QByteArray line = m_pending.mid(from, end - from);
        line.replace('\r', QByteArray());
        from = end + 1;
        emit lineReceived(line);
        if (!alive || m_done)
            return;
    }
    m_pending.remove(0, from);
}

void StreamingHttpCall::onFinished()
{
    if (m_done || !m_reply)
        return;
    QNetworkReply *reply = m_reply;
    const QNetworkReply::NetworkError error = reply->error();
    // Both aborts surface as a cancelled reply, so the flags are checked before the network error.
    if (m_refusedRedirect) {
        fail(AgentFailure(AgentFailureKind::redirect,
            QStringLiteral("Сервер модели перенаправил запрос на другой адрес; запрос остановлен, "
                           "ключ не отправлен.")));
        return;
    }
    if (m_timedOut) {
        fail(AgentFailure(
            AgentFailureKind::timeout, QStringLiteral("Сервер модели не ответил вовремя.")));
        return;
    }
    onReadyRead();
    if (m_done)
        return;
    statusKnown();
    // Comes before the network error, since Qt also reports a status such as 404 as an error; this
    // way the failure carries the code and the body.
    if (m_status != 0 && !isSuccess(m_status)) {
        m_done = true;
        m_timer.stop();
        emit failed(AgentFailure::http(
                        m_status, QStringLiteral("Сервер модели ответил кодом %1.").arg(m_status)),
            m_status, m_body);
        return;
    }
    if (error != QNetworkReply::NoError) {
        AgentFailureKind kind = AgentFailureKind::connection;
        QString message;
        switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            message = QStringLiteral("Сервер модели не принимает соединение.");
            break;
        case QNetworkReply::RemoteHostClosedError:
            message = QStringLiteral("Сервер модели оборвал соединение.");
            break;
        case QNetworkReply::HostNotFoundError:
            message = QStringLiteral("Адрес сервера модели не найден.");
            break;
        case QNetworkReply::SslHandshakeFailedError:
            kind = AgentFailureKind::certificate;
            message = QStringLiteral("Сертификат сервера модели не прошёл проверку.");
            if (!m_options.trustSetting.isEmpty())
                message += QStringLiteral(" Если сервер подписан своим корневым сертификатом, "
                                          "укажите файл с ним в настройке %1.")
                               .arg(m_options.trustSetting);
            break;
        default:
            message = QStringLiteral("Соединение с сервером модели прервано: %1")
                          .arg(continuedAfterColon(reply->errorString()));
        }
        fail(AgentFailure(kind, message));
        return;
    }
    m_done = true;
    m_timer.stop();
    // A last line without a newline is still pending: a body of "a\nb" leaves "b" for here.
    if (!m_pending.isEmpty()) {
        QByteArray line = m_pending;
        line.replace('\r', QByteArray());
        m_pending.clear();
        QPointer<StreamingHttpCall> alive(this);
        emit lineReceived(line);
        if (!alive)
            return;
    }
    emit finished(m_body);
}

void StreamingHttpCall::fail(const AgentFailure &error)
{
    m_done = true;
    m_timer.stop();
    emit failed(error, m_status, m_body);
}

} // namespace morvane
