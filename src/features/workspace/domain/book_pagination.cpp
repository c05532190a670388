#include "features/workspace/domain/book_pagination.h"

#include <algorithm>

namespace morvane {

BookPagination::BookPagination(
    QStringList chapterOrder, QHash<QString, int> pageCounts, QSet<QString> estimated)
    : m_chapterOrder(std::move(chapterOrder))
    , m_pageCounts(std::move(pageCounts))
    , m_estimated(std::move(estimated))
    , m_firstEstimated(m_chapterOrder.size())
{
    m_firstPages.reserve(m_chapterOrder.size());
    int next = 1;
    for (qsizetype i = 0; i < m_chapterOrder.size(); ++i) {
        const QString &id = m_chapterOrder.at(i);
        m_firstPages.append(next);
        // The first place wins, as a walk through the order would find it.
        if (!m_indexOf.contains(id))
            m_indexOf.insert(id, int(i));
        if (m_firstEstimated == m_chapterOrder.size() && m_estimated.contains(id))
            m_firstEstimated = i;
        const int count = pageCountOf(id);
        m_countsArePositive = m_countsArePositive && count > 0;
        next += count;
    }
    m_totalPages = next - 1;
}

int BookPagination::firstPageOf(const QString &chapterId) const
{
    const auto index = m_indexOf.constFind(chapterId);
    return index == m_indexOf.cend() ? m_totalPages + 1 : m_firstPages.at(*index);
}

bool BookPagination::firstPageIsCounted(const QString &chapterId) const
{
    const auto index = m_indexOf.constFind(chapterId);
    return index == m_indexOf.cend() ? totalIsCounted() : *index <= m_firstEstimated;
}

std::optional<BookPagination::Location> BookPagination::locate(int bookPage) const
{
    if (m_chapterOrder.isEmpty())
        return std::nullopt;
    int remaining = std::max(bookPage, 1);
    if (m_countsArePositive && remaining <= m_totalPages) {
        // First pages rise strictly, so the chapter is the last one starting at or before it.
        const auto after = std::upper_bound(m_firstPages.cbegin(), m_firstPages.cend(), remaining);
        const qsizetype index = after - m_firstPages.cbegin() - 1;
        return Location { m_chapterOrder.at(index), remaining - m_firstPages.at(index) + 1 };
    }
    // Counts of zero or less (never measured so) are passed over as a walk passes them.
    for (const QString &id : m_chapterOrder) {
        const int count = pageCountOf(id);
        if (remaining <= count)
            return Location { id, remaining };
        remaining -= count;
    }
    const QString &last = m_chapterOrder.constLast();
    return Location { last, pageCountOf(last) };
}

} // namespace morvane
