// Why a run ended badly, as a value that can travel in an event. Its text form starts with the
// kind ("TimeoutException", "HttpException", ...) so that the panel can name the cause to the
// author, and never holds a key or a token.
#pragma once

#include <QString>

#include <exception>

namespace morvane {

class AgentFailure
{
public:
    AgentFailure() = default;
    AgentFailure(QString kind, QString message)
        : m_kind(std::move(kind))
        , m_message(std::move(message))
    { }
    // The run went 180 s without a word from the model.
    static AgentFailure timeout(int seconds);
    // The kind and message of a caught exception (see exceptionText).
    static AgentFailure fromException(const std::exception &error);
    static AgentFailure fromCurrentException();

    const QString &kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    // "kind: message", or the message alone when there is no kind.
    QString toString() const;
    bool operator==(const AgentFailure &) const = default;

private:
    QString m_kind;
    QString m_message;
};

// The text form of an exception as the model and the author get it: a MorvaneException is its
// Russian message, AgentLimitExceeded is "AgentLimitExceeded: " and its message, and any other
// exception is its class name, ": " and its message.
QString exceptionText(const std::exception &error);
QString exceptionKind(const std::exception &error);

} // namespace morvane
