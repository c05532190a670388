// The book's continuous page numbering: chapters in outline order, each with the page count its
// page plan measured, and the conversions between a chapter's page and the book's page. Pages
// count from 1 in the book and in a chapter. An immutable snapshot.
#pragma once

#include <QHash>
#include <QList>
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
    // A chapter without a count counts as one page.
    BookPagination(QStringList chapterOrder, QHash<QString, int> pageCounts);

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
    // The chapter and its page holding the book page, clamped to the book; none without chapters.
    std::optional<Location> locate(int bookPage) const;

    bool operator==(const BookPagination &other) const
    {
        return m_chapterOrder == other.m_chapterOrder && m_pageCounts == other.m_pageCounts;
    }

private:
    QStringList m_chapterOrder;
    QHash<QString, int> m_pageCounts;
    // Book page of each chapter's first page, in chapter order, so that lookups do not walk the
    // book: the navigation asks for every chapter on every layout pass.
    QList<int> m_firstPages;
    QHash<QString, int> m_indexOf;
    int m_totalPages = 0;
    bool m_countsArePositive = true;
};

} // namespace morvane
