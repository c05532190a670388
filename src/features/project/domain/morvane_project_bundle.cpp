/*
 * Keeps the files in a list, which holds their order, and a hash from path to list position, which
 * serves lookups. The constructor fills both together and no other method here changes either, so
 * a position found in the hash can be used on the list directly.
 */
#include "features/project/domain/morvane_project_bundle.h"

namespace morvane {

MorvaneProjectBundle::MorvaneProjectBundle(const QList<Entry> &entries)
{
    m_entries.reserve(entries.size());
    m_index.reserve(entries.size());
    for (const Entry &entry : entries) {
        const auto found = m_index.constFind(entry.path);
        if (found != m_index.cend()) {
            // Given a, b, a, the list stays a, b, with a holding the last bytes.
            m_entries[*found].bytes = entry.bytes;
            continue;
        }
        // The size before the append is the position the entry is about to take, so the insert
        // comes first.
        m_index.insert(entry.path, m_entries.size());
        m_entries.append(entry);
    }
}

std::optional<QByteArray> MorvaneProjectBundle::bytesAt(const QString &path) const
{
    const auto found = m_index.constFind(path);
    if (found == m_index.cend())
        return std::nullopt;
    return m_entries.at(*found).bytes;
}

QStringList MorvaneProjectBundle::paths() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        result.append(entry.path);
    return result;
}

qint64 MorvaneProjectBundle::byteCount() const
{
    qint64 total = 0;
    for (const Entry &entry : m_entries)
        total += entry.bytes.size();
    return total;
}

bool MorvaneProjectBundle::operator==(const MorvaneProjectBundle &other) const
{
    if (m_entries.size() != other.m_entries.size())
        return false;
    // Paths are unique within a bundle, so with equal sizes a one-way check is enough.
    for (const Entry &entry : m_entries) {
        const auto found = other.m_index.constFind(entry.path);
        if (found == other.m_index.cend() || other.m_entries.at(*found).bytes != entry.bytes)
            return false;
    }
    return true;
}

} // namespace morvane
