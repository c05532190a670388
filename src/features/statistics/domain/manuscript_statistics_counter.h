// Counts the book for the statistics and remembers what each block counted, so that a chapter
// whose text changed is counted again only in the blocks that changed: a pause in the typing
// costs the blocks typed in, not the chapter. The numbers are those of ManuscriptStatistics.
#pragma once

#include "core/model/morvane_document.h"
#include "features/statistics/domain/manuscript_statistics.h"

#include <QHash>
#include <QList>
#include <QString>

namespace morvane {

class ManuscriptStatisticsCounter
{
public:
    // The book of these chapters, in their order; chapters not given are forgotten.
    ManuscriptStatistics count(const QList<MorvaneDocument> &documents);
    // How many blocks were counted since the counter was made.
    qsizetype blocksCounted() const { return m_blocksCounted; }

private:
    struct BlockCount
    {
        MorvaneBlock block;
        qint64 words = 0;
        qint64 charactersWithoutSpaces = 0;
        // The walk that last met the block; a second block under the same id in one walk is
        // counted alone and both are counted again at the next walk.
        quint64 walk = 0;
        bool shared = false;
    };
    struct ChapterCount
    {
        MorvaneDocument document;
        QHash<QString, BlockCount> blocks;
        ChapterStatistics statistics;
    };

    void countBlock(BlockCount &count, const MorvaneBlock &block);
    const ChapterStatistics &countChapter(const MorvaneDocument &document);

    QHash<QString, ChapterCount> m_chapters;
    quint64 m_walks = 0;
    qsizetype m_blocksCounted = 0;
};

} // namespace morvane
