// The book's continuous page numbering: chapters in outline order, each with the page count its
// page plan measured, and the conversions between a chapter's page and the book's page. Pages
// count from 1 in the book and in a chapter. An immutable snapshot.
//
// A chapter may be counted by estimate (a book shown before all of it was measured): its place is
// kept with that count, but its count, the first pages of the chapters after it and the book's
// total are guesses, which the snapshot tells apart from the numbers it knows.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace morvane {

class BookPagination
{
public:
    struct Location
    {
        QString chapterId;
        int page;
        bool operator==(const Location &) const = default;
    };

    BookPagination() = default;
    // A chapter without a count counts as one page; `estimated` names the chapters whose count is
    // a guess until they are measured.
    BookPagination(QStringList chapterOrder, QHash<QString, int> pageCounts,
        QSet<QString> estimated = {});

    const QStringList &chapterOrder() const { return m_chapterOrder; }
    const QHash<QString, int> &pageCounts() const { return m_pageCounts; }

    int pageCountOf(const QString &chapterId) const { return m_pageCounts.value(chapterId, 1); }
    // The book page of the chapter's first page; the page after the book for an unknown chapter.
    int firstPageOf(const QString &chapterId) const;
    int bookPageOf(const QString &chapterId, int chapterPage) const
    {
        return firstPageOf(chapterId) + chapterPage - 1;
    }
    int totalPages() const { return m_totalPages; }
    // Whether the chapter's count is measured, not estimated.
    bool isCounted(const QString &chapterId) const { return !m_estimated.contains(chapterId); }
    // Whether the chapter's first book page is known: no chapter before it is estimated. For a
    // chapter that is not in the book, whether the total is known.
    bool firstPageIsCounted(const QString &chapterId) const;
    bool totalIsCounted() const { return m_firstEstimated == m_chapterOrder.size(); }
    // The chapter and its page holding the book page, clamped to the book; none without chapters.
    std::optional<Location> locate(int bookPage) const;

    bool operator==(const BookPagination &other) const
    {
        return m_chapterOrder == other.m_chapterOrder && m_pageCounts == other.m_pageCounts
            && m_estimated == other.m_estimated;
    }

private:
    QStringList m_chapterOrder;
    QHash<QString, int> m_pageCounts;
    QSet<QString> m_estimated;
    // The place of the first estimated chapter in the order; the order's size when none is.
    qsizetype m_firstEstimated = 0;
    // Book page of each chapter's first page, in chapter order, so that lookups do not walk the
    // book: the navigation asks for every chapter on every layout pass.
    QList<int> m_firstPages;
    QHash<QString, int> m_indexOf;
    int m_totalPages = 0;
    bool m_countsArePositive = true;
};

} // namespace morvane
