// The edits of one chapter of the book between two snapshots, or why that chapter could not be
// compared: one damaged chapter must not hide what happened to the others.
#pragma once

#include "features/history/domain/manuscript_edit_set.h"

#include <QString>

#include <optional>

namespace morvane {

class ChapterEdits
{
public:
    static ChapterEdits compared(ManuscriptEditSet edits)
    {
        ChapterEdits result;
        result.m_chapterId = edits.documentId();
        result.m_edits = std::move(edits);
        return result;
    }
    static ChapterEdits failed(QString chapterId, QString error)
    {
        ChapterEdits result;
        result.m_chapterId = std::move(chapterId);
        result.m_error = std::move(error);
        return result;
    }

    const QString &chapterId() const { return m_chapterId; }
    // None when the chapter could not be read; then error() says why, in Russian.
    const std::optional<ManuscriptEditSet> &edits() const { return m_edits; }
    const QString &error() const { return m_error; }

    friend bool operator==(const ChapterEdits &, const ChapterEdits &) = default;

private:
    QString m_chapterId;
    std::optional<ManuscriptEditSet> m_edits;
    QString m_error;
};

} // namespace morvane
