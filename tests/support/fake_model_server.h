// A model provider played on 127.0.0.1 for the network tests: it records each request and
// answers from a queue of scripted responses, streaming the body in pieces.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>

class QTcpSocket;

namespace morvane::test {

// The rest of a streamed body, played at the test's own pace rather than a timer's: what the
// test writes goes out at once (or as soon as the request came), and the body ends when the test
// ends it; until then the stream stays open and silent.
class FakeStreamFeed : public QObject
{
public:
    void write(const QByteArray &chunk);
    void end();

    // The server hands the feed the connection it answers on.
    void attach(QTcpSocket *socket);

private:
    QTcpSocket *m_socket = nullptr;
    QList<QByteArray> m_waiting;
    bool m_ended = false;
};

struct FakeRequest
{
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

struct FakeResponse
{
    int status = 200;
    QByteArray contentType = "text/event-stream";
    QList<QByteArray> chunks;
    int chunkDelayMs = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    // When set, the body goes on after `chunks` with what the test writes into it.
    std::shared_ptr<FakeStreamFeed> feed;

    static FakeResponse json(int status, const QByteArray &body);
    // "data: <event>\n\n" for each event.
    static FakeResponse events(const QList<QByteArray> &events);
};

class FakeModelServer : public QObject
{
public:
    explicit FakeModelServer(QTcpServer *server = nullptr);

    QUrl url(const QString &path = QString()) const;
    QList<FakeRequest> requests;
    QList<FakeResponse> responses;
    // Decides a response instead of the queue when set.
    std::function<FakeResponse(const FakeRequest &)> handler;

private:
    void serve(class QTcpSocket *socket);
    void answer(class QTcpSocket *socket, const FakeRequest &request);

    QTcpServer *m_server;
};

} // namespace morvane::test
