/*
 * Converts the message to UTF-8 at construction, so what() can hand out a pointer without
 * allocating or throwing.
 */
#include "core/base/morvane_exception.h"

namespace morvane {

MorvaneException::MorvaneException(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

FileWriteException::FileWriteException(QString message, QString reason)
    : MorvaneException(std::move(message))
    , m_reason(std::move(reason))
{
}

} // namespace morvane
