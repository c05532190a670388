#include "features/search/infrastructure/in_memory_book_search_index.h"

#include "core/text/code_points.h"
#include "core/text/white_space.h"

#include <QHash>

#include <iterator>
#include <list>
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

namespace {

// The first match at or after `from`, or -1. A query with a character that has no byte is found
// only in the blocks kept as UTF-16.
template <typename Lowered, typename Needle>
qsizetype findIn(const Lowered &lower, const Needle &needle, qsizetype from)
{
    if (!lower.wide.isNull())
        return lower.wide.indexOf(needle.wide, from);
    return needle.narrow ? lower.narrow.indexOf(*needle.narrow, from) : -1;
}

} // namespace

qint64 InMemoryBookSearchIndex::count(const Lowered &lower, const Needle &needle) const
{
    ++m_countedBlocks;
    qint64 hits = 0;
    for (qsizetype start = findIn(lower, needle, 0); start >= 0;
         start = findIn(lower, needle, start + needle.wide.size()))
        ++hits;
    return hits;
}

// A new block's entry, its matches of the counted query counted.
InMemoryBookSearchIndex::Block InMemoryBookSearchIndex::block(
    const QString &blockId, const QString &text)
{
    Block made { blockId, text, lowered(text), 0 };
    if (m_counted)
        made.hits = count(made.lower, *m_counted);
    return made;
}

InMemoryBookSearchIndex::Chapter InMemoryBookSearchIndex::indexed(const MorvaneDocument &document)
{
    ++m_chapterWalks;
    Chapter chapter { document.id(), document.title(), {}, 0, {} };
    for (const MorvaneBlock &source : document.blocks()) {
        const QString &text = source.text();
        if (text.isEmpty())
            continue;
        chapter.blocks.push_back(block(source.id(), text));
        chapter.hits += chapter.blocks.back().hits;
    }
    return chapter;
}

void InMemoryBookSearchIndex::countAll(const Needle &needle) const
{
    for (const Chapter &chapter : m_chapters) {
        chapter.hits = 0;
        for (const Block &block : chapter.blocks) {
            block.hits = count(block.lower, needle);
            chapter.hits += block.hits;
        }
    }
}

BookSearchResult InMemoryBookSearchIndex::search(const QString &query, qint64 limit) const
{
    BookSearchResult result;
    Needle needle { lowerKeepingPositions(trimWhiteSpace(query)), std::nullopt };
    if (needle.wide.isEmpty() || limit <= 0)
        return result;
    needle.narrow = narrowed(needle.wide);
    // Every block's matches are counted once for a query; the same query again reads only the
    // blocks whose matches it keeps, and the counts of the others stand.
    if (!m_counted || m_counted->wide != needle.wide) {
        countAll(needle);
        m_counted = needle;
    }
    const qsizetype length = needle.wide.size();
    for (const Chapter &chapter : m_chapters) {
        result.total += chapter.hits;
        if (chapter.hits == 0 || result.matches.size() >= limit)
            continue;
        for (const Block &block : chapter.blocks) {
            if (result.matches.size() >= limit)
                break;
            if (block.hits == 0)
                continue;
            for (qsizetype start = findIn(block.lower, needle, 0);
                 start >= 0 && result.matches.size() < limit;
                 start = findIn(block.lower, needle, start + length)) {
                const qsizetype end = start + length;
                const QStringView text(block.text);
                const qsizetype from
                    = forwardOffSurrogate(text, std::max<qsizetype>(0, start - kExcerptReach));
                const qsizetype to
                    = backOffSurrogate(text, std::min(text.size(), end + kExcerptReach));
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
    // changed are lowered again, the others keep what they had. Blocks mostly stay in their
    // order, so the block after the last one found is tried first, then the two after it; the
    // ids are hashed only once that fails.
    QHash<QString, Blocks::const_iterator> before;
    auto next = present.blocks.cbegin();
    const auto previous = [&](const QString &id) -> const Block * {
        auto at = next;
        for (int step = 0; step < 3 && at != present.blocks.cend(); ++step, ++at) {
            if (at->blockId == id) {
                next = std::next(at);
                return &*at;
            }
        }
        if (before.isEmpty()) {
            before.reserve(qsizetype(present.blocks.size()));
            for (auto it = present.blocks.cbegin(); it != present.blocks.cend(); ++it)
                before.insert(it->blockId, it);
        }
        const auto found = before.constFind(id);
        if (found == before.cend())
            return nullptr;
        next = std::next(*found);
        return &**found;
    };
    Chapter chapter { document.id(), document.title(), {}, 0, {} };
    for (const MorvaneBlock &source : document.blocks()) {
        const QString &text = source.text();
        if (text.isEmpty())
            continue;
        const Block *old = previous(source.id());
        if (old && (old->text.isSharedWith(text) || old->text == text))
            chapter.blocks.push_back(*old);
        else
            chapter.blocks.push_back(block(source.id(), text));
        chapter.hits += chapter.blocks.back().hits;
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

void InMemoryBookSearchIndex::ensurePlaces(Chapter &chapter)
{
    if (!chapter.places.map.isEmpty() || chapter.blocks.empty())
        return;
    chapter.places.map.reserve(qsizetype(chapter.blocks.size()));
    for (auto it = chapter.blocks.begin(); it != chapter.blocks.end(); ++it)
        chapter.places.map.insert(it->blockId, it);
}

bool InMemoryBookSearchIndex::replaceBlockText(
    const QString &chapterId, const QString &blockId, const QString &text)
{
    Chapter *present = chapter(chapterId);
    if (!present || text.isEmpty())
        return false;
    ensurePlaces(*present);
    const auto place = present->places.map.constFind(blockId);
    if (place == present->places.map.cend())
        return false;
    Block &old = **place;
    if (old.text.isSharedWith(text) || old.text == text)
        return true;
    present->hits -= old.hits;
    old = block(blockId, text);
    present->hits += old.hits;
    return true;
}

bool InMemoryBookSearchIndex::replaceBlocks(const QString &chapterId, const QStringList &takenOut,
    const QList<PutInBlock> &putIn, const PreviousBlock &previous)
{
    Chapter *present = chapter(chapterId);
    if (!present)
        return false;
    ensurePlaces(*present);
    QHash<QString, Blocks::iterator> &places = present->places.map;
    const auto takeOut = [present, &places](const QString &blockId) {
        const auto place = places.find(blockId);
        if (place == places.end())
            return;
        present->hits -= (*place)->hits;
        present->blocks.erase(*place);
        places.erase(place);
    };
    for (const QString &blockId : takenOut)
        takeOut(blockId);
    // Every block put in leaves its old place first, so that the walk back from one never stops
    // at a block that is still to move.
    for (const PutInBlock &put : putIn)
        takeOut(put.blockId);
    for (const PutInBlock &put : putIn) {
        if (put.text.isEmpty())
            continue;
        // The nearest block before it that the index holds; blocks without text, and blocks the
        // index never holds, are passed over.
        auto at = present->blocks.begin();
        for (std::optional<QString> before = previous(put.blockId);; before = previous(*before)) {
            if (!before)
                return false;
            if (before->isEmpty())
                break;
            const auto place = places.constFind(*before);
            if (place != places.cend()) {
                at = std::next(*place);
                break;
            }
        }
        const auto made = present->blocks.insert(at, block(put.blockId, put.text));
        places.insert(put.blockId, made);
        present->hits += made->hits;
    }
    return true;
}

void InMemoryBookSearchIndex::replaceAll(const QList<MorvaneDocument> &documents)
{
    m_chapters.clear();
    m_counted.reset();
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
    m_counted.reset();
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
