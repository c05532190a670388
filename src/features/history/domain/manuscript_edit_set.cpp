/*
 * Sums the word counts of a chapter's groups, each of which sums its own edits; no groups give
 * zero.
 */
#include "features/history/domain/manuscript_edit_set.h"

namespace morvane {

int ManuscriptEditSet::wordsAdded() const
{
    int sum = 0;
    for (const ManuscriptEditGroup &group : m_groups)
        sum += group.wordsAdded();
    return sum;
}

int ManuscriptEditSet::wordsRemoved() const
{
    int sum = 0;
    for (const ManuscriptEditGroup &group : m_groups)
        sum += group.wordsRemoved();
    return sum;
}

} // namespace morvane
