/*
 * Keeps the chapters to be counted in step with the book's outline and signals when they may have
 * changed. Chapters and outline can arrive in either order: each is stored, and the list is
 * filtered and sorted once both are there.
 */
#include "features/statistics/application/statistics_sources.h"

#include <QHash>

#include <algorithm>

namespace morvane {

void StatisticsSources::setDocuments(QList<MorvaneDocument> documents)
{
    m_documents = std::move(documents);
    m_documentsSet = true;
    putInOutlineOrder();
    emit changed();
}

void StatisticsSources::replaceDocument(const MorvaneDocument &document)
{
    for (MorvaneDocument &present : m_documents) {
        if (present.id() == document.id()) {
            present = document;
            emit changed();
            return;
        }
    }
    // An empty outline contains no id, so an unknown chapter is not appended until an outline
    // names it.
    if (!m_documentsSet || !m_outline.contains(document.id()))
        return;
    m_documents.append(document);
    putInOutlineOrder();
    emit changed();
}

void StatisticsSources::followOutline(const QStringList &chapterIds)
{
    if (chapterIds == m_outline)
        return;
    m_outline = chapterIds;
    // The new outline is already stored, so setDocuments can apply it later if the chapters have
    // not arrived.
    if (m_documentsSet && putInOutlineOrder())
        emit changed();
}

// Returns true only when it changed the list: chapters c, a, x under outline a, b, c become a, c.
bool StatisticsSources::putInOutlineOrder()
{
    // An outline not yet known leaves the chapters as they were given.
    if (m_outline.isEmpty())
        return false;
    QHash<QString, qsizetype> place;
    for (qsizetype i = 0; i < m_outline.size(); ++i)
        place.insert(m_outline.at(i), i);
    QList<MorvaneDocument> ordered;
    for (const MorvaneDocument &document : std::as_const(m_documents)) {
        if (place.contains(document.id()))
            ordered.append(document);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
        [&place](const MorvaneDocument &a, const MorvaneDocument &b) {
            return place.value(a.id()) < place.value(b.id());
        });
    bool same = ordered.size() == m_documents.size();
    for (qsizetype i = 0; same && i < ordered.size(); ++i)
        same = ordered.at(i).id() == m_documents.at(i).id();
    if (same)
        return false;
    m_documents = std::move(ordered);
    return true;
}

} // namespace morvane
