/*
 * Finds chapters by a linear scan over their ids and makes every change on a copy, leaving the
 * outline it was called on as it was.
 */
#include "features/project/domain/book_outline.h"

namespace morvane {

bool BookOutline::contains(const QString &chapterId) const
{
    return indexOf(chapterId) >= 0;
}

qsizetype BookOutline::indexOf(const QString &chapterId) const
{
    for (qsizetype i = 0; i < m_chapters.size(); ++i) {
        if (m_chapters.at(i).id() == chapterId)
            return i;
    }
    return -1;
}

BookOutline BookOutline::renamed(const QString &chapterId, const QString &title) const
{
    BookOutline copy = *this;
    for (ChapterRef &chapter : copy.m_chapters) {
        // The reason is carried over, so retitling an unreadable chapter does not make it count as
        // readable.
        if (chapter.id() == chapterId)
            chapter = ChapterRef(chapter.id(), title, chapter.unreadableReason());
    }
    return copy;
}

BookOutline BookOutline::marked(const QString &chapterId, const QString &unreadableReason,
    const std::optional<QString> &title) const
{
    BookOutline copy = *this;
    for (ChapterRef &chapter : copy.m_chapters) {
        // Only a missing title keeps the listed one; an empty title that is given replaces it.
        if (chapter.id() == chapterId)
            chapter = ChapterRef(chapter.id(), title.value_or(chapter.title()), unreadableReason);
    }
    return copy;
}

bool BookOutline::isUnreadable(const QString &chapterId) const
{
    const qsizetype index = indexOf(chapterId);
    // The index is tested first because -1 must not reach at(); an unknown chapter counts as
    // readable.
    return index >= 0 && m_chapters.at(index).isUnreadable();
}

} // namespace morvane
