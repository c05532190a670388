// The version history as the author sees it: one entry per snapshot with a Russian title and
// description, its word counts and the chapters it changed.
#pragma once

#include "core/text/utc_time.h"

#include <QList>
#include <QString>

#include <optional>

namespace morvane {

// `editorial` and `import` are understood but never produced by this system.
enum class ProjectHistoryKind { automatic, fixation, version, editorial, structure, import,
                                projectCreated };

enum class ProjectHistoryDocumentChangeKind { added, modified, removed };

// How one chapter changed in one entry.
class ProjectHistoryDocumentChange
{
public:
    ProjectHistoryDocumentChange() = default;
    ProjectHistoryDocumentChange(QString documentId, QString title,
                                 ProjectHistoryDocumentChangeKind kind, int wordsAdded,
                                 int wordsRemoved)
        : m_documentId(std::move(documentId))
        , m_title(std::move(title))
        , m_kind(kind)
        , m_wordsAdded(wordsAdded)
        , m_wordsRemoved(wordsRemoved)
    {
    }

    const QString &documentId() const { return m_documentId; }
    const QString &title() const { return m_title; }
    ProjectHistoryDocumentChangeKind kind() const { return m_kind; }
    int wordsAdded() const { return m_wordsAdded; }
    int wordsRemoved() const { return m_wordsRemoved; }

    friend bool operator==(const ProjectHistoryDocumentChange &,
                           const ProjectHistoryDocumentChange &) = default;

private:
    QString m_documentId;
    QString m_title;
    ProjectHistoryDocumentChangeKind m_kind = ProjectHistoryDocumentChangeKind::modified;
    int m_wordsAdded = 0;
    int m_wordsRemoved = 0;
};

// One snapshot of the history, newest first in every list.
class ProjectHistoryEntry
{
public:
    struct Fields
    {
        QString id;
        UtcTime occurredAt;
        ProjectHistoryKind kind = ProjectHistoryKind::fixation;
        QString title;
        QString description;
        int wordsAdded = 0;
        int wordsRemoved = 0;
        QList<ProjectHistoryDocumentChange> documentChanges;
        std::optional<QString> version;
        // False while only the snapshot's moment, message and version are known: its word
        // counts and chapter changes are still being read (they read as none meanwhile).
        bool measured = true;
        friend bool operator==(const Fields &, const Fields &) = default;
    };

    ProjectHistoryEntry() = default;
    explicit ProjectHistoryEntry(Fields fields)
        : m_fields(std::move(fields))
    {
    }

    const QString &id() const { return m_fields.id; }
    UtcTime occurredAt() const { return m_fields.occurredAt; }
    ProjectHistoryKind kind() const { return m_fields.kind; }
    const QString &title() const { return m_fields.title; }
    const QString &description() const { return m_fields.description; }
    int wordsAdded() const { return m_fields.wordsAdded; }
    int wordsRemoved() const { return m_fields.wordsRemoved; }
    const QList<ProjectHistoryDocumentChange> &documentChanges() const
    {
        return m_fields.documentChanges;
    }
    // The named version on this snapshot, none when there is none.
    const std::optional<QString> &version() const { return m_fields.version; }
    bool measured() const { return m_fields.measured; }

    const Fields &fields() const { return m_fields; }

    friend bool operator==(const ProjectHistoryEntry &, const ProjectHistoryEntry &) = default;

private:
    Fields m_fields;
};

// Consecutive entries shown as one row of the history panel.
class ProjectHistoryGroup
{
public:
    ProjectHistoryGroup(QList<ProjectHistoryEntry> entries,
                        QList<ProjectHistoryDocumentChange> documentChanges,
                        std::optional<QString> nextOlderEntryId)
        : m_entries(std::move(entries))
        , m_documentChanges(std::move(documentChanges))
        , m_nextOlderEntryId(std::move(nextOlderEntryId))
    {
    }

    // Newest first; never empty.
    const QList<ProjectHistoryEntry> &entries() const { return m_entries; }
    const ProjectHistoryEntry &latest() const { return m_entries.constFirst(); }
    // The members' chapter changes merged per chapter, by title.
    const QList<ProjectHistoryDocumentChange> &documentChanges() const
    {
        return m_documentChanges;
    }
    // The newest snapshot older than the group, so that comparing with it shows what the group
    // did; none for the group that ends with the oldest entry.
    const std::optional<QString> &nextOlderEntryId() const { return m_nextOlderEntryId; }
    // The words the group added and removed, over its members: what its row and the sheet of its
    // changes both say.
    int wordsAdded() const
    {
        int added = 0;
        for (const ProjectHistoryEntry &entry : m_entries)
            added += entry.wordsAdded();
        return added;
    }
    int wordsRemoved() const
    {
        int removed = 0;
        for (const ProjectHistoryEntry &entry : m_entries)
            removed += entry.wordsRemoved();
        return removed;
    }
    // The row that stands for the group: its newest member, counted with the group's words.
    ProjectHistoryEntry row() const
    {
        ProjectHistoryEntry::Fields fields = latest().fields();
        fields.wordsAdded = wordsAdded();
        fields.wordsRemoved = wordsRemoved();
        return ProjectHistoryEntry(std::move(fields));
    }

    friend bool operator==(const ProjectHistoryGroup &, const ProjectHistoryGroup &) = default;

private:
    QList<ProjectHistoryEntry> m_entries;
    QList<ProjectHistoryDocumentChange> m_documentChanges;
    std::optional<QString> m_nextOlderEntryId;
};

} // namespace morvane
