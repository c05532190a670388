#include "features/search/infrastructure/in_memory_book_search_index.h"

#include "core/text/code_points.h"
#include "core/text/white_space.h"

#include <QHash>

#include <iterator>
#include <optional>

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

// The characters besides ASCII and the Cyrillic lower case that Russian prose is written in, in
// the order of the bytes that stand for them after those two.
constexpr char16_t kNarrowExtras[] = { u'\u00A0', u'\u00AB', u'\u00BB', u'\u00AD', u'\u00B0',
    u'\u00A7', u'\u00B7', u'\u2010', u'\u2011', u'\u2012', u'\u2013', u'\u2014', u'\u2015',
    u'\u2018', u'\u2019', u'\u201A', u'\u201C', u'\u201D', u'\u201E', u'\u2026', u'\u2009',
    u'\u202F', u'\u2116', u'\u2032', u'\u2033' };
constexpr int kCyrillicFirst = 0x430;
constexpr int kCyrillicCount = 0x30; // а..я and ѐ..џ
constexpr int kExtrasFirst = 0x80 + kCyrillicCount;
static_assert(kExtrasFirst + int(std::size(kNarrowExtras)) <= 0x100);

// The byte of a lower-case unit, or -1 when it has none.
int narrowUnit(char16_t unit)
{
    if (unit < 0x80)
        return unit;
    if (unit >= kCyrillicFirst && unit < kCyrillicFirst + kCyrillicCount)
        return 0x80 + (unit - kCyrillicFirst);
    for (int i = 0; i < int(std::size(kNarrowExtras)); ++i) {
        if (kNarrowExtras[i] == unit)
            return kExtrasFirst + i;
    }
    return -1;
}

// One byte a unit of `lower`, or none when a unit has no byte.
std::optional<QByteArray> narrowed(QStringView lower)
{
    QByteArray narrow(lower.size(), Qt::Uninitialized);
    char *out = narrow.data();
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const int byte = narrowUnit(lower[i].unicode());
        if (byte < 0)
            return std::nullopt;
        out[i] = char(byte);
    }
    return narrow;
}

} // namespace

InMemoryBookSearchIndex::Lowered InMemoryBookSearchIndex::lowered(const QString &text)
{
    ++m_loweredBlocks;
    QString lower = lowerKeepingPositions(text);
    if (std::optional<QByteArray> narrow = narrowed(lower))
        return { std::move(*narrow), {} };
    return { {}, std::move(lower) };
}

InMemoryBookSearchIndex::Chapter InMemoryBookSearchIndex::indexed(const MorvaneDocument &document)
{
    ++m_chapterWalks;
    Chapter chapter { document.id(), document.title(), {}, {} };
    for (const MorvaneBlock &block : document.blocks()) {
        QString text = block.text();
        if (text.isEmpty())
            continue;
        Lowered lower = lowered(text);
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
    // A query with a character that has no byte is found only in the blocks kept as UTF-16.
    const std::optional<QByteArray> narrowNeedle = narrowed(needle);
    const auto find = [&needle, &narrowNeedle](const Lowered &lower, qsizetype from) -> qsizetype {
        if (!lower.wide.isNull())
            return lower.wide.indexOf(needle, from);
        return narrowNeedle ? lower.narrow.indexOf(*narrowNeedle, from) : -1;
    };
    for (const Chapter &chapter : m_chapters) {
        for (const Block &block : chapter.blocks) {
            for (qsizetype start = find(block.lower, 0); start >= 0;
                 start = find(block.lower, start + length)) {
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
    for (Chapter &present : m_chapters) {
        if (present.id == document.id()) {
            present = reindexed(present, document);
            return;
        }
    }
    m_chapters.append(indexed(document));
}

InMemoryBookSearchIndex::Chapter InMemoryBookSearchIndex::reindexed(
    const Chapter &present, const MorvaneDocument &document)
{
    ++m_chapterWalks;
    // The open chapter comes again after a change of its blocks: only the blocks whose text
    // changed are lowered again, the others keep what they had. Blocks mostly stay where they
    // were, or a place or two further after Enter and joins, so the old place is tried first,
    // shifted as the blocks before it were, then its neighbours; the ids are hashed only once
    // that fails.
    QHash<QString, qsizetype> before;
    qsizetype shift = 0;
    const auto previous = [&](const QString &id, qsizetype place) -> const Block * {
        for (const qsizetype step : { 0, -1, 1, -2, 2 }) {
            const qsizetype at = place + shift + step;
            if (at >= 0 && at < present.blocks.size() && present.blocks.at(at).blockId == id) {
                shift += step;
                return &present.blocks.at(at);
            }
        }
        if (before.isEmpty()) {
            before.reserve(present.blocks.size());
            for (qsizetype i = 0; i < present.blocks.size(); ++i)
                before.insert(present.blocks.at(i).blockId, i);
        }
        const auto found = before.constFind(id);
        return found == before.cend() ? nullptr : &present.blocks.at(*found);
    };
    Chapter chapter { document.id(), document.title(), {}, {} };
    chapter.blocks.reserve(document.blocks().size());
    for (const MorvaneBlock &block : document.blocks()) {
        const QString &text = block.text();
        if (text.isEmpty())
            continue;
        const Block *old = previous(block.id(), chapter.blocks.size());
        if (old && (old->text.isSharedWith(text) || old->text == text)) {
            chapter.blocks.append(*old);
            continue;
        }
        chapter.blocks.append({ block.id(), text, lowered(text) });
    }
    return chapter;
}

InMemoryBookSearchIndex::Chapter *InMemoryBookSearchIndex::chapter(const QString &chapterId)
{
    for (Chapter &present : m_chapters) {
        if (present.id == chapterId)
            return &present;
    }
    return nullptr;
}

bool InMemoryBookSearchIndex::replaceBlockText(
    const QString &chapterId, const QString &blockId, const QString &text)
{
    Chapter *present = chapter(chapterId);
    if (!present || text.isEmpty())
        return false;
    if (present->places.isEmpty()) {
        present->places.reserve(present->blocks.size());
        for (qsizetype i = 0; i < present->blocks.size(); ++i)
            present->places.insert(present->blocks.at(i).blockId, i);
    }
    const auto place = present->places.constFind(blockId);
    if (place == present->places.cend())
        return false;
    Block &block = present->blocks[*place];
    if (block.text.isSharedWith(text) || block.text == text)
        return true;
    block.text = text;
    block.lower = lowered(text);
    return true;
}

void InMemoryBookSearchIndex::replaceAll(const QList<MorvaneDocument> &documents)
{
    m_chapters.clear();
    for (const MorvaneDocument &document : documents)
        replaceChapter(document);
}

BookSearchIndex::Builder InMemoryBookSearchIndex::builder() const
{
    return [](const QList<MorvaneDocument> &documents) -> std::shared_ptr<BookSearchIndex> {
        auto built = std::make_shared<InMemoryBookSearchIndex>();
        built->replaceAll(documents);
        return built;
    };
}

void InMemoryBookSearchIndex::adopt(BookSearchIndex &built)
{
    m_chapters = std::move(static_cast<InMemoryBookSearchIndex &>(built).m_chapters);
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

std::optional<QString> InMemoryBookSearchIndex::indexedText(
    const QString &chapterId, const QString &blockId) const
{
    for (const Chapter &chapter : m_chapters) {
        if (chapter.id != chapterId)
            continue;
        for (const Block &block : chapter.blocks) {
            if (block.blockId == blockId)
                return block.text;
        }
    }
    return std::nullopt;
}

qint64 InMemoryBookSearchIndex::loweredBytes() const
{
    qint64 bytes = 0;
    for (const Chapter &chapter : m_chapters) {
        for (const Block &block : chapter.blocks)
            bytes += block.lower.narrow.size() + block.lower.wide.size() * qint64(sizeof(QChar));
    }
    return bytes;
}

QStringList InMemoryBookSearchIndex::chapterIds() const
{
    QStringList ids;
    for (const Chapter &chapter : m_chapters)
        ids.append(chapter.id);
    return ids;
}

} // namespace morvane
