// One chapter compared with an earlier version of it, block by block, as groups of edits.
#pragma once

#include "features/history/domain/manuscript_edit_group.h"

#include <QList>
#include <QString>

namespace morvane {

class ManuscriptEditSet
{
public:
    ManuscriptEditSet() = default;
    ManuscriptEditSet(QString documentId, QString title, QList<ManuscriptEditGroup> groups,
        int changedBlockCount, int blockCount, int wordCount = 0)
        : m_documentId(std::move(documentId))
        , m_title(std::move(title))
        , m_groups(std::move(groups))
        , m_changedBlockCount(changedBlockCount)
        , m_blockCount(blockCount)
        , m_wordCount(wordCount)
    {
    }

    // The newer version's id and title.
    const QString &documentId() const { return m_documentId; }
    const QString &title() const { return m_title; }
    // In reading order.
    const QList<ManuscriptEditGroup> &groups() const { return m_groups; }
    // Distinct blocks the edits are shown at, against the blocks of the newer version: together
    // they tell whether a chapter was rewritten wholesale.
    int changedBlockCount() const { return m_changedBlockCount; }
    int blockCount() const { return m_blockCount; }
    // The words of the newer version, counted as the word diff counts them: its added words are
    // among them, and the rest are the words both versions share.
    int wordCount() const { return m_wordCount; }

    int wordsAdded() const;
    int wordsRemoved() const;

    friend bool operator==(const ManuscriptEditSet &, const ManuscriptEditSet &) = default;

private:
    QString m_documentId;
    QString m_title;
    QList<ManuscriptEditGroup> m_groups;
    int m_changedBlockCount = 0;
    int m_blockCount = 0;
    int m_wordCount = 0;
};

} // namespace morvane
