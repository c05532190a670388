/*
 * Derives a group's figures from its edits on each call and stores no totals. An empty list gives
 * zero sums, no kind and a null anchor.
 */
#include "features/history/domain/manuscript_edit_group.h"

namespace morvane {

int ManuscriptEditGroup::wordsAdded() const
{
    int sum = 0;
    for (const ManuscriptEdit &edit : m_edits)
        sum += edit.wordsAdded();
    return sum;
}

int ManuscriptEditGroup::wordsRemoved() const
{
    int sum = 0;
    for (const ManuscriptEdit &edit : m_edits)
        sum += edit.wordsRemoved();
    return sum;
}

std::optional<ManuscriptEditKind> ManuscriptEditGroup::kind() const
{
    if (m_edits.isEmpty())
        return std::nullopt;
    const ManuscriptEditKind first = m_edits.constFirst().kind();
    // One added edit beside a rewritten one is enough to leave the group without a kind.
    for (const ManuscriptEdit &edit : m_edits) {
        if (edit.kind() != first)
            return std::nullopt;
    }
    return first;
}

QString ManuscriptEditGroup::anchorBlockId() const
{
    return m_edits.isEmpty() ? QString() : m_edits.constFirst().blockId();
}

} // namespace morvane
