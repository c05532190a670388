/*
 * Copies the process default TLS configuration, insists on verifying the peer, and adds the
 * certificates of a PEM file when one is named.
 */
#include "features/ai/infrastructure/gigachat_http_client_io.h"

#include "core/base/morvane_exception.h"

#include <QSslCertificate>

namespace morvane {

QSslConfiguration gigaChatTlsConfiguration(const QString &caFile)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (caFile.isEmpty())
        return configuration;
    const QList<QSslCertificate> roots = QSslCertificate::fromPath(caFile, QSsl::Pem);
    // The list is also empty when the file cannot be read.
    if (roots.isEmpty())
        throw MorvaneException(
            QStringLiteral("В файле из настройки %1 нет сертификатов PEM.").arg(QLatin1String(kGigaChatCaSetting)));
    configuration.addCaCertificates(roots);
    return configuration;
}

} // namespace morvane
