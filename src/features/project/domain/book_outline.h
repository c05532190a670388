// The book's chapters in reading order (the order of content/order.json).
#pragma once

#include "features/project/domain/chapter_ref.h"

#include <QList>

namespace morvane {

class BookOutline
{
public:
    BookOutline() = default;
    explicit BookOutline(QList<ChapterRef> chapters)
        : m_chapters(std::move(chapters))
    { }

    const QList<ChapterRef> &chapters() const { return m_chapters; }
    bool contains(const QString &chapterId) const;
    // Index of the chapter with that id, or -1.
    qsizetype indexOf(const QString &chapterId) const;
    // The same outline with every chapter of that id retitled; an unknown id changes nothing.
    BookOutline renamed(const QString &chapterId, const QString &title) const;

    friend bool operator==(const BookOutline &, const BookOutline &) = default;

private:
    QList<ChapterRef> m_chapters;
};

} // namespace morvane
