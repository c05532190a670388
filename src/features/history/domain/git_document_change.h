// One chapter whose plain text a snapshot changed, with the words it added and removed there.
#pragma once

#include <QString>

namespace morvane {

class GitDocumentChange
{
public:
    GitDocumentChange() = default;
    GitDocumentChange(QString documentId, QString title, QString kind, int wordsAdded,
                      int wordsRemoved)
        : m_documentId(std::move(documentId))
        , m_title(std::move(title))
        , m_kind(std::move(kind))
        , m_wordsAdded(wordsAdded)
        , m_wordsRemoved(wordsRemoved)
    {
    }

    const QString &documentId() const { return m_documentId; }
    // The chapter title at the snapshot (the title before, for a removed chapter).
    const QString &title() const { return m_title; }
    // "added", "removed" or "modified".
    const QString &kind() const { return m_kind; }
    int wordsAdded() const { return m_wordsAdded; }
    int wordsRemoved() const { return m_wordsRemoved; }

    friend bool operator==(const GitDocumentChange &, const GitDocumentChange &) = default;

private:
    QString m_documentId;
    QString m_title;
    QString m_kind;
    int m_wordsAdded = 0;
    int m_wordsRemoved = 0;
};

} // namespace morvane
