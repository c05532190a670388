// An HTTPS server on 127.0.0.1 for network tests, with a certificate made for it at run time.
// Clients trust it through clientConfiguration(); verification stays on.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QSslConfiguration>
#include <QSslServer>
#include <QUrl>

namespace morvane::test {

class LocalTlsServer : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray location; // for redirects
    };

    LocalTlsServer();

    bool isListening() const { return m_server.isListening(); }
    QUrl url(const QString &path) const;
    // A client configuration that trusts this server's certificate only.
    QSslConfiguration clientConfiguration() const;

    void respond(const QString &path, Response response) { m_responses[path] = response; }
    int requestCount(const QString &path) const { return m_requests.value(path); }

private:
    void serve(QSslSocket *socket);

    QSslServer m_server;
    QSslCertificate m_certificate;
    QMap<QString, Response> m_responses;
    QMap<QString, int> m_requests;
};

} // namespace morvane::test
Q_DECLARE_METATYPE(morvane::test::LocalTlsServer::Response)
