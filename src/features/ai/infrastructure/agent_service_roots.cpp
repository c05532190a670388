/*
 * Reads the providers' addresses from the environment, refuses unacceptable ones before they are
 * used, and joins request paths to them.
 */
#include "features/ai/infrastructure/agent_service_roots.h"

#include "core/base/morvane_exception.h"

#include <QHostAddress>

namespace morvane {
namespace {

QUrl setting(const char *name, const char *fallback)
{
    // A variable that is unset, empty or only spaces gives the fallback, which then passes the
    // same check as a set value.
    const QString value = qEnvironmentVariable(name).trimmed();
    const QUrl url(value.isEmpty() ? QString::fromLatin1(fallback) : value, QUrl::StrictMode);
    if (!isAcceptedServiceUrl(url))
        throw MorvaneException(
            QStringLiteral("Настройка %1 должна быть адресом https (или локальным адресом для "
                           "проверки).")
                .arg(QString::fromLatin1(name)));
    return url;
}

} // namespace

bool isAcceptedServiceUrl(const QUrl &url)
{
    // An address carrying a user name or password is refused, even over https.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    // QHostAddress parses numeric addresses only and is null for a host name, hence the separate
    // comparison with "localhost".
    const QHostAddress address(url.host());
    return url.host() == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
}

QUrl serviceUrl(const QUrl &root, const QString &path)
{
    QUrl url = root;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

AgentServiceRoots AgentServiceRoots::fromEnvironment()
{
    return AgentServiceRoots {
        setting("MORVANE_DEEPSEEK_API_ROOT", "https://api.deepseek.com"),
        setting("MORVANE_GIGACHAT_API_ROOT", "https://gigachat.devices.sberbank.ru/api"),
        setting("MORVANE_GIGACHAT_AUTH_URL", "https://ngw.devices.sberbank.ru:9443/api/v2/oauth"),
        qEnvironmentVariable("MORVANE_GIGACHAT_CA_FILE").trimmed(),
    };
}

} // namespace morvane
