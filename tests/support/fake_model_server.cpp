/*
 * Plays an HTTP/1.1 server on a loopback port, taking one request from each connection. A new
 * connection goes to serve(), which gathers bytes until a whole request is there, records it and
 * passes it to answer(). That chooses the scripted response, writes the head and sends the chunks
 * one after another through timers. With a feed, the connection is handed over after the last
 * chunk, and the test decides when the body ends. Everything is driven by signals and timers, so
 * the event loop must keep turning while a test waits.
 */
#include "support/fake_model_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace morvane::test {

void FakeStreamFeed::write(const QByteArray &chunk)
{
    if (m_ended)
        return;
    // Without a connection the chunk is kept, in order, until attach() writes it out.
    if (!m_socket) {
        m_waiting.append(chunk);
        return;
    }
    m_socket->write(chunk);
    m_socket->flush();
}

void FakeStreamFeed::end()
{
    // Kept even when there is no socket yet, so that attach() can close the connection itself
    // after writing the waiting chunks.
    m_ended = true;
    if (m_socket)
        m_socket->disconnectFromHost();
}

void FakeStreamFeed::attach(QTcpSocket *socket)
{
    m_socket = socket;
    // The socket deletes itself after disconnecting; without this a later write() would use a dead
    // pointer.
    connect(socket, &QObject::destroyed, this, [this] { m_socket = nullptr; });
    for (const QByteArray &chunk : std::exchange(m_waiting, {}))
        socket->write(chunk);
    socket->flush();
    // disconnectFromHost() lets pending bytes go out before it closes, so the chunks written above
    // still arrive.
    if (m_ended)
        socket->disconnectFromHost();
}

FakeResponse FakeResponse::json(int status, const QByteArray &body)
{
    FakeResponse response;
    response.status = status;
    response.contentType = "application/json";
    response.chunks = { body };
    return response;
}

FakeResponse FakeResponse::events(const QList<QByteArray> &events)
{
    FakeResponse response;
    for (const QByteArray &event : events)
        response.chunks.append("data: " + event + "\n\n");
    return response;
}

FakeModelServer::FakeModelServer(QTcpServer *server)
    : m_server(server ? server : new QTcpServer(this))
{
    m_server->setParent(this);
    // A server that listens already keeps its port; otherwise the system picks a free one, which
    // url() reads back.
    if (!m_server->isListening())
        m_server->listen(QHostAddress::LocalHost);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

QUrl FakeModelServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_server->inherits("QSslServer") ? "https" : "http")
                    .arg(m_server->serverPort())
                    .arg(path));
}

void FakeModelServer::serve(QTcpSocket *socket)
{
    // Shared by all readyRead calls of this connection, since a request may come in several
    // pieces.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        FakeRequest request;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon > 0)
                request.headers.insert(
                    lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
        }
        // A request without this header has no body. With the head ending at 100 and a length of
        // 20, the request is whole at 124 bytes, the blank line's four included.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer->size() < headerEnd + 4 + length)
            return;
        request.body = buffer->mid(headerEnd + 4, length);
        buffer->clear();
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        requests.append(request);
        answer(socket, request);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void FakeModelServer::answer(QTcpSocket *socket, const FakeRequest &request)
{
    // The handler goes first, then the queue; an empty queue answers 500, so an unexpected request
    // does not hang.
    FakeResponse response = handler ? handler(request)
        : responses.isEmpty()        ? FakeResponse::json(500, "{}")
                                     : responses.takeFirst();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Fake\r\n";
    head += "Content-Type: " + response.contentType + "\r\nConnection: close\r\n";
    // An answer sent at once tells its length, as real providers do: it ends with its last byte,
    // not with the close, which the client may see before or after it. A stream played over
    // time ends with the close, so that it can stall or break off.
    if (response.chunkDelayMs == 0 && !response.feed) {
        qsizetype length = 0;
        for (const QByteArray &chunk : std::as_const(response.chunks))
            length += chunk.size();
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    for (const auto &header : response.headers)
        head += header.first + ": " + header.second + "\r\n";
    socket->write(head + "\r\n");
    QPointer<QTcpSocket> alive(socket);
    auto chunks = std::make_shared<QList<QByteArray>>(response.chunks);
    auto next = std::make_shared<std::function<void()>>();
    *next = [alive, chunks, next, delay = response.chunkDelayMs, feed = response.feed] {
        if (!alive)
            return;
        if (chunks->isEmpty()) {
            if (feed)
                feed->attach(alive);
            else
                alive->disconnectFromHost();
            return;
        }
        alive->write(chunks->takeFirst());
        alive->flush();
        // The socket is the timer's context, so a step still due is dropped when the socket is
        // deleted. Two chunks with a delay of 50 ms go out at about 0 and 50 ms, and the close or
        // handover follows at 100 ms.
        QTimer::singleShot(delay, alive.data(), *next);
    };
    (*next)();
}

} // namespace morvane::test
