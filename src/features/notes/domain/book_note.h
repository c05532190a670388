// One note of the author (or the agent): anchored on a quoted passage of a chapter by the run mark
// "note:" + id, or personal, about the book as a whole. An immutable value.
#pragma once

#include "core/model/morvane_marks.h"
#include "core/text/utc_time.h"

#include <QString>

#include <optional>

namespace morvane {

class BookNote
{
public:
    BookNote(QString id, std::optional<QString> chapterId, QString text, QString snippet,
        UtcTime createdAt)
        : m_id(std::move(id))
        , m_chapterId(std::move(chapterId))
        , m_text(std::move(text))
        , m_snippet(std::move(snippet))
        , m_createdAt(createdAt)
    { }

    // "note-" and the creation time in microseconds.
    const QString &id() const { return m_id; }
    // None for a personal note.
    const std::optional<QString> &chapterId() const { return m_chapterId; }
    const QString &text() const { return m_text; }
    // The trimmed quote that was anchored; empty for a personal note.
    const QString &snippet() const { return m_snippet; }
    UtcTime createdAt() const { return m_createdAt; }

    QString mark() const { return MorvaneMarks::withValue(MorvaneMarks::kNotePrefix, m_id); }
    bool isPersonal() const { return !m_chapterId.has_value(); }
    BookNote withText(QString text) const
    {
        return BookNote(m_id, m_chapterId, std::move(text), m_snippet, m_createdAt);
    }

    bool operator==(const BookNote &) const = default;

private:
    QString m_id;
    std::optional<QString> m_chapterId;
    QString m_text;
    QString m_snippet;
    UtcTime m_createdAt;
};

} // namespace morvane
