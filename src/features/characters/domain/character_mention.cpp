/*
 * Finds the characters of the cast in the text of the book and keeps the findings, so that a later
 * pass scans only what changed. A build first takes the cast, turning names, aliases and case
 * forms into lower-case keys, then reads the chapters block by block, and last gathers the
 * findings into a new index. An update reads one chapter against the same keys and gathers again.
 * Findings are lists by cast position, so a change of the ids or surfaces drops them all. The
 * index holds finished values and answers without the scanner.
 */
#include "features/characters/domain/character_mention.h"

#include "core/text/code_points.h"
#include "core/text/russian_word_forms.h"

#include <QBitArray>
#include <QMap>
#include <QMultiHash>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace morvane {

const char *mentionMatchName(MentionMatch match)
{
    switch (match) {
    case MentionMatch::name:
        return "name";
    case MentionMatch::alias:
        return "alias";
    case MentionMatch::inflected:
        break;
    }
    return "inflected";
}

CharacterMentionIndex::CharacterMentionIndex(QHash<QString, Runs> mentionsByCharacter,
    QStringList chapterOrder, QHash<QString, QStringList> charactersByChapter)
    : m_mentionsByCharacter(std::move(mentionsByCharacter))
    , m_chapterOrder(std::move(chapterOrder))
    , m_charactersByChapter(std::move(charactersByChapter))
{ }

QList<CharacterMention> CharacterMentionIndex::mentionsFor(const QString &characterId) const
{
    const auto found = m_mentionsByCharacter.constFind(characterId);
    if (found == m_mentionsByCharacter.constEnd())
        return {};
    // A single run is handed out as it is, sharing its data with the index; only several runs have
    // to be joined into a new list.
    if (found->size() == 1)
        return found->constFirst();
    QList<CharacterMention> mentions;
    mentions.reserve(totalFor(characterId));
    for (const QList<CharacterMention> &run : *found)
        mentions += run;
    return mentions;
}

QList<CharacterMention> CharacterMentionIndex::mentionsIn(
    const QString &characterId, const QString &chapterId) const
{
    const auto found = m_mentionsByCharacter.constFind(characterId);
    if (found == m_mentionsByCharacter.constEnd())
        return {};
    // makeIndex leaves empty runs out and gives a chapter one run at most, so constFirst has an
    // element to look at and the first match is the whole answer.
    for (const QList<CharacterMention> &run : *found) {
        if (run.constFirst().chapterId() == chapterId)
            return run;
    }
    return {};
}

qsizetype CharacterMentionIndex::totalFor(const QString &characterId) const
{
    qsizetype total = 0;
    for (const QList<CharacterMention> &run : m_mentionsByCharacter.value(characterId))
        total += run.size();
    return total;
}

std::pair<std::optional<QString>, std::optional<QString>> CharacterMentionIndex::rangeFor(
    const QString &characterId) const
{
    const auto found = m_mentionsByCharacter.constFind(characterId);
    if (found == m_mentionsByCharacter.constEnd() || found->isEmpty())
        return {};
    // The runs follow the chapter ids as text, not the book: with mentions in "c2" and "c10" the
    // range goes from "c10" to "c2".
    return { found->constFirst().constFirst().chapterId(),
        found->constLast().constLast().chapterId() };
}

bool operator==(const CharacterMentionIndex &a, const CharacterMentionIndex &b)
{
    if (a.m_chapterOrder != b.m_chapterOrder || a.m_charactersByChapter != b.m_charactersByChapter
        || a.m_mentionsByCharacter.size() != b.m_mentionsByCharacter.size())
        return false;
    // The sizes are equal by now, so finding each key of one side in the other proves the key sets
    // the same. hasEntryFor is needed because mentionsFor gives an empty list both for an unknown
    // id and for a character without mentions.
    for (auto it = a.m_mentionsByCharacter.cbegin(); it != a.m_mentionsByCharacter.cend(); ++it) {
        if (!b.hasEntryFor(it.key()) || a.mentionsFor(it.key()) != b.mentionsFor(it.key()))
            return false;
    }
    return true;
}

bool CharacterMentionIndex::hasEntryFor(const QString &characterId) const
{
    return m_mentionsByCharacter.contains(characterId);
}

QStringList CharacterMentionIndex::charactersIn(const QString &chapterId) const
{
    return m_charactersByChapter.value(chapterId);
}

qsizetype CharacterMentionIndex::totalMentions() const
{
    qsizetype total = 0;
    for (const Runs &runs : m_mentionsByCharacter) {
        for (const QList<CharacterMention> &run : runs)
            total += run.size();
    }
    return total;
}

namespace {

// One word of a surface must not touch another letter, digit or "_" on either side.
bool isWordCodePoint(char32_t codePoint)
{
    return codePoint == U'_' || QChar::isLetter(codePoint) || QChar::isNumber(codePoint);
}

// Joins the two units of a surrogate pair that ends just before `at`, so that a letter beyond the
// 16-bit range still counts as a letter. At the start of the text there is no word before.
bool wordBefore(QStringView text, qsizetype at)
{
    if (at <= 0)
        return false;
    char32_t codePoint = text[at - 1].unicode();
    if (QChar::isLowSurrogate(codePoint) && at >= 2 && text[at - 2].isHighSurrogate())
        codePoint = QChar::surrogateToUcs4(text[at - 2], text[at - 1]);
    return isWordCodePoint(codePoint);
}

bool wordAt(QStringView text, qsizetype at)
{
    // A position at the end of the text has no word, so a name that closes a block still matches.
    return at < text.size() && isWordCodePoint(codePointAt(text, at).first);
}

// The window is cut at the ends of the text: for a mention from 30 to 34 in 50 units it runs from
// 6 to 50, not to 58. A run of line breaks such as "\r\n\r\n" adds one space, so the snippet may
// be shorter than its window and the mention's offsets do not apply to it.
QString snippetAround(QStringView text, qsizetype start, qsizetype end)
{
    const qsizetype from = std::max<qsizetype>(0, start - 24);
    const qsizetype to = std::min<qsizetype>(text.size(), end + 24);
    QString snippet;
    snippet.reserve(to - from);
    bool inBreak = false;
    for (qsizetype i = from; i < to; ++i) {
        const QChar unit = text[i];
        if (unit == u'\r' || unit == u'\n') {
            if (!inBreak)
                snippet.append(u' ');
            inBreak = true;
        } else {
            snippet.append(unit);
            inBreak = false;
        }
    }
    return snippet;
}

struct Surface
{
    // Trimmed and lower-cased, and at least two code points long; scan compares it with the
    // lower-cased text of a block.
    QString key;
    MentionMatch match;
    bool operator==(const Surface &) const = default;
};

// The surfaces of one character, longest first; a kind offered again under the same key keeps
// the stronger one.
QList<Surface> surfacesFor(const BookCharacter &character)
{
    QList<Surface> surfaces;
    // From a key to its place in `surfaces`, so that a key offered twice keeps one entry.
    QHash<QString, qsizetype> position;
    auto offer = [&](const QString &text, MentionMatch match) {
        const QString key = lowerKeepingPositions(text.trimmed());
        // Counts code points, not units: a single character stored as a surrogate pair has two
        // units and is still too short.
        if (key.toUcs4().size() < 2)
            return;
        const auto found = position.constFind(key);
        if (found == position.constEnd()) {
            position.insert(key, surfaces.size());
            surfaces.append({ key, match });
        } else if (match < surfaces[*found].match) {
            surfaces[*found].match = match;
        }
    };
    // The kinds are offered from strongest to weakest, so an alias that is also a case form of the
    // name stays an alias.
    offer(character.name(), MentionMatch::name);
    for (const QString &alias : character.aliases())
        offer(alias, MentionMatch::alias);
    QStringList sources { character.name() };
    sources += character.aliases();
    for (const QString &source : sources) {
        for (const QString &form : approximateRussianNameForms(source))
            offer(form, MentionMatch::inflected);
    }
    std::stable_sort(surfaces.begin(), surfaces.end(),
        [](const Surface &a, const Surface &b) { return a.key.size() > b.key.size(); });
    return surfaces;
}

// What one block held: its mentions character by character (by cast position), each by start.
using BlockMentions = QList<QList<CharacterMention>>;

struct KnownBlock
{
    MorvaneBlock block;
    // The walk that last met the block; a block met twice in one walk (two blocks under one id)
    // is read again at the next one, since neither copy can stand for both.
    quint64 walk = 0;
    bool shared = false;
};

// What one chapter holds: every block as last read, the mentions of the blocks that have any
// (ordered by block id, the order of the index), and those gathered per character.
struct ChapterFindings
{
    MorvaneDocument document;
    QHash<QString, KnownBlock> blocks;
    QMap<QString, BlockMentions> mentioned;
    // One list for each cast position, empty ones included, since makeIndex looks positions up
    // without checking the size.
    QList<QList<CharacterMention>> byCharacter;
};

} // namespace

// The scanner's working data. `ids`, `surfaces` and the lists of mentions are indexed by cast
// position, `keys` and `owners` by key number, and the lists of each group must change together.
// takeCast sets up the keys, read fills `chapters` with them, and makeIndex turns `chapters` and
// `order` into `index`.
struct CharacterMentionScanner::State
{
    // A key can have several owners, for instance two characters who share an alias; each of them
    // gets a mention of its own.
    struct Owner
    {
        qsizetype character;
        MentionMatch match;
    };

    QStringList ids;
    // Each character's id, name and aliases, as the cast was last taken.
    QList<QStringList> names;
    QList<QList<Surface>> surfaces;
    // From name and aliases, without the id, to the surfaces worked out for them.
    QHash<QStringList, QList<Surface>> surfacesOfNames;
    // Every key of every character, to the characters that own it; found by the hash of the
    // text, so that looking a place of the book up allocates nothing.
    QList<QString> keys;
    QList<QList<Owner>> owners;
    // A multi-hash, because different keys may have the same hash; the value is the key's number
    // in `keys`.
    QMultiHash<size_t, qsizetype> keyByHash;
    // Key lengths, longest first, so the first key found at a place is the longest.
    QList<qsizetype> lengths;
    // One bit for each possible UTF-16 unit, so any unit of a text is a valid position. It marks
    // the units some key begins with and lets scan pass over other places without hashing.
    QBitArray firstUnits = QBitArray(0x10000);
    QHash<QString, ChapterFindings> chapters;
    // The book's chapters in its order, as last built.
    QStringList order;
    bool built = false;
    CharacterMentionIndex index;
    // Chapter id to the blocks scanned again or gone in the last build or update. A chapter in
    // `readWhole` was new to the scanner, so its set here is no guide to what changed.
    QHash<QString, QSet<QString>> changed;
    QSet<QString> readWhole;
    // Goes up before each walk, so the first one is 1 and the 0 of a new KnownBlock never passes
    // for a walk in progress.
    quint64 walks = 0;
    qsizetype blocksRead = 0;

    static QList<QStringList> namesOf(const QList<BookCharacter> &characters)
    {
        QList<QStringList> names;
        names.reserve(characters.size());
        for (const BookCharacter &character : characters)
            names.append(QStringList { character.id(), character.name() } + character.aliases());
        return names;
    }

    // Does as little as the change of the cast allows. The same names leave everything as it is;
    // changed names that give the same ids and surfaces, such as an alias listed twice, keep the
    // findings; anything else, a new order of the cast included, makes new keys and drops every
    // chapter.
    void takeCast(const QList<BookCharacter> &characters)
    {
        QList<QStringList> newNames = namesOf(characters);
        if (newNames == names)
            return;
        names = std::move(newNames);
        QStringList newIds;
        QList<QList<Surface>> newSurfaces;
        QHash<QStringList, QList<Surface>> newSurfacesOfNames;
        for (const BookCharacter &character : characters) {
            newIds.append(character.id());
            // The case forms are worked out once per name and aliases, not at every rebuild.
            const QStringList names = QStringList { character.name() } + character.aliases();
            auto known = surfacesOfNames.constFind(names);
            const QList<Surface> found
                = known != surfacesOfNames.constEnd() ? *known : surfacesFor(character);
            newSurfacesOfNames.insert(names, found);
            newSurfaces.append(found);
        }
        // The new table replaces the old one whole, so names that left the cast do not pile up in
        // it.
        surfacesOfNames = std::move(newSurfacesOfNames);
        if (newIds == ids && newSurfaces == surfaces)
            return;
        ids = std::move(newIds);
        surfaces = std::move(newSurfaces);
        keys.clear();
        owners.clear();
        keyByHash.clear();
        firstUnits = QBitArray(0x10000);
        QSet<qsizetype> lengthSet;
        for (qsizetype c = 0; c < surfaces.size(); ++c) {
            for (const Surface &surface : surfaces[c]) {
                qsizetype key = keys.indexOf(surface.key);
                // A new key takes the same number in `keys` and `owners`. It is hashed as a view
                // because find hashes a view of the text, and the two hashes have to agree.
                if (key < 0) {
                    key = keys.size();
                    keys.append(surface.key);
                    owners.append(QList<Owner>());
                    keyByHash.insert(qHash(QStringView(surface.key)), key);
                }
                // The outer loop runs in cast order, so the owners of a key stand in that order
                // too.
                owners[key].append({ c, surface.match });
                lengthSet.insert(surface.key.size());
                firstUnits.setBit(surface.key.front().unicode());
            }
        }
        lengths = QList<qsizetype>(lengthSet.begin(), lengthSet.end());
        std::sort(lengths.begin(), lengths.end(), std::greater<>());
        // The stored mentions are placed by the old cast positions and were found with the old
        // keys; with no chapters left, read takes each one as new.
        chapters.clear();
    }

    // Goes through the entries with the hash of `text` and compares the keys themselves, so a
    // collision gives no false hit. The pointer leads into `owners` and holds only until takeCast
    // next changes it.
    const QList<Owner> *find(QStringView text) const
    {
        for (auto it = keyByHash.constFind(qHash(text));
             it != keyByHash.constEnd() && it.key() == qHash(text); ++it) {
            if (keys[*it] == text)
                return &owners[*it];
        }
        return nullptr;
    }

    // The block's mentions per character; empty when it has none.
    BlockMentions scan(const QString &chapterId, const MorvaneBlock &block)
    {
        ++blocksRead;
        const QString &text = block.text();
        if (keys.isEmpty() || text.size() < 2)
            return {};
        BlockMentions found;
        // For each character, the first position not yet covered by one of its mentions; all start
        // at 0.
        QList<qsizetype> nextFree(ids.size());
        const QString lowered = lowerKeepingPositions(text);
        const QStringView view(lowered);
        for (qsizetype at = 0; at < view.size(); ++at) {
            // The first units are looked up in the lower-cased text, the word borders in the
            // original. That works because lowering keeps the positions.
            if (!firstUnits.testBit(view[at].unicode()) || wordBefore(text, at))
                continue;
            // The loop goes on after a hit, as a shorter key may belong to someone else. In "Anna
            // Smith", a character with the keys "anna smith" and "anna" gets 0 to 10, and the
            // shorter key is refused because its next free position is 10; another character who
            // owns "anna" gets 0 to 4, and one who owns "smith" gets 5 to 10.
            for (qsizetype length : lengths) {
                if (at + length > view.size() || wordAt(text, at + length))
                    continue;
                const QList<Owner> *hit = find(view.mid(at, length));
                if (!hit)
                    continue;
                for (const Owner &owner : *hit) {
                    if (nextFree[owner.character] > at)
                        continue;
                    nextFree[owner.character] = at + length;
                    // The list is sized only at the first hit, so an empty result means no
                    // mentions at all, which is what read tests for.
                    if (found.isEmpty())
                        found.resize(ids.size());
                    found[owner.character].append(CharacterMention(ids[owner.character], chapterId,
                        block.id(), int(at), int(at + length), snippetAround(text, at, at + length),
                        owner.match, text.mid(at, length)));
                }
            }
        }
        return found;
    }

    // The chapter in its newer form: blocks whose text is what was read before keep their
    // mentions; the others are scanned, and the blocks no longer there are dropped.
    void read(const QString &chapterId, const MorvaneDocument &document)
    {
        auto present = chapters.find(chapterId);
        if (present == chapters.end()) {
            present = chapters.insert(chapterId, ChapterFindings());
            readWhole.insert(chapterId);
        } else if (present->document.isSameAs(document)) {
            return;
        }
        ChapterFindings &findings = *present;
        QSet<QString> &touched = changed[chapterId];
        const quint64 walk = ++walks;
        // Counts different block ids, not blocks: a second block under an id already met does not
        // raise it.
        qsizetype met = 0;
        for (const MorvaneBlock &block : document.blocks()) {
            auto known = findings.blocks.find(block.id());
            if (known != findings.blocks.end() && known->walk == walk) {
                // A second block under the same id: its mentions join the first one's.
                known->shared = true;
                BlockMentions more = scan(chapterId, block);
                if (!more.isEmpty()) {
                    BlockMentions &all = findings.mentioned[block.id()];
                    all.resize(ids.size());
                    for (qsizetype c = 0; c < more.size(); ++c)
                        all[c] += more[c];
                }
                touched.insert(block.id());
                continue;
            }
            ++met;
            // Mentions depend on the text alone, so a block that differs in something else is
            // stored anew without a scan. A shared block is left out, since its mentions come from
            // several texts and only the first of them is stored.
            if (known != findings.blocks.end() && !known->shared
                && (known->block.isSameAs(block) || known->block.text() == block.text())) {
                known->block = block;
                known->walk = walk;
                continue;
            }
            if (known == findings.blocks.end())
                known = findings.blocks.insert(block.id(), KnownBlock());
            known->block = block;
            known->walk = walk;
            known->shared = false;
            BlockMentions found = scan(chapterId, block);
            // `mentioned` holds only blocks with mentions, so the entry from an earlier text has
            // to go when the new text has none.
            if (found.isEmpty())
                findings.mentioned.remove(block.id());
            else
                findings.mentioned.insert(block.id(), std::move(found));
            touched.insert(block.id());
        }
        // Each block met is in the table, so a larger table means that some are gone. With a, b
        // and c stored and a, c and d in the document, the table has 4 and 3 were met: b still
        // carries an older walk and is dropped.
        if (met != findings.blocks.size()) {
            for (auto it = findings.blocks.begin(); it != findings.blocks.end();) {
                if (it->walk == walk) {
                    ++it;
                    continue;
                }
                findings.mentioned.remove(it.key());
                touched.insert(it.key());
                it = findings.blocks.erase(it);
            }
        }
        findings.document = document;
        // Gathered anew from all blocks, kept ones too. The map runs by block id as text, so "b10"
        // comes before "b2", and that becomes the order of the mentions in a run.
        findings.byCharacter = QList<QList<CharacterMention>>(ids.size());
        for (const BlockMentions &block : std::as_const(findings.mentioned)) {
            for (qsizetype c = 0; c < block.size(); ++c)
                findings.byCharacter[c] += block[c];
        }
    }

    // Every chapter in `order` must have been read before this, as build and update both do. For
    // an id not in `chapters` the lookup would insert an entry, which may move the others away
    // from the pointers already taken and has no lists by character.
    void makeIndex()
    {
        QList<const ChapterFindings *> inOrder;
        inOrder.reserve(order.size());
        for (const QString &chapterId : std::as_const(order))
            inOrder.append(&chapters[chapterId]);
        // Mentions run by chapter id, whatever the book's order.
        QList<qsizetype> byId(order.size());
        std::iota(byId.begin(), byId.end(), 0);
        std::stable_sort(byId.begin(), byId.end(),
            [&](qsizetype a, qsizetype b) { return order[a] < order[b]; });

        QHash<QString, CharacterMentionIndex::Runs> mentionsByCharacter;
        QStringList chapterOrder;
        QHash<QString, QStringList> charactersByChapter;
        for (qsizetype c = 0; c < ids.size(); ++c) {
            const QString &id = ids[c];
            CharacterMentionIndex::Runs mentions;
            for (qsizetype chapter : byId) {
                if (!inOrder[chapter]->byCharacter[c].isEmpty())
                    mentions.append(inOrder[chapter]->byCharacter[c]);
            }
            // This pass follows the book, but one character after another, which decides the order
            // of `chapterOrder`: if the first character appears only in the second chapter and the
            // next one in both, the second chapter is listed first.
            for (qsizetype chapter = 0; chapter < inOrder.size(); ++chapter) {
                if (inOrder[chapter]->byCharacter[c].isEmpty())
                    continue;
                const QString &chapterId = order[chapter];
                auto present = charactersByChapter.find(chapterId);
                if (present == charactersByChapter.end()) {
                    chapterOrder.append(chapterId);
                    present = charactersByChapter.insert(chapterId, {});
                }
                // Two entries of the cast may have the same id; the chapter then lists it once.
                if (!present->contains(id))
                    present->append(id);
            }
            // Characters without mentions get an entry as well, which is how hasEntryFor tells
            // them from ids outside the cast.
            mentionsByCharacter.insert(id, std::move(mentions));
        }
        index = CharacterMentionIndex(std::move(mentionsByCharacter), std::move(chapterOrder),
            std::move(charactersByChapter));
    }
};

CharacterMentionScanner::CharacterMentionScanner()
    : d(std::make_unique<State>())
{ }

CharacterMentionScanner::~CharacterMentionScanner() = default;

// A copy shares the containers of the original: it costs their handles, not their contents.
CharacterMentionScanner::CharacterMentionScanner(const CharacterMentionScanner &other)
    : d(std::make_unique<State>(*other.d))
{ }

CharacterMentionScanner &CharacterMentionScanner::operator=(const CharacterMentionScanner &other)
{
    if (this == &other)
        return *this;
    // A scanner that was moved from has no state left and needs a new one. `other` must still have
    // its own, as it must for the copy constructor.
    if (d)
        *d = *other.d;
    else
        d = std::make_unique<State>(*other.d);
    return *this;
}

CharacterMentionScanner::CharacterMentionScanner(CharacterMentionScanner &&other) noexcept
    : d(std::move(other.d))
{ }

CharacterMentionScanner &CharacterMentionScanner::operator=(
    CharacterMentionScanner &&other) noexcept
{
    d = std::move(other.d);
    return *this;
}

CharacterMentionIndex CharacterMentionScanner::build(
    const ChapterDocumentList &chapters, const QList<BookCharacter> &characters)
{
    // The notes on changes cover one call only, so they are emptied first. The cast has to be
    // taken before any chapter is read, because reading uses its keys and taking it may drop the
    // chapters.
    d->changed.clear();
    d->readWhole.clear();
    d->takeCast(characters);
    QStringList order;
    QSet<QString> present;
    for (const auto &[chapterId, document] : chapters) {
        // When a chapter id comes twice, the first document counts and later ones are passed over.
        if (present.contains(chapterId))
            continue;
        present.insert(chapterId);
        order.append(chapterId);
        d->read(chapterId, document);
    }
    // Chapters the book no longer has are dropped here, so one that returns later is read whole.
    for (auto it = d->chapters.begin(); it != d->chapters.end();) {
        if (present.contains(it.key()))
            ++it;
        else
            it = d->chapters.erase(it);
    }
    d->order = std::move(order);
    d->built = true;
    d->makeIndex();
    return d->index;
}

bool CharacterMentionScanner::update(const QString &chapterId, const MorvaneDocument &document,
    const QList<BookCharacter> &characters)
{
    // Both tests come before the first change, so a refused update leaves the index and the notes
    // on changes as they were. Equal names also mean that the keys still fit, so the cast is not
    // taken again.
    if (!d->built || !knowsNamesOf(characters))
        return false;
    d->changed.clear();
    d->readWhole.clear();
    if (!d->order.contains(chapterId))
        d->order.append(chapterId);
    d->read(chapterId, document);
    d->makeIndex();
    return true;
}

bool CharacterMentionScanner::knowsNamesOf(const QList<BookCharacter> &characters) const
{
    return State::namesOf(characters) == d->names;
}

bool CharacterMentionScanner::hasBuilt() const
{
    return d->built;
}

const CharacterMentionIndex &CharacterMentionScanner::index() const
{
    return d->index;
}

std::optional<QSet<QString>> CharacterMentionScanner::changedBlocksOf(
    const QString &chapterId) const
{
    // None means that any block may differ; an empty set means that none was touched, which is
    // also the answer for a chapter the scanner does not know.
    if (d->readWhole.contains(chapterId))
        return std::nullopt;
    return d->changed.value(chapterId);
}

QList<CharacterMention> CharacterMentionScanner::mentionsInBlock(
    const QString &chapterId, const QString &blockId) const
{
    QList<CharacterMention> mentions;
    const auto chapter = d->chapters.constFind(chapterId);
    if (chapter == d->chapters.constEnd())
        return mentions;
    for (const QList<CharacterMention> &ofCharacter : chapter->mentioned.value(blockId))
        mentions += ofCharacter;
    return mentions;
}

qsizetype CharacterMentionScanner::blocksRead() const
{
    // Blocks too short to hold a name count too, and a copied scanner goes on from the original's
    // number.
    return d->blocksRead;
}

CharacterMentionIndex buildCharacterMentionIndex(
    const ChapterDocumentList &chapters, const QList<BookCharacter> &characters)
{
    // The scanner lives for this one call, so nothing is kept and every call scans the whole book.
    return CharacterMentionScanner().build(chapters, characters);
}

} // namespace morvane
