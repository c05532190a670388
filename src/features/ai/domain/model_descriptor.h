// The model a run talks to, and the catalogue of models the author can choose from.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace morvane {

enum class ModelCapability {
    textInput,
    imageInput,
    fileInput,
    textOutput,
    streaming,
    toolCalling,
    parallelToolCalling,
    structuredOutput,
    reasoning,
    promptCaching,
    hostedWebSearch,
};

class ModelDescriptor
{
public:
    ModelDescriptor(QString providerId, QString modelName, QString displayName,
        QSet<ModelCapability> capabilities, qint64 contextWindow)
        : m_providerId(std::move(providerId))
        , m_modelName(std::move(modelName))
        , m_displayName(std::move(displayName))
        , m_capabilities(std::move(capabilities))
        , m_contextWindow(contextWindow)
    { }

    // "deepseek" or "gigachat".
    const QString &providerId() const { return m_providerId; }
    const QString &modelName() const { return m_modelName; }
    const QString &displayName() const { return m_displayName; }
    const QSet<ModelCapability> &capabilities() const { return m_capabilities; }
    // In tokens.
    qint64 contextWindow() const { return m_contextWindow; }
    // "deepseek:deepseek-v4-pro".
    QString reference() const { return m_providerId + QLatin1Char(':') + m_modelName; }

    bool operator==(const ModelDescriptor &) const = default;

private:
    QString m_providerId;
    QString m_modelName;
    QString m_displayName;
    QSet<ModelCapability> m_capabilities;
    qint64 m_contextWindow;
};

// DeepSeek V4 Pro, GigaChat-3-Ultra, DeepSeek V4 Flash.
const QList<ModelDescriptor> &modelCatalogue();

} // namespace morvane
