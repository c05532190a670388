// Reading the providers' model lists ("data": [{"id": ...}, ...]) into the options the author sees.
#pragma once

#include "features/agent_settings/domain/agent_settings.h"

#include <QByteArray>

#include <optional>

namespace morvane {

// DeepSeek's ids, distinct, the preferred ones first and the rest in text order, with labels.
// Absent when the body is not such a list.
std::optional<QList<AgentModelOption>> deepSeekModelOptions(const QByteArray &body);
// GigaChat's chat models (ids beginning with "GigaChat"; embeddings and the like are dropped),
// distinct and in text order, each labelled by its id. Absent when the body is not such a list.
std::optional<QList<AgentModelOption>> gigaChatModelOptions(const QByteArray &body);

QString deepSeekModelLabel(const QString &id);
// The options offered before any check, and after a provider change.
QList<AgentModelOption> defaultAgentModelOptions(const QString &providerId);

} // namespace morvane
