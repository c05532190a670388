/*
 * Counts a book while reusing earlier work at two levels: an unchanged chapter returns its stored
 * statistics, and in a changed chapter only blocks with new text are counted again. Each pass over
 * a changed chapter takes a new walk number and stamps the blocks it meets, which reveals both
 * repeated ids and blocks that have gone. The caches are pruned to what the latest call was given.
 */
#include "features/statistics/domain/manuscript_statistics_counter.h"

#include "core/text/code_points.h"
#include "core/text/white_space.h"

#include <QSet>

namespace morvane {

ManuscriptStatistics ManuscriptStatisticsCounter::count(const QList<MorvaneDocument> &documents)
{
    QList<ChapterStatistics> chapters;
    chapters.reserve(documents.size());
    QSet<QString> given;
    for (const MorvaneDocument &document : documents) {
        given.insert(document.id());
        // The returned reference points into m_chapters and is copied at once, since the next
        // chapter's insertion may move the hash's contents.
        chapters.append(countChapter(document));
    }
    // Each given id has an entry by now, so equal sizes mean that no stale chapter is left and the
    // pruning can be skipped.
    if (given.size() != m_chapters.size()) {
        for (auto it = m_chapters.begin(); it != m_chapters.end();) {
            if (given.contains(it.key()))
                ++it;
            else
                it = m_chapters.erase(it);
        }
    }
    return ManuscriptStatistics::fromChapters(std::move(chapters));
}

void ManuscriptStatisticsCounter::countBlock(BlockCount &count, const MorvaneBlock &block)
{
    ++m_blocksCounted;
    const QString &text = block.text();
    count.block = block;
    count.words = 0;
    // Words never run across blocks: the line break between them parts them.
    forEachWordRun(text, [&count](qsizetype, qsizetype) { ++count.words; });
    count.charactersWithoutSpaces = 0;
    for (QChar c : text)
        count.charactersWithoutSpaces += isWhiteSpace(c.unicode()) ? 0 : 1;
}

const ChapterStatistics &ManuscriptStatisticsCounter::countChapter(const MorvaneDocument &document)
{
    ChapterCount &chapter = m_chapters[document.id()];
    // A newly made entry has a null id, so its empty document is not taken for a count already
    // done.
    if (chapter.document.isSameAs(document) && !chapter.statistics.id.isNull())
        return chapter.statistics;
    ChapterStatistics statistics;
    statistics.id = document.id();
    statistics.title = document.title();
    const quint64 walk = ++m_walks;
    qsizetype met = 0;
    auto add = [&statistics](const BlockCount &count, const MorvaneBlock &block, bool first) {
        statistics.words += count.words;
        statistics.characters += block.length() + (first ? 0 : 1);
        statistics.charactersWithoutSpaces += count.charactersWithoutSpaces;
        if (block.type() == MorvaneBlockType::paragraph)
            ++statistics.paragraphs;
        else if (block.type() == MorvaneBlockType::heading)
            ++statistics.headings;
    };
    const QList<MorvaneBlock> &blocks = document.blocks();
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const MorvaneBlock &block = blocks.at(i);
        auto known = chapter.blocks.find(block.id());
        if (known != chapter.blocks.end() && known->walk == walk) {
            // The entry holds the first block's count, so the twin is counted in a temporary. The
            // flag makes the next walk distrust the entry, whichever of the two blocks it then
            // meets first.
            known->shared = true;
            BlockCount twin;
            countBlock(twin, block);
            add(twin, block, i == 0);
            continue;
        }
        ++met;
        const bool fresh = known == chapter.blocks.end();
        if (fresh)
            known = chapter.blocks.insert(block.id(), BlockCount());
        // Equal text is enough to reuse the counts: add reads the type from the current block, so
        // a paragraph turned into a heading needs no recount.
        if (fresh || known->shared
            || !(known->block.isSameAs(block) || known->block.text() == block.text())) {
            countBlock(*known, block);
            known->shared = false;
        }
        known->block = block;
        known->walk = walk;
        add(*known, block, i == 0);
    }
    // met is the number of distinct ids in this walk. With 10 entries and 9 met, one block has
    // gone, and its older stamp marks it for removal.
    if (met != chapter.blocks.size()) {
        for (auto it = chapter.blocks.begin(); it != chapter.blocks.end();) {
            if (it->walk == walk)
                ++it;
            else
                it = chapter.blocks.erase(it);
        }
    }
    chapter.document = document;
    chapter.statistics = std::move(statistics);
    return chapter.statistics;
}

} // namespace morvane
