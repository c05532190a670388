// Why a run ended badly, as a value that can travel in an event. The panel chooses what to tell
// the author by the failure's kind; its message is what the author reads below that: our own
// Russian text, or the provider's own words. The message never holds a key or a token.
#pragma once

#include <QString>

#include <exception>

namespace morvane {

enum class AgentFailureKind {
    timeout, // the model went silent for too long
    connection, // no connection to the server, or it broke off
    certificate, // the server's certificate was refused
    http, // the server answered with an error status (httpStatus)
    redirect, // the server sent the request elsewhere; it was stopped
    limit, // the run went over one of its own limits
    provider, // the model has no client that can run it
    other, // any other failure; its message says what happened
};

class AgentFailure
{
public:
    AgentFailure() = default;
    AgentFailure(AgentFailureKind kind, QString message, int httpStatus = 0)
        : m_kind(kind)
        , m_message(std::move(message))
        , m_httpStatus(httpStatus)
    { }
    // The run went `seconds` without a word from the model.
    static AgentFailure timeout(int seconds);
    static AgentFailure http(int status, QString message)
    {
        return AgentFailure(AgentFailureKind::http, std::move(message), status);
    }
    // A failure of another library, named by its type for the log.
    static AgentFailure other(QString typeName, QString message);
    // The kind and message of a caught exception (see exceptionText).
    static AgentFailure fromException(const std::exception &error);
    static AgentFailure fromCurrentException();

    AgentFailureKind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    // The status of an http failure, else 0.
    int httpStatus() const { return m_httpStatus; }
    // How long the model was silent, for a timeout; else 0.
    int silentSeconds() const { return m_silentSeconds; }
    // "TimeoutException", "HttpException", ...: how the log and the model name the cause;
    // empty for our own failures that say everything in their message.
    QString typeName() const;
    // "typeName: message", or the message alone when there is no type name. For the log and the
    // model, never for the author.
    QString toString() const;
    bool operator==(const AgentFailure &) const = default;

private:
    AgentFailureKind m_kind = AgentFailureKind::other;
    QString m_message;
    int m_httpStatus = 0;
    int m_silentSeconds = 0;
    QString m_otherType;
};

// The text form of an exception as the model gets it: a MorvaneException is its Russian message,
// AgentLimitExceeded is "AgentLimitExceeded: " and its message, and any other exception is its
// class name, ": " and its message.
QString exceptionText(const std::exception &error);
QString exceptionKind(const std::exception &error);
// A tool's error as the author reads it on a correction card: exceptionText without the type
// name it puts in front for the model ("AgentLimitExceeded: Больше 24 …" → "Больше 24 …").
QString withoutExceptionType(const QString &text);

} // namespace morvane
