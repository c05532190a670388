// The models a key gives access to, asked of each provider. Every failure comes as a
// MorvaneException (DeepSeekModelsException or GigaChatException) whose Russian message the
// settings sheet shows as it is.
#pragma once

#include "core/base/morvane_exception.h"
#include "features/agent_settings/application/agent_settings_repository.h"

#include <QFuture>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

namespace morvane {

MORVANE_DECLARE_EXCEPTION(DeepSeekModelsException, MorvaneException)

class DeepSeekModelsService : public QObject
{
    Q_OBJECT

public:
    explicit DeepSeekModelsService(QUrl apiRoot, QObject *parent = nullptr);
    ~DeepSeekModelsService() override;

    QFuture<QList<AgentModelOption>> listModels(const QString &apiToken);
    // Requests under way fail; later ones are refused.
    void close();

private:
    QUrl m_apiRoot;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

class GigaChatModelsService : public QObject
{
    Q_OBJECT

public:
    GigaChatModelsService(QUrl apiRoot, QUrl authUrl, QString caFile, QObject *parent = nullptr);

    // A client and a token manager of its own for each call, closed whatever the outcome.
    QFuture<QList<AgentModelOption>> listModels(const AgentSettings &settings);

private:
    QUrl m_apiRoot;
    QUrl m_authUrl;
    QString m_caFile;
};

// GigaChat's list for "gigachat", DeepSeek's for any other provider.
class ProviderModelsSource : public AgentModelsSource
{
public:
    ProviderModelsSource(std::unique_ptr<DeepSeekModelsService> deepSeek,
        std::unique_ptr<GigaChatModelsService> gigaChat);
    ~ProviderModelsSource() override;

    QFuture<QList<AgentModelOption>> listModels(const AgentSettings &settings) override;
    void close() override;

private:
    std::unique_ptr<DeepSeekModelsService> m_deepSeek;
    std::unique_ptr<GigaChatModelsService> m_gigaChat;
};

} // namespace morvane
