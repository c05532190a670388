// What the statistics panel counts, kept current by the workspace: the book's chapters (the open
// one as it is being edited) and the project's history entries. The panel recounts on `changed`.
#pragma once

#include "core/model/morvane_document.h"
#include "features/history/domain/project_history.h"

#include <QList>
#include <QObject>
#include <QStringList>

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
    // Whether the book's chapters were given: before, the list holds nothing of the book (it is
    // still being read), and what it counts is not the book's.
    bool bookRead() const { return m_documentsSet; }
    const QList<ProjectHistoryEntry> &entries() const { return m_entries; }

    void setDocuments(QList<MorvaneDocument> documents);
    // Takes the chapter's newer text in its place. A chapter the list lacks is added only when the
    // book's outline names it (a chapter created or imported since the book was read).
    void replaceDocument(const MorvaneDocument &document);
    // The book's chapter ids in order: chapters gone from the book are no longer counted and the
    // rest take its order. Before the chapters were first set, only the order is remembered.
    void followOutline(const QStringList &chapterIds);
    void setEntries(QList<ProjectHistoryEntry> entries)
    {
        m_entries = std::move(entries);
        emit changed();
    }

signals:
    void changed();

private:
    // Whether the list now holds exactly the outline's chapters that have arrived, in its order.
    bool putInOutlineOrder();

    QList<MorvaneDocument> m_documents;
    QStringList m_outline;
    bool m_documentsSet = false;
    QList<ProjectHistoryEntry> m_entries;
};

} // namespace morvane
