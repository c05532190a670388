// The book search index in memory: per chapter, the texts of its non-empty blocks and their lower
// case, made once when the chapter is indexed. The lower case keeps every character's position,
// so a hit in it is the same stretch of the block's own text.
#pragma once

#include "features/search/domain/book_search_index.h"

#include <QHash>
#include <QList>
#include <QString>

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

private:
    struct Block
    {
        QString blockId;
        QString text;
        QString lowerText;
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
    QString lowered(const QString &text);

    QList<Chapter> m_chapters;
    qint64 m_chapterWalks = 0;
    qint64 m_loweredBlocks = 0;
};

} // namespace morvane
