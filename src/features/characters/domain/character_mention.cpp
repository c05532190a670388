#include "features/characters/domain/character_mention.h"

#include "core/text/code_points.h"
#include "core/text/russian_word_forms.h"

#include <QMultiHash>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <vector>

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
    return { found->constFirst().constFirst().chapterId(),
        found->constLast().constLast().chapterId() };
}

bool operator==(const CharacterMentionIndex &a, const CharacterMentionIndex &b)
{
    if (a.m_chapterOrder != b.m_chapterOrder || a.m_charactersByChapter != b.m_charactersByChapter
        || a.m_mentionsByCharacter.size() != b.m_mentionsByCharacter.size())
        return false;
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
    return at < text.size() && isWordCodePoint(codePointAt(text, at).first);
}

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
    QString key;
    MentionMatch match;
    bool operator==(const Surface &) const = default;
};

// The surfaces of one character, longest first; a kind offered again under the same key keeps
// the stronger one.
QList<Surface> surfacesFor(const BookCharacter &character)
{
    QList<Surface> surfaces;
    QHash<QString, qsizetype> position;
    auto offer = [&](const QString &text, MentionMatch match) {
        const QString key = lowerKeepingPositions(text.trimmed());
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

// What one chapter holds for each character of the cast (by cast position), sorted by block id
// and start, and which characters appear at all.
struct ChapterFindings
{
    MorvaneDocument document;
    QList<QList<CharacterMention>> byCharacter;
};

bool sameText(const MorvaneDocument &a, const MorvaneDocument &b)
{
    if (a.isSameAs(b))
        return true;
    const QList<MorvaneBlock> &left = a.blocks();
    const QList<MorvaneBlock> &right = b.blocks();
    if (left.size() != right.size())
        return false;
    for (qsizetype i = 0; i < left.size(); ++i) {
        if (!left[i].isSameAs(right[i])
            && (left[i].id() != right[i].id() || left[i].text() != right[i].text()))
            return false;
    }
    return true;
}

} // namespace

struct CharacterMentionScanner::State
{
    struct Owner
    {
        qsizetype character;
        MentionMatch match;
    };

    QStringList ids;
    QList<QList<Surface>> surfaces;
    QHash<QStringList, QList<Surface>> surfacesOfNames;
    // Every key of every character, to the characters that own it; found by the hash of the
    // text, so that looking a place of the book up allocates nothing.
    QList<QString> keys;
    QList<QList<Owner>> owners;
    QMultiHash<size_t, qsizetype> keyByHash;
    // Key lengths, longest first, so the first key found at a place is the longest.
    QList<qsizetype> lengths;
    std::vector<bool> firstUnits = std::vector<bool>(0x10000);
    QHash<QString, ChapterFindings> chapters;

    void takeCast(const QList<BookCharacter> &characters)
    {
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
        surfacesOfNames = std::move(newSurfacesOfNames);
        if (newIds == ids && newSurfaces == surfaces)
            return;
        ids = std::move(newIds);
        surfaces = std::move(newSurfaces);
        keys.clear();
        owners.clear();
        keyByHash.clear();
        firstUnits.assign(0x10000, false);
        QSet<qsizetype> lengthSet;
        for (qsizetype c = 0; c < surfaces.size(); ++c) {
            for (const Surface &surface : surfaces[c]) {
                qsizetype key = keys.indexOf(surface.key);
                if (key < 0) {
                    key = keys.size();
                    keys.append(surface.key);
                    owners.append(QList<Owner>());
                    keyByHash.insert(qHash(QStringView(surface.key)), key);
                }
                owners[key].append({ c, surface.match });
                lengthSet.insert(surface.key.size());
                firstUnits[surface.key.front().unicode()] = true;
            }
        }
        lengths = QList<qsizetype>(lengthSet.begin(), lengthSet.end());
        std::sort(lengths.begin(), lengths.end(), std::greater<>());
        chapters.clear();
    }

    const QList<Owner> *find(QStringView text) const
    {
        for (auto it = keyByHash.constFind(qHash(text));
             it != keyByHash.constEnd() && it.key() == qHash(text); ++it) {
            if (keys[*it] == text)
                return &owners[*it];
        }
        return nullptr;
    }

    QList<QList<CharacterMention>> scan(const QString &chapterId, const MorvaneDocument &document)
    {
        QList<QList<CharacterMention>> found(ids.size());
        if (keys.isEmpty())
            return found;
        QList<qsizetype> nextFree(ids.size());
        for (const MorvaneBlock &block : document.blocks()) {
            const QString &text = block.text();
            if (text.size() < 2)
                continue;
            const QString lowered = lowerKeepingPositions(text);
            const QStringView view(lowered);
            std::fill(nextFree.begin(), nextFree.end(), 0);
            for (qsizetype at = 0; at < view.size(); ++at) {
                if (!firstUnits[view[at].unicode()] || wordBefore(text, at))
                    continue;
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
                        found[owner.character].append(
                            CharacterMention(ids[owner.character], chapterId, block.id(), int(at),
                                int(at + length), snippetAround(text, at, at + length), owner.match,
                                text.mid(at, length)));
                    }
                }
            }
        }
        for (QList<CharacterMention> &mentions : found) {
            std::stable_sort(mentions.begin(), mentions.end(),
                [](const CharacterMention &a, const CharacterMention &b) {
                    return a.blockId() < b.blockId();
                });
        }
        return found;
    }
};

CharacterMentionScanner::CharacterMentionScanner()
    : d(std::make_unique<State>())
{ }

CharacterMentionScanner::~CharacterMentionScanner() = default;
CharacterMentionScanner::CharacterMentionScanner(CharacterMentionScanner &&) noexcept = default;
CharacterMentionScanner &CharacterMentionScanner::operator=(
    CharacterMentionScanner &&) noexcept = default;

CharacterMentionIndex CharacterMentionScanner::build(
    const ChapterDocumentList &chapters, const QList<BookCharacter> &characters)
{
    d->takeCast(characters);
    QHash<QString, ChapterFindings> kept;
    QList<const ChapterFindings *> inOrder;
    QStringList chapterIds;
    for (const auto &[chapterId, document] : chapters) {
        if (kept.contains(chapterId))
            continue;
        auto cached = d->chapters.find(chapterId);
        if (cached == d->chapters.end() || !sameText(cached->document, document))
            kept.insert(chapterId, ChapterFindings { document, d->scan(chapterId, document) });
        else
            kept.insert(chapterId, std::move(*cached));
        chapterIds.append(chapterId);
    }
    d->chapters = std::move(kept);
    for (const QString &chapterId : chapterIds)
        inOrder.append(&d->chapters[chapterId]);

    // Mentions run by chapter id, whatever the book's order.
    QList<qsizetype> byId(chapterIds.size());
    std::iota(byId.begin(), byId.end(), 0);
    std::stable_sort(byId.begin(), byId.end(),
        [&](qsizetype a, qsizetype b) { return chapterIds[a] < chapterIds[b]; });

    QHash<QString, CharacterMentionIndex::Runs> mentionsByCharacter;
    QStringList chapterOrder;
    QHash<QString, QStringList> charactersByChapter;
    for (qsizetype c = 0; c < d->ids.size(); ++c) {
        const QString &id = d->ids[c];
        CharacterMentionIndex::Runs mentions;
        for (qsizetype chapter : byId) {
            if (!inOrder[chapter]->byCharacter[c].isEmpty())
                mentions.append(inOrder[chapter]->byCharacter[c]);
        }
        for (qsizetype chapter = 0; chapter < inOrder.size(); ++chapter) {
            if (inOrder[chapter]->byCharacter[c].isEmpty())
                continue;
            const QString &chapterId = chapterIds[chapter];
            auto present = charactersByChapter.find(chapterId);
            if (present == charactersByChapter.end()) {
                chapterOrder.append(chapterId);
                present = charactersByChapter.insert(chapterId, {});
            }
            if (!present->contains(id))
                present->append(id);
        }
        mentionsByCharacter.insert(id, std::move(mentions));
    }
    return CharacterMentionIndex(
        std::move(mentionsByCharacter), std::move(chapterOrder), std::move(charactersByChapter));
}

CharacterMentionIndex buildCharacterMentionIndex(
    const ChapterDocumentList &chapters, const QList<BookCharacter> &characters)
{
    return CharacterMentionScanner().build(chapters, characters);
}

} // namespace morvane
