// The book search index in memory: per chapter, the texts of its non-empty blocks and their lower
// case, made once when the chapter is indexed. The lower case keeps every character's position,
// so a hit in it is the same stretch of the block's own text. The text is the block's own (shared,
// not copied); the lower case, the one copy the index adds for the whole book, takes one byte a
// character wherever a block is written in the few hundred characters of Russian prose.
// The index remembers how often each block holds the query it last searched for: the same query
// asked again, as a standing search is after every pause in the typing, counts again only the
// blocks whose text changed since, and reads only the blocks whose matches it keeps.
#pragma once

#include "features/search/domain/book_search_index.h"

#include <QHash>
#include <QList>
#include <QString>

#include <list>
#include <optional>

namespace morvane {

class InMemoryBookSearchIndex : public BookSearchIndex
{
public:
    static constexpr int kExcerptReach = 72;

    BookSearchResult search(const QString &query, qint64 limit) const override;
    void replaceChapter(const MorvaneDocument &document) override;
    bool replaceBlockText(
        const QString &chapterId, const QString &blockId, const QString &text) override;
    bool replaceBlocks(const QString &chapterId, const QStringList &takenOut,
        const QList<PutInBlock> &putIn, const PreviousBlock &previous) override;
    void replaceAll(const QList<MorvaneDocument> &documents) override;
    Builder builder() const override;
    void adopt(BookSearchIndex &built) override;
    void updateChapterTitle(const QString &chapterId, const QString &title) override;
    void removeChapter(const QString &chapterId) override;

    // Chapter ids in search order.
    QStringList chapterIds() const;
    // How often a chapter was walked whole, and how many block texts were lowered, since the
    // index was made: what its upkeep has cost.
    qint64 chapterWalks() const { return m_chapterWalks; }
    qint64 loweredBlocks() const { return m_loweredBlocks; }
    // How many blocks were searched through to count the matches of a query, since the index
    // was made: what searching the same query again after an edit cost.
    qint64 countedBlocks() const { return m_countedBlocks; }
    // The text the index holds for a block: the very text of the block it was given; none when
    // the block is not indexed.
    std::optional<QString> indexedText(const QString &chapterId, const QString &blockId) const;
    // The bytes of lower case the index holds for the whole book: the memory it adds to the
    // book's own text, which it shares.
    qint64 loweredBytes() const;

private:
    // The lower case of a block's text, one unit a position: in one byte a unit when every unit
    // has a byte of its own (see narrowUnit), else as UTF-16.
    struct Lowered
    {
        QByteArray narrow;
        QString wide;
    };
    // A query as the blocks are searched for it: its lower case, and its bytes when it has them.
    struct Needle
    {
        QString wide;
        std::optional<QByteArray> narrow;
    };
    struct Block
    {
        QString blockId;
        QString text;
        Lowered lower;
        // The matches of the counted query in the block.
        mutable qint64 hits = 0;
    };
    using Blocks = std::list<Block>;
    // Block id → the block, made when a single block is first replaced. A copy starts empty, as
    // the places point into the blocks of the chapter they were made for.
    struct Places
    {
        Places() = default;
        Places(const Places &) { }
        Places(Places &&) = default;
        Places &operator=(const Places &)
        {
            map.clear();
            return *this;
        }
        Places &operator=(Places &&) = default;
        QHash<QString, Blocks::iterator> map;
    };
    struct Chapter
    {
        QString id;
        QString title;
        Blocks blocks;
        // The matches of the counted query in the chapter.
        mutable qint64 hits = 0;
        Places places;
    };

    Chapter *chapter(const QString &chapterId);
    Chapter indexed(const MorvaneDocument &document);
    Chapter reindexed(const Chapter &present, const MorvaneDocument &document);
    Lowered lowered(const QString &text);
    Block block(const QString &blockId, const QString &text);
    void ensurePlaces(Chapter &chapter);
    qint64 count(const Lowered &lower, const Needle &needle) const;
    void countAll(const Needle &needle) const;

    QList<Chapter> m_chapters;
    // The query the blocks' hits count; none until a search, and after the whole book is
    // replaced.
    mutable std::optional<Needle> m_counted;
    qint64 m_chapterWalks = 0;
    qint64 m_loweredBlocks = 0;
    mutable qint64 m_countedBlocks = 0;
};

} // namespace morvane
