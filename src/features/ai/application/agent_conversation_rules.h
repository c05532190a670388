// How a chat turns runs into its two records: which history goes with a request, how the
// history is kept consistent, how long tool results are cut, which corrections a run made, and
// which messages are only a greeting. Pure functions over values.
#pragma once

#include "features/ai/application/agent_run_controller.h"
#include "features/ai/domain/agent_chat_message.h"
#include "features/ai/domain/ai_message.h"

#include <QList>
#include <QString>

namespace morvane {

// Keeps a tool call only with its result and a result only with its call; a message left with
// nothing is dropped, one that keeps a result becomes a tool message.
QList<AiMessage> sanitizedHistory(const QList<AiMessage> &messages);

// The newest whole turns that fit 35% of the context ceiling; the newest turn always goes.
QList<AiMessage> historyWindow(const QList<AiMessage> &history, qint64 contextWindow);
qint64 historyBudget(qint64 contextWindow);

// Tool results over 2000 characters of text are cut and marked "… [обрезано]".
JsonValue boundedToolResult(const JsonValue &result);
AiMessage boundedForHistory(const AiMessage &message);

// The corrections the finished proposal tools of a run made, in order. A requested edit whose
// fields are present but not text throws std::logic_error.
QList<AgentChatCorrection> completedCorrections(const QList<AgentToolActivity> &activities);

// A greeting or thanks that needs no book, tools or history.
bool isLightweightConversation(const QString &text);

// A session's title from its first message: white space folded, at most 42 characters.
QString sessionTitleFrom(const QString &text);

inline constexpr const char16_t *kNewSessionTitle = u"Новый диалог";

} // namespace morvane
