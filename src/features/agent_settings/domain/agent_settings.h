// Which provider the agent talks to, with which key and model. The settings belong to the author,
// not to a book, and never enter a project file.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace morvane {

inline const QString kDeepSeekProviderId = QStringLiteral("deepseek");
inline const QString kGigaChatProviderId = QStringLiteral("gigachat");

struct AgentModelOption
{
    QString id;
    QString label;

    bool operator==(const AgentModelOption &) const = default;
};

class AgentSettings
{
public:
    // The settings of a first start: DeepSeek, no key, thinking on, the model chosen automatically.
    AgentSettings() = default;
    AgentSettings(std::optional<QString> modelId, QString providerId, QString apiToken,
        bool thinkingEnabled)
        : m_modelId(std::move(modelId))
        , m_providerId(std::move(providerId))
        , m_apiToken(std::move(apiToken))
        , m_thinkingEnabled(thinkingEnabled)
    { }

    // Absent: the model is chosen automatically.
    const std::optional<QString> &modelId() const { return m_modelId; }
    const QString &providerId() const { return m_providerId; }
    // DeepSeek's API token or GigaChat's Authorization Key.
    const QString &apiToken() const { return m_apiToken; }
    bool thinkingEnabled() const { return m_thinkingEnabled; }

    bool isConfigured() const { return !m_apiToken.trimmed().isEmpty(); }
    // The chosen model; else the provider's most preferred one on offer; else the first on offer;
    // else the provider's fallback.
    QString resolveModelId(const QList<AgentModelOption> &options) const;

    AgentSettings withApiToken(QString apiToken) const;

    bool operator==(const AgentSettings &) const = default;

private:
    std::optional<QString> m_modelId;
    QString m_providerId = kDeepSeekProviderId;
    QString m_apiToken;
    bool m_thinkingEnabled = true;
};

// The provider's models in order of preference.
QList<QString> preferredAgentModels(const QString &providerId);
QString fallbackAgentModel(const QString &providerId);

} // namespace morvane
