// One HTTP request to a model provider whose answer is read line by line as it streams in (the
// server-sent events of a chat reply) or whole (a token). Redirects to another host are refused,
// so a key never leaves for an address that was not configured; TLS is always verified. Failures
// come as AgentFailure values whose kind names the cause (http with the status, connection,
// certificate, timeout, redirect) and whose text holds no key.
#pragma once

#include "features/ai/domain/agent_failure.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

namespace morvane {

class StreamingHttpCall : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // Until the response headers arrive; 0 for none.
        int startTimeoutMs = 0;
        // The whole exchange; 0 for none.
        int totalTimeoutMs = 0;
        // Named in the message of a certificate failure.
        QString trustSetting;
        // A GET sends no body: lists are read, chats and tokens are posted.
        bool get = false;
    };

    // Sends at once; `request` keeps its own TLS configuration.
    StreamingHttpCall(QNetworkAccessManager *network, QNetworkRequest request, QByteArray body,
        Options options, QObject *parent = nullptr);
    ~StreamingHttpCall() override;

    void abort();
    int status() const { return m_status; }

signals:
    // A success status arrived; `lineReceived` follows for each line of the body.
    void started(int status);
    // One line of a success body, without its line break and carriage return.
    void lineReceived(const QByteArray &line);
    // The whole body of a success answer has been read.
    void finished(const QByteArray &body);
    // A status outside 200-299 (`body` is the whole answer), or a transport failure.
    void failed(const morvane::AgentFailure &error, int status, const QByteArray &body);

private:
    void onReadyRead();
    void onFinished();
    void onRedirected(const QUrl &url);
    void fail(const AgentFailure &error);
    bool statusKnown();

    QPointer<QNetworkReply> m_reply;
    Options m_options;
    QUrl m_url;
    QTimer m_timer;
    QByteArray m_pending;
    QByteArray m_body;
    int m_status = 0;
    bool m_done = false;
    bool m_refusedRedirect = false;
    bool m_timedOut = false;
};

} // namespace morvane
