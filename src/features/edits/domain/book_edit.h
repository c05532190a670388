// One edit proposal of the agent for one chapter: what it does, the passage it is anchored on,
// the new text and why. Proposals of text are tied to the chapter by the run mark "edit:" + id;
// appended paragraphs are blocks of their own carrying the edit id. An immutable value.
#pragma once

#include "core/model/morvane_marks.h"
#include "core/text/utc_time.h"
#include "features/edits/domain/book_edit_kind.h"

#include <QString>

#include <optional>

namespace morvane {

class BookEdit
{
public:
    BookEdit(QString id, QString chapterId, BookEditKind kind, QString snippet,
        QString replacement, QString reason, UtcTime createdAt,
        std::optional<QString> anchorBlockId = std::nullopt)
        : m_id(std::move(id))
        , m_chapterId(std::move(chapterId))
        , m_kind(kind)
        , m_snippet(std::move(snippet))
        , m_replacement(std::move(replacement))
        , m_reason(std::move(reason))
        , m_createdAt(createdAt)
        , m_anchorBlockId(std::move(anchorBlockId))
    { }

    // "edit-" and the creation time in microseconds.
    const QString &id() const { return m_id; }
    const QString &chapterId() const { return m_chapterId; }
    BookEditKind kind() const { return m_kind; }
    // The passage exactly as anchored; empty for an append.
    const QString &snippet() const { return m_snippet; }
    // The new text; empty for a delete.
    const QString &replacement() const { return m_replacement; }
    const QString &reason() const { return m_reason; }
    UtcTime createdAt() const { return m_createdAt; }
    // Only for an append: the block the paragraphs follow; none means the end of the chapter.
    const std::optional<QString> &anchorBlockId() const { return m_anchorBlockId; }

    // The run mark of the anchored passage.
    QString mark() const { return MorvaneMarks::withValue(MorvaneMarks::kEditPrefix, m_id); }

    bool operator==(const BookEdit &) const = default;

private:
    QString m_id;
    QString m_chapterId;
    BookEditKind m_kind;
    QString m_snippet;
    QString m_replacement;
    QString m_reason;
    UtcTime m_createdAt;
    std::optional<QString> m_anchorBlockId;
};

} // namespace morvane
