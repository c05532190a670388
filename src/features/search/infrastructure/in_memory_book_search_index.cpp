#include "features/search/infrastructure/in_memory_book_search_index.h"

#include "core/text/code_points.h"
#include "core/text/white_space.h"

namespace morvane {
namespace {

// Every run of white space as one space; nothing trimmed.
QString collapsedWhiteSpace(QStringView text)
{
    QString collapsed;
    collapsed.reserve(text.size());
    bool inSpace = false;
    for (QChar c : text) {
        if (isWhiteSpace(c.unicode())) {
            if (!inSpace)
                collapsed.append(u' ');
            inSpace = true;
            continue;
        }
        inSpace = false;
        collapsed.append(c);
    }
    return collapsed;
}

} // namespace

InMemoryBookSearchIndex::Chapter InMemoryBookSearchIndex::indexed(const MorvaneDocument &document)
{
    Chapter chapter { document.id(), document.title(), {} };
    for (const MorvaneBlock &block : document.blocks()) {
        QString text = block.text();
        if (text.isEmpty())
            continue;
        QString lower = lowerKeepingPositions(text);
        chapter.blocks.append({ block.id(), std::move(text), std::move(lower) });
    }
    return chapter;
}

BookSearchResult InMemoryBookSearchIndex::search(const QString &query, qint64 limit) const
{
    BookSearchResult result;
    const QString needle = lowerKeepingPositions(trimWhiteSpace(query));
    if (needle.isEmpty() || limit <= 0)
        return result;
    const qsizetype length = needle.size();
    for (const Chapter &chapter : m_chapters) {
        for (const Block &block : chapter.blocks) {
            for (qsizetype start = block.lowerText.indexOf(needle); start >= 0;
                 start = block.lowerText.indexOf(needle, start + length)) {
                ++result.total;
                if (result.matches.size() >= limit)
                    continue;
                const qsizetype end = start + length;
                const QStringView text(block.text);
                const qsizetype from = forwardOffSurrogate(text, std::max<qsizetype>(0, start - kExcerptReach));
                const qsizetype to = backOffSurrogate(text, std::min(text.size(), end + kExcerptReach));
                result.matches.append({ chapter.id, chapter.title, block.blockId, int(start),
                    int(end), collapsedWhiteSpace(text.mid(from, start - from)),
                    block.text.mid(start, length), collapsedWhiteSpace(text.mid(end, to - end)) });
            }
        }
    }
    return result;
}

void InMemoryBookSearchIndex::replaceChapter(const MorvaneDocument &document)
{
    Chapter chapter = indexed(document);
    for (Chapter &present : m_chapters) {
        if (present.id == chapter.id) {
            present = std::move(chapter);
            return;
        }
    }
    m_chapters.append(std::move(chapter));
}

void InMemoryBookSearchIndex::replaceAll(const QList<MorvaneDocument> &documents)
{
    m_chapters.clear();
    for (const MorvaneDocument &document : documents)
        replaceChapter(document);
}

void InMemoryBookSearchIndex::updateChapterTitle(const QString &chapterId, const QString &title)
{
    for (Chapter &chapter : m_chapters) {
        if (chapter.id == chapterId)
            chapter.title = title;
    }
}

void InMemoryBookSearchIndex::removeChapter(const QString &chapterId)
{
    m_chapters.removeIf([&chapterId](const Chapter &chapter) { return chapter.id == chapterId; });
}

QStringList InMemoryBookSearchIndex::chapterIds() const
{
    QStringList ids;
    for (const Chapter &chapter : m_chapters)
        ids.append(chapter.id);
    return ids;
}

} // namespace morvane
