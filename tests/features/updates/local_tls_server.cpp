/*
 * Serves canned HTTP answers over TLS on the loopback address, with a certificate made afresh for
 * each server. The constructor builds the key and certificate, configures the listener and starts
 * it; each accepted socket then goes to serve(), which looks the requested path up in m_responses,
 * counts it in m_requests and closes the connection after one answer. Clients need both url(), for
 * the port chosen at run time, and clientConfiguration(), which makes them accept the certificate.
 * Everything runs on signals, so an event loop has to be turning.
 */
#include "local_tls_server.h"

#include <QSslKey>
#include <QSslSocket>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace morvane::test {

namespace {

// Owns an OpenSSL object and releases it with the given function. Free must return void, which is
// why the BIOs below use BIO_free_all and not BIO_free, which returns an int.
template<typename T, void (*Free)(T *)>
using Owned = std::unique_ptr<T, decltype([](T *p) { Free(p); })>;

// BIO_get_mem_data only lends a pointer into the BIO's own buffer. The QByteArray copies the
// bytes, so the result may outlive the BIO.
QByteArray readBio(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

// A P-256 key and a self-signed certificate for 127.0.0.1, valid for a day.
std::pair<QSslCertificate, QSslKey> makeCertificate()
{
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    Owned<X509, X509_free> certificate(X509_new());
    // Version numbers count from zero, so 2 means X.509 v3, the version that allows the extensions
    // added below.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Starting a minute in the past keeps the certificate valid at once, even with slightly uneven
    // clocks.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    // The name still belongs to the certificate and must not be freed here. It is filled in first
    // and then copied as the issuer, which makes subject and issuer equal, as a self-signed
    // certificate needs.
    X509_NAME *name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    // The alternative name lets the host check succeed for a URL with the bare IP address, and
    // CA:TRUE lets the certificate stand as its own authority.
    for (const auto &[nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        Owned<X509_EXTENSION, X509_EXTENSION_free> extension(
            X509V3_EXT_conf_nid(nullptr, &context, nid, value));
        // The certificate takes a copy, so the extension is still freed at the end of each round.
        X509_add_ext(certificate.get(), extension.get(), -1);
    }
    // Signing comes last because the signature covers all the fields and extensions set above; a
    // later change would invalidate it.
    X509_sign(certificate.get(), key.get(), EVP_sha256());

    Owned<BIO, BIO_free_all> certificateBio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(certificateBio.get(), certificate.get());
    Owned<BIO, BIO_free_all> keyBio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase are given, so the key is written unencrypted and QSslKey can
    // read it without a password.
    PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return {QSslCertificate(readBio(certificateBio.get()), QSsl::Pem),
            QSslKey(readBio(keyBio.get()), QSsl::Ec, QSsl::Pem)};
}

// Statuses outside the three listed get a neutral phrase, so 500 gives "HTTP/1.1 500 Status".
// Clients go by the number.
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

} // namespace

LocalTlsServer::LocalTlsServer()
{
    const auto [certificate, key] = makeCertificate();
    m_certificate = certificate;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    // The server asks clients for no certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(configuration);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (m_server.hasPendingConnections()) {
            if (auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection()))
                serve(socket);
        }
    });
    // Port 0 lets the system pick a free port, so servers can run side by side. The TLS settings
    // and the signal are in place before the first client can connect.
    m_server.listen(QHostAddress::LocalHost, 0);
}

// The path should begin with a slash, since a URL with a host is not valid otherwise.
QUrl LocalTlsServer::url(const QString &path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server.serverPort());
    url.setPath(path);
    return url;
}

QSslConfiguration LocalTlsServer::clientConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // This replaces the whole list of authorities, so a client with this configuration accepts
    // this server's certificate but no public site's.
    configuration.setCaCertificates({m_certificate});
    return configuration;
}

void LocalTlsServer::serve(QSslSocket *socket)
{
    socket->setParent(this);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // A request may arrive in several pieces. The buffer is shared with the handler and lives as
    // long as the socket's connection to it.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        if (!buffer->contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
        // "GET /feed.xml HTTP/1.1" splits into three parts, and the second is the key. value(1)
        // gives an empty path for a line without spaces instead of reading out of range.
        const QString path = QString::fromUtf8(requestLine.value(1));
        // Paths without a prepared answer are counted too, before they get the 404.
        ++m_requests[path];
        const Response response
            = m_responses.value(path, Response{404, QByteArrayLiteral("not here"), {}});
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
            + reason(response.status) + "\r\nContent-Type: application/xml\r\nContent-Length: "
            + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n";
        if (!response.location.isEmpty())
            head += "Location: " + response.location + "\r\n";
        socket->write(head + "\r\n" + response.body);
        // Closing waits until the written bytes have been sent, so the answer is not cut short.
        socket->disconnectFromHost();
    });
}

} // namespace morvane::test
