// What the statistics panel counts, kept current by the workspace: the book's chapters (the open
// one as it is being edited) and the project's history entries. The panel recounts on `changed`.
#pragma once

#include "core/model/morvane_document.h"
#include "features/history/domain/project_history.h"

#include <QList>
#include <QObject>

namespace morvane {

class StatisticsSources : public QObject
{
    Q_OBJECT

public:
    explicit StatisticsSources(QObject *parent = nullptr)
        : QObject(parent)
    { }

    // In outline order.
    const QList<MorvaneDocument> &documents() const { return m_documents; }
    const QList<ProjectHistoryEntry> &entries() const { return m_entries; }

    void setDocuments(QList<MorvaneDocument> documents)
    {
        m_documents = std::move(documents);
        emit changed();
    }
    // Takes the chapter's newer text in its place; a chapter the list lacks changes nothing.
    void replaceDocument(const MorvaneDocument &document)
    {
        for (MorvaneDocument &present : m_documents) {
            if (present.id() == document.id()) {
                present = document;
                emit changed();
                return;
            }
        }
    }
    void setEntries(QList<ProjectHistoryEntry> entries)
    {
        m_entries = std::move(entries);
        emit changed();
    }

signals:
    void changed();

private:
    QList<MorvaneDocument> m_documents;
    QList<ProjectHistoryEntry> m_entries;
};

} // namespace morvane
