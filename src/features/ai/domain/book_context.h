// What the chat asks of the book context before a run, and what it gets: the system message and
// the book context placed before the author's text. Token counts are estimated without a
// tokenizer, the same way for every budget of the agent.
#pragma once

#include "features/ai/domain/ai_message.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace morvane {

struct ConservativeTokenEstimator
{
    // (Unicode code points + 1) / 2, rounded down.
    static qint64 estimate(QStringView text);
};

// min(48000, max(0, context window − 8192)): what history, prompt, system message and book
// context may take together.
qint64 agentContextCeiling(qint64 contextWindow);

struct BookContextChapter
{
    QString id;
    QString title;
    QString text;
    // Why the chapter could not be read, in the author's words ("её текст повреждён…"); empty
    // for a chapter that was read. An unreadable chapter has no text.
    QString unreadableReason = {};
    bool operator==(const BookContextChapter &) const = default;

    bool isUnreadable() const { return !unreadableReason.isEmpty(); }
};

struct BookContextRequest
{
    QString text;
    qint64 contextWindow = 0;
    QList<AiMessage> history;
    QString memoryContext;
    std::optional<BookContextChapter> liveOpenChapter;
    // False for a light conversation: no memory, outline or book text.
    bool includeBook = true;
};

class BookContextPlan
{
public:
    BookContextPlan(AiMessage systemMessage, QString bookContext)
        : m_systemMessage(std::move(systemMessage))
        , m_bookContext(std::move(bookContext))
    { }
    const AiMessage &systemMessage() const { return m_systemMessage; }
    const QString &bookContext() const { return m_bookContext; }
    // The book context, a blank line, then `text`; `text` alone when there is no context.
    QString promptWith(const QString &text) const;

private:
    AiMessage m_systemMessage;
    QString m_bookContext;
};

} // namespace morvane
