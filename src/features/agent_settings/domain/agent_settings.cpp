/*
 * Ranks the models of each provider and settles which id a set of settings stands for. An explicit
 * choice wins unchecked against the offer; the ranked ids are tried next, and the top-ranked one
 * also serves when nothing is on offer.
 */
#include "features/agent_settings/domain/agent_settings.h"

namespace morvane {

QList<QString> preferredAgentModels(const QString &providerId)
{
    if (providerId == kGigaChatProviderId)
        return { QStringLiteral("GigaChat-3-Ultra"), QStringLiteral("GigaChat-2"),
            QStringLiteral("GigaChat-2-Pro"), QStringLiteral("GigaChat-2-Max") };
    // Any provider id other than GigaChat's lands here, an unknown one included.
    return { QStringLiteral("deepseek-v4-pro"), QStringLiteral("deepseek-v4-flash") };
}

QString fallbackAgentModel(const QString &providerId)
{
    // constFirst needs a list that is not empty, so each branch above must keep at least one id.
    return preferredAgentModels(providerId).constFirst();
}

QString AgentSettings::resolveModelId(const QList<AgentModelOption> &options) const
{
    if (m_modelId)
        return *m_modelId;
    // Preference is the outer loop, so it beats the order of the offer: flash offered before pro
    // still gives pro.
    for (const QString &preferred : preferredAgentModels(m_providerId)) {
        for (const AgentModelOption &option : options) {
            if (option.id == preferred)
                return preferred;
        }
    }
    if (!options.isEmpty())
        return options.constFirst().id;
    return fallbackAgentModel(m_providerId);
}

AgentSettings AgentSettings::withApiToken(QString apiToken) const
{
    AgentSettings copy = *this;
    copy.m_apiToken = std::move(apiToken);
    return copy;
}

} // namespace morvane
