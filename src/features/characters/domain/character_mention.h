// Where the characters appear in the book: every whole-word occurrence of a name, an alias or one
// of their Russian case forms, case-insensitively, as one immutable index. The scanner keeps what
// it found per block, so that after a change only the blocks whose text changed are read again.
#pragma once

#include "core/model/morvane_document.h"
#include "features/characters/domain/book_character.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace morvane {

// In order of strength: when one surface comes from two sources, the earlier kind wins.
enum class MentionMatch { name, alias, inflected };
const char *mentionMatchName(MentionMatch match);

class CharacterMention
{
public:
    CharacterMention(QString characterId, QString chapterId, QString blockId, int start, int end,
        QString snippet, MentionMatch match, QString surface)
        : m_characterId(std::move(characterId))
        , m_chapterId(std::move(chapterId))
        , m_blockId(std::move(blockId))
        , m_start(start)
        , m_end(end)
        , m_snippet(std::move(snippet))
        , m_match(match)
        , m_surface(std::move(surface))
    { }

    const QString &characterId() const { return m_characterId; }
    const QString &chapterId() const { return m_chapterId; }
    const QString &blockId() const { return m_blockId; }
    // UTF-16 offsets into the block's text; `end` is exclusive.
    int start() const { return m_start; }
    int end() const { return m_end; }
    // Up to 24 code units either side, line breaks as single spaces.
    const QString &snippet() const { return m_snippet; }
    MentionMatch match() const { return m_match; }
    // As written in the book.
    const QString &surface() const { return m_surface; }

    bool operator==(const CharacterMention &) const = default;

private:
    QString m_characterId;
    QString m_chapterId;
    QString m_blockId;
    int m_start;
    int m_end;
    QString m_snippet;
    MentionMatch m_match;
    QString m_surface;
};

// Chapter id and document, in the book's order.
using ChapterDocumentList = QList<std::pair<QString, MorvaneDocument>>;

class CharacterMentionIndex
{
public:
    // A character's mentions in runs of one chapter each, the runs by chapter id, none empty:
    // a rebuild shares the runs of the chapters that did not change instead of copying them.
    using Runs = QList<QList<CharacterMention>>;

    CharacterMentionIndex() = default;
    // `chapterOrder` lists the chapters of `charactersByChapter` in the order they were first
    // mentioned.
    CharacterMentionIndex(QHash<QString, Runs> mentionsByCharacter, QStringList chapterOrder,
        QHash<QString, QStringList> charactersByChapter);

    // Sorted by chapter id, block id (as text) and start; empty for an unknown id.
    QList<CharacterMention> mentionsFor(const QString &characterId) const;
    // The same, of one chapter only.
    QList<CharacterMention> mentionsIn(const QString &characterId, const QString &chapterId) const;
    qsizetype totalFor(const QString &characterId) const;
    // The chapters of the first and the last mention in that order; none without mentions.
    std::pair<std::optional<QString>, std::optional<QString>> rangeFor(
        const QString &characterId) const;
    bool hasEntryFor(const QString &characterId) const;
    // The chapters with a mention, in the order they received their first one.
    const QStringList &chapters() const { return m_chapterOrder; }
    // The characters mentioned in the chapter, in cast order.
    QStringList charactersIn(const QString &chapterId) const;
    qsizetype totalMentions() const;

    // By value: the same mentions, chapters and characters.
    friend bool operator==(const CharacterMentionIndex &a, const CharacterMentionIndex &b);

private:
    QHash<QString, Runs> m_mentionsByCharacter;
    QStringList m_chapterOrder;
    QHash<QString, QStringList> m_charactersByChapter;
};

// Builds indexes over the book and remembers what each block held for the cast it was given: a
// chapter is read again block by block, and only the blocks whose text changed are scanned. A
// copy shares all it found with the original until either reads again, so a copy can be handed to
// a worker thread and the result taken back as a whole.
class CharacterMentionScanner
{
public:
    CharacterMentionScanner();
    ~CharacterMentionScanner();
    CharacterMentionScanner(const CharacterMentionScanner &other);
    CharacterMentionScanner &operator=(const CharacterMentionScanner &other);
    // Takes the other's findings whole, and leaves it only to be assigned to or let go: a scan
    // handed on to be freed elsewhere leaves no hold behind that could be its last.
    CharacterMentionScanner(CharacterMentionScanner &&other) noexcept;
    CharacterMentionScanner &operator=(CharacterMentionScanner &&other) noexcept;

    // The whole book, in its order.
    CharacterMentionIndex build(
        const ChapterDocumentList &chapters, const QList<BookCharacter> &characters);
    // One chapter in its newer form, every other one as the last build left it (a chapter the
    // book did not have goes last). False, and nothing changes, when the book was never built or
    // the cast's ids or names changed since: then the whole book has to be built.
    bool update(const QString &chapterId, const MorvaneDocument &document,
        const QList<BookCharacter> &characters);
    // Whether a build for these characters would find what the last one found in an unchanged
    // book: the same ids, names and aliases in the same order.
    bool knowsNamesOf(const QList<BookCharacter> &characters) const;
    bool hasBuilt() const;

    // What the last build or update made.
    const CharacterMentionIndex &index() const;
    // The blocks whose mentions the last build or update may have changed in the chapter (read
    // again or gone); none when the chapter was read whole (new to the scanner, or a new cast).
    std::optional<QSet<QString>> changedBlocksOf(const QString &chapterId) const;
    // The block's mentions, character by character in cast order, each by start.
    QList<CharacterMention> mentionsInBlock(const QString &chapterId, const QString &blockId) const;
    // How many blocks were scanned for names since the scanner was made.
    qsizetype blocksRead() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

// Pure: the same as a fresh scanner's build.
CharacterMentionIndex buildCharacterMentionIndex(
    const ChapterDocumentList &chapters, const QList<BookCharacter> &characters);

} // namespace morvane
