#include "features/project/domain/project_key.h"

#include "core/base/morvane_exception.h"

namespace morvane {

ProjectKey::ProjectKey(QByteArray raw)
    : m_raw(std::move(raw))
{
    // The cipher reads exactly kSize bytes: a shorter key must never reach it.
    if (m_raw.size() != kSize)
        throw MorvaneException(QStringLiteral("Ключ проекта должен занимать 32 байта."));
}

} // namespace morvane
