#include "features/characters/domain/character_mention.h"

#include "core/text/russian_word_forms.h"

#include <QSet>

#include <algorithm>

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

CharacterMentionIndex::CharacterMentionIndex(
    QHash<QString, QList<CharacterMention>> mentionsByCharacter, QStringList chapterOrder,
    QHash<QString, QStringList> charactersByChapter)
    : m_mentionsByCharacter(std::move(mentionsByCharacter))
    , m_chapterOrder(std::move(chapterOrder))
    , m_charactersByChapter(std::move(charactersByChapter))
{ }

QList<CharacterMention> CharacterMentionIndex::mentionsFor(const QString &characterId) const
{
    return m_mentionsByCharacter.value(characterId);
}

qsizetype CharacterMentionIndex::totalFor(const QString &characterId) const
{
    const auto found = m_mentionsByCharacter.constFind(characterId);
    return found == m_mentionsByCharacter.constEnd() ? 0 : found->size();
}

std::pair<std::optional<QString>, std::optional<QString>> CharacterMentionIndex::rangeFor(
    const QString &characterId) const
{
    const auto found = m_mentionsByCharacter.constFind(characterId);
    if (found == m_mentionsByCharacter.constEnd() || found->isEmpty())
        return {};
    return { found->constFirst().chapterId(), found->constLast().chapterId() };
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
    for (const QList<CharacterMention> &mentions : m_mentionsByCharacter)
        total += mentions.size();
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
    if (at >= text.size())
        return false;
    char32_t codePoint = text[at].unicode();
    if (QChar::isHighSurrogate(codePoint) && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        codePoint = QChar::surrogateToUcs4(text[at], text[at + 1]);
    return isWordCodePoint(codePoint);
}

// Lower case code point by code point, so that offsets into the result are offsets into the text.
QString lowerKeepingOffsets(QStringView text)
{
    QString lowered(text.size(), Qt::Uninitialized);
    QChar *out = lowered.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(unit, text[i + 1]));
            if (QChar::requiresSurrogates(lower)) {
                out[i] = QChar(QChar::highSurrogate(lower));
                out[i + 1] = QChar(QChar::lowSurrogate(lower));
            } else {
                out[i] = unit;
                out[i + 1] = text[i + 1];
            }
            ++i;
        } else {
            out[i] = unit.toLower();
        }
    }
    return lowered;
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
        const QString key = lowerKeepingOffsets(text.trimmed());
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
    // Every key of every character, to the characters that own it.
    QHash<QString, QList<Owner>> owners;
    // Key lengths, longest first, so the first key found at a place is the longest.
    QList<qsizetype> lengths;
    QSet<QChar> firstUnits;
    QHash<QString, ChapterFindings> chapters;

    void takeCast(const QList<BookCharacter> &characters)
    {
        QStringList newIds;
        QList<QList<Surface>> newSurfaces;
        for (const BookCharacter &character : characters) {
            newIds.append(character.id());
            newSurfaces.append(surfacesFor(character));
        }
        if (newIds == ids && newSurfaces == surfaces)
            return;
        ids = std::move(newIds);
        surfaces = std::move(newSurfaces);
        owners.clear();
        firstUnits.clear();
        QSet<qsizetype> lengthSet;
        for (qsizetype c = 0; c < surfaces.size(); ++c) {
            for (const Surface &surface : surfaces[c]) {
                owners[surface.key].append({ c, surface.match });
                lengthSet.insert(surface.key.size());
                firstUnits.insert(surface.key.front());
            }
        }
        lengths = QList<qsizetype>(lengthSet.begin(), lengthSet.end());
        std::sort(lengths.begin(), lengths.end(), std::greater<>());
        chapters.clear();
    }

    QList<QList<CharacterMention>> scan(const QString &chapterId, const MorvaneDocument &document)
    {
        QList<QList<CharacterMention>> found(ids.size());
        if (owners.isEmpty())
            return found;
        QList<qsizetype> nextFree(ids.size());
        for (const MorvaneBlock &block : document.blocks()) {
            const QString &text = block.text();
            if (text.size() < 2)
                continue;
            const QString lowered = lowerKeepingOffsets(text);
            const QStringView view(lowered);
            std::fill(nextFree.begin(), nextFree.end(), 0);
            for (qsizetype at = 0; at < view.size(); ++at) {
                if (!firstUnits.contains(view[at]) || wordBefore(text, at))
                    continue;
                for (qsizetype length : lengths) {
                    if (at + length > view.size() || wordAt(text, at + length))
                        continue;
                    const auto hit = owners.constFind(view.mid(at, length).toString());
                    if (hit == owners.constEnd())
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
    const ChapterDocuments &chapters, const QList<BookCharacter> &characters)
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

    QHash<QString, QList<CharacterMention>> mentionsByCharacter;
    QStringList chapterOrder;
    QHash<QString, QStringList> charactersByChapter;
    for (qsizetype c = 0; c < d->ids.size(); ++c) {
        const QString &id = d->ids[c];
        QList<CharacterMention> mentions;
        for (qsizetype chapter : byId)
            mentions += inOrder[chapter]->byCharacter[c];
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
    const ChapterDocuments &chapters, const QList<BookCharacter> &characters)
{
    return CharacterMentionScanner().build(chapters, characters);
}

} // namespace morvane
