/*
 * Turns caught exceptions into AgentFailure values and turns those values into text.
 * fromCurrentException rethrows the active exception and passes standard ones to fromException,
 * which picks the kind by dynamic type. toString then puts typeName in front of the message.
 * exceptionText runs that path in one call, and withoutExceptionType takes the prefix off again.
 */
#include "features/ai/domain/agent_failure.h"

#include "core/base/morvane_exception.h"
#include "features/ai/domain/agent_limits.h"
#include "features/project/domain/chapter_unreadable.h"

#include <QRegularExpression>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace morvane {

QString AgentLimitExceeded::toString() const
{
    return QStringLiteral("AgentLimitExceeded: ") + message();
}

AgentFailure AgentFailure::timeout(int seconds)
{
    // The panel's heading says what to do; the line below only states what happened.
    AgentFailure failure(AgentFailureKind::timeout, QStringLiteral("Модель не ответила"));
    // The constructor has no parameter for the silence, so it is set afterwards; httpStatus stays
    // 0.
    failure.m_silentSeconds = seconds;
    return failure;
}

AgentFailure AgentFailure::other(QString typeName, QString message)
{
    AgentFailure failure(AgentFailureKind::other, std::move(message));
    failure.m_otherType = std::move(typeName);
    return failure;
}

AgentFailure AgentFailure::fromException(const std::exception &error)
{
    // This test must come before the MorvaneException one: AgentLimitExceeded derives from it and
    // would otherwise lose its limit kind and its type name.
    if (dynamic_cast<const AgentLimitExceeded *>(&error))
        return AgentFailure(
            AgentFailureKind::limit, static_cast<const AgentLimitExceeded &>(error).message());
    // Its message names the chapter's file for the log; the model, which passes its words on to
    // the author, hears why in the author's words.
    if (const auto *unreadable = dynamic_cast<const ChapterUnreadableException *>(&error))
        return AgentFailure(
            AgentFailureKind::other, chapterUnreadableText(QString(), unreadable->reason()));
    // m_otherType stays empty here, so toString gives the bare message without a prefix.
    if (const auto *own = dynamic_cast<const MorvaneException *>(&error))
        return AgentFailure(AgentFailureKind::other, own->message());
    return other(exceptionKind(error), QString::fromUtf8(error.what()));
}

// Call it only from inside a catch handler: the bare throw below ends the program through
// std::terminate when no exception is active.
AgentFailure AgentFailure::fromCurrentException()
{
    try {
        throw;
    } catch (const std::exception &error) {
        return fromException(error);
    } catch (...) {
        // A thrown value outside std::exception offers no what(), so it gets a fixed name and
        // text.
        return other(QStringLiteral("Error"), QStringLiteral("неизвестная ошибка"));
    }
}

QString AgentFailure::typeName() const
{
    // Each named kind has a fixed name; only `other` falls through to the type stored with the
    // failure, which may be empty.
    switch (m_kind) {
    case AgentFailureKind::timeout:
        return QStringLiteral("TimeoutException");
    case AgentFailureKind::connection:
        return QStringLiteral("SocketException");
    case AgentFailureKind::certificate:
        return QStringLiteral("HandshakeException");
    case AgentFailureKind::http:
        return QStringLiteral("HttpException");
    case AgentFailureKind::redirect:
        return QStringLiteral("RedirectException");
    case AgentFailureKind::limit:
        return QStringLiteral("AgentLimitExceeded");
    case AgentFailureKind::provider:
        return QStringLiteral("ProviderException");
    case AgentFailureKind::other:
        break;
    }
    return m_otherType;
}

QString AgentFailure::toString() const
{
    const QString type = typeName();
    return type.isEmpty() ? m_message : type + QStringLiteral(": ") + m_message;
}

QString exceptionKind(const std::exception &error)
{
    const char *mangled = typeid(error).name();
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter. If it fails, the
    // mangled name is used instead.
    std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    // Drops the namespace: in "morvane::AgentLimitExceeded" the last "::" is at 7, so the name is
    // taken from 9.
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    return colon < 0 ? name : name.mid(colon + 2);
}

QString withoutExceptionType(const QString &text)
{
    // Only an identifier in Latin letters can be a type name; our own messages begin in Russian.
    static const QRegularExpression typeName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*: "));
    const QRegularExpressionMatch match = typeName.match(text);
    // The pattern is anchored, so one prefix goes at most: "A: B: text" becomes "B: text".
    return match.hasMatch() ? text.mid(match.capturedLength()) : text;
}

QString exceptionText(const std::exception &error)
{
    return AgentFailure::fromException(error).toString();
}

} // namespace morvane
