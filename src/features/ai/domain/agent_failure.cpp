#include "features/ai/domain/agent_failure.h"

#include "core/base/morvane_exception.h"
#include "features/ai/domain/agent_limits.h"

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
    return AgentFailure(QStringLiteral("TimeoutException после %1 с").arg(seconds),
        QStringLiteral("Модель не ответила"));
}

AgentFailure AgentFailure::fromException(const std::exception &error)
{
    if (dynamic_cast<const AgentLimitExceeded *>(&error))
        return AgentFailure(QStringLiteral("AgentLimitExceeded"),
            static_cast<const AgentLimitExceeded &>(error).message());
    if (const auto *own = dynamic_cast<const MorvaneException *>(&error))
        return AgentFailure(QString(), own->message());
    return AgentFailure(exceptionKind(error), QString::fromUtf8(error.what()));
}

AgentFailure AgentFailure::fromCurrentException()
{
    try {
        throw;
    } catch (const std::exception &error) {
        return fromException(error);
    } catch (...) {
        return AgentFailure(QStringLiteral("Error"), QStringLiteral("неизвестная ошибка"));
    }
}

QString AgentFailure::toString() const
{
    return m_kind.isEmpty() ? m_message : m_kind + QStringLiteral(": ") + m_message;
}

QString exceptionKind(const std::exception &error)
{
    const char *mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    return colon < 0 ? name : name.mid(colon + 2);
}

QString exceptionText(const std::exception &error)
{
    return AgentFailure::fromException(error).toString();
}

} // namespace morvane
