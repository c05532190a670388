// The book search index in memory: per chapter, the texts of its non-empty blocks and their lower
// case, made once when the chapter is indexed. The lower case keeps every character's position,
// so a hit in it is the same stretch of the block's own text. The text is the block's own (shared,
// not copied); the lower case, the one copy the index adds for the whole book, takes one byte a
// character wherever a block is written in the few hundred characters of Russian prose.
#pragma once

#include "features/search/domain/book_search_index.h"

#include <QHash>
#include <QList>
#include <QString>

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
    struct Block
    {
        QString blockId;
        QString text;
        Lowered lower;
    };
    struct Chapter
    {
        QString id;
        QString title;
        QList<Block> blocks;
        // Block id → place in `blocks`, made when a single block is first replaced.
        mutable QHash<QString, qsizetype> places;
    };

    Chapter *chapter(const QString &chapterId);
    Chapter indexed(const MorvaneDocument &document);
    Chapter reindexed(const Chapter &present, const MorvaneDocument &document);
    Lowered lowered(const QString &text);

    QList<Chapter> m_chapters;
    qint64 m_chapterWalks = 0;
    qint64 m_loweredBlocks = 0;
};

} // namespace morvane
