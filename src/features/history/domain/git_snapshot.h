// One commit of a project's history as the history reads it: when, what the author wrote, how
// many words it added and removed, which chapters it changed, and the named version on it.
#pragma once

#include "core/text/utc_time.h"
#include "features/history/domain/git_document_change.h"

#include <QList>
#include <QString>

#include <optional>

namespace morvane {

class GitSnapshot
{
public:
    struct Fields
    {
        QString id;
        UtcTime occurredAt;
        QString message;
        int wordsAdded = 0;
        int wordsRemoved = 0;
        int documentsChanged = 0;
        QList<GitDocumentChange> documentChanges;
        std::optional<QString> versionName;
        std::optional<QString> versionComment;
        std::optional<QString> versionScope;
        // False in an outline of the history: the counts and chapter changes are not read yet.
        bool measured = true;
        friend bool operator==(const Fields &, const Fields &) = default;
    };

    GitSnapshot() = default;
    explicit GitSnapshot(Fields fields)
        : m_fields(std::move(fields))
    {
    }

    // The commit id, 40 hexadecimal digits.
    const QString &id() const { return m_fields.id; }
    // The commit time, whole seconds, UTC.
    UtcTime occurredAt() const { return m_fields.occurredAt; }
    // The commit summary: the first paragraph of the message, trimmed, on one line.
    const QString &message() const { return m_fields.message; }
    int wordsAdded() const { return m_fields.wordsAdded; }
    int wordsRemoved() const { return m_fields.wordsRemoved; }
    int documentsChanged() const { return m_fields.documentsChanged; }
    const QList<GitDocumentChange> &documentChanges() const { return m_fields.documentChanges; }
    // The named version on this commit: its label, or the tag name when it has no label.
    const std::optional<QString> &versionName() const { return m_fields.versionName; }
    const std::optional<QString> &versionComment() const { return m_fields.versionComment; }
    const std::optional<QString> &versionScope() const { return m_fields.versionScope; }
    bool measured() const { return m_fields.measured; }

    const Fields &fields() const { return m_fields; }

    friend bool operator==(const GitSnapshot &, const GitSnapshot &) = default;

private:
    Fields m_fields;
};

} // namespace morvane
