// What the book search found: each match with its place in a block and the text around it, and
// the result of one search (the matches kept and the number of all matches found).
#pragma once

#include <QList>
#include <QString>

namespace morvane {

struct BookSearchMatch
{
    QString chapterId;
    QString chapterTitle;
    QString blockId;
    // UTF-16 offsets in the block's text.
    int start = 0;
    int end = 0;
    // Up to 72 characters on each side, white-space runs shown as one space.
    QString before;
    // As the block has it, in its own letter case.
    QString match;
    QString after;

    QString id() const
    {
        return chapterId + u':' + blockId + u':' + QString::number(start) + u':'
            + QString::number(end);
    }
    bool operator==(const BookSearchMatch &) const = default;
};

struct BookSearchResult
{
    // In book order.
    QList<BookSearchMatch> matches;
    // Every match found, also those not kept.
    qint64 total = 0;

    bool isTruncated() const { return total > matches.size(); }
    bool operator==(const BookSearchResult &) const = default;
};

} // namespace morvane
