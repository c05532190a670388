#include "features/editor/domain/editor_block_list.h"

#include "core/model/morvane_block_keys.h"

#include <algorithm>

namespace morvane {
namespace {

qsizetype countProposals(const QList<MorvaneBlock> &blocks, qsizetype start, qsizetype count)
{
    return std::count_if(
        blocks.cbegin() + start, blocks.cbegin() + start + count, MorvaneBlockKeys::isProposal);
}

} // namespace

EditorBlockList::EditorBlockList(const QList<MorvaneBlock> &blocks)
    : m_blocks(blocks)
    , m_proposalCount(countProposals(blocks, 0, blocks.size()))
{
    rebuildIndex();
}

namespace {

// After this many shifts the index is made anew rather than each lookup walking them all.
constexpr qsizetype kMaxShifts = 64;

} // namespace

qsizetype EditorBlockList::indexOf(const QString &id) const
{
    const auto hit = m_index.find(id);
    if (hit == m_index.end())
        return -1;
    qsizetype index = hit->index;
    for (qsizetype i = hit->shifts; i < m_shifts.size(); ++i) {
        if (index >= m_shifts.at(i).from)
            index += m_shifts.at(i).by;
    }
    if (index >= 0 && index < m_blocks.size() && m_blocks.at(index).id() == id) {
        *hit = Place { index, m_shifts.size() };
        return index;
    }
    // Never expected: an index that does not match its list is made anew.
    rebuildIndex();
    const auto again = m_index.constFind(id);
    return again == m_index.cend() ? -1 : again->index;
}

void EditorBlockList::replace(
    qsizetype start, qsizetype count, const QList<MorvaneBlock> &replacement)
{
    Q_ASSERT(start >= 0 && count >= 0 && start + count <= m_blocks.size());
    m_proposalCount += countProposals(replacement, 0, replacement.size())
        - countProposals(m_blocks, start, count);

    // Typing rewrites one block under its own id: nothing moves, the index stays as it is.
    bool sameIds = count == replacement.size();
    for (qsizetype i = 0; sameIds && i < count; ++i)
        sameIds = m_blocks.at(start + i).id() == replacement.at(i).id();
    if (sameIds) {
        std::copy(replacement.cbegin(), replacement.cend(), m_blocks.begin() + start);
        return;
    }

    for (qsizetype i = start; i < start + count; ++i)
        m_index.remove(m_blocks.at(i).id());
    if (count == replacement.size()) {
        std::copy(replacement.cbegin(), replacement.cend(), m_blocks.begin() + start);
    } else {
        // One shift of the blocks after the range, not two: Enter in a long chapter moves them.
        if (replacement.size() > count)
            m_blocks.insert(start + count, replacement.size() - count, MorvaneBlock());
        else
            m_blocks.remove(start + replacement.size(), count - replacement.size());
        std::copy(replacement.cbegin(), replacement.cend(), m_blocks.begin() + start);
        m_shifts.append({ start + count, replacement.size() - count });
        if (m_shifts.size() > kMaxShifts) {
            rebuildIndex();
            return;
        }
    }
    for (qsizetype i = 0; i < replacement.size(); ++i)
        m_index.insert(replacement.at(i).id(), Place { start + i, m_shifts.size() });
}

QString EditorBlockList::idBefore(qsizetype index) const
{
    return index > 0 ? m_blocks.at(index - 1).id() : QString();
}

QString EditorBlockList::savedIdBefore(qsizetype index) const
{
    for (qsizetype i = index - 1; i >= 0; --i) {
        if (!MorvaneBlockKeys::isProposal(m_blocks.at(i)))
            return m_blocks.at(i).id();
    }
    return QString();
}

void EditorBlockList::rebuildIndex() const
{
    m_index.clear();
    m_index.reserve(m_blocks.size());
    m_shifts.clear();
    for (qsizetype i = 0; i < m_blocks.size(); ++i)
        m_index.insert(m_blocks.at(i).id(), Place { i, 0 });
}

} // namespace morvane
