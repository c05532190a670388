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

namespace morvane::test {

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
