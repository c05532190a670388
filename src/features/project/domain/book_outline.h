// The book's chapters in reading order (the order of content/order.json).
#pragma once

#include "features/project/domain/chapter_ref.h"

#include <QList>

#include <optional>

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
    // The same with the chapter marked as one that cannot be read, for that reason; an empty
    // reason marks it readable again under `title` (the title it is listed under stays when
    // none is given).
    BookOutline marked(const QString &chapterId, const QString &unreadableReason,
        const std::optional<QString> &title = std::nullopt) const;
    bool isUnreadable(const QString &chapterId) const;

    friend bool operator==(const BookOutline &, const BookOutline &) = default;

private:
    QList<ChapterRef> m_chapters;
};

} // namespace morvane
