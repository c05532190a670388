// The cast as the character screens and the agent's tools see it. CharactersService is what the
// tools are written against; WorkspaceCharactersService is the open book's: it checks that what
// it is asked about exists, stamps modification times, runs the facts workflow, keeps the
// mention index current, lays the mentions over the open chapter as highlights, and keeps the
// portraits' bytes at hand.
// The index follows a moment after the last change. A pause in the typing reads only the open
// chapter's blocks whose text changed; the whole book is read only when the book opens, another
// chapter is opened or changed, the cast's names change, or a rescan is asked for. The scanning
// runs on a worker, over a copy of what was found before, and the result is taken back whole.
#pragma once

#include "features/characters/domain/character_mention.h"
#include "features/characters/domain/character_relationship.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace morvane {

class AlarmClock;
class BookCharacters;
class CharacterImageRepository;
class MorvaneEditorController;

class CharactersService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::optional<BookCharacter> get(const QString &id) const = 0;
    virtual QList<BookCharacter> list() const = 0;
    virtual QList<CharacterRelationship> relationships() const = 0;
    virtual std::optional<CharacterRelationship> relationshipById(const QString &id) const = 0;

    // The name and summary are trimmed; no role gives `custom`.
    virtual QFuture<BookCharacter> create(const QString &name,
        std::optional<CharacterRole> role = std::nullopt,
        std::optional<QString> summary = std::nullopt)
        = 0;
    // False for an unknown id; the stored copy gets the current time as its modification time.
    virtual QFuture<bool> update(const BookCharacter &character) = 0;
    // The character and its relationships; its portrait files stay.
    virtual QFuture<bool> remove(const QString &id) = 0;

    // Fails with an error for an unknown character.
    virtual QFuture<CharacterFact> addFact(const QString &characterId, const CharacterFact &fact)
        = 0;
    virtual QFuture<bool> editFact(
        const QString &characterId, const QString &factId, const QString &statement)
        = 0;
    // True for a known character even when it has no such fact.
    virtual QFuture<bool> deleteFact(const QString &characterId, const QString &factId) = 0;
    virtual QFuture<bool> confirmFact(const QString &characterId, const QString &factId) = 0;
    virtual QFuture<bool> ignoreFact(const QString &characterId, const QString &factId) = 0;

    virtual QFuture<CharacterRelationship> addRelationship(
        const CharacterRelationship &relationship)
        = 0;
    virtual QFuture<bool> updateRelationship(const CharacterRelationship &relationship) = 0;
    virtual QFuture<bool> deleteRelationship(const QString &id) = 0;

    virtual CharacterMentionIndex mentionIndex() const = 0;
    // Rebuilds the index now; its failure (a chapter that cannot be read) reaches the caller.
    virtual QFuture<CharacterMentionIndex> rescan() = 0;

signals:
    // The cast, the index or the cached pictures changed.
    void changed();
};

class WorkspaceCharactersService : public CharactersService
{
    Q_OBJECT

public:
    // Reads every chapter of the book for a rebuild. `stillWanted` says, when the loader comes to
    // read, whether that rebuild is still the latest one: a rebuild overtaken by a later one is
    // thrown away, and the loader answers it with no chapters rather than read the book for
    // nothing.
    using ChapterLoader
        = std::function<QFuture<ChapterDocumentList>(std::function<bool()> stillWanted)>;

    // Nothing given is owned. `images` may be null (no working folder, no portraits). `clock`
    // keeps the pause before a rebuild (the steady clock when none is given); it must outlive the
    // service, and its alarm is used by nothing else.
    WorkspaceCharactersService(BookCharacters &book, ChapterLoader loadChapterDocuments,
        MorvaneEditorController *controller, const CharacterImageRepository *images,
        QObject *parent = nullptr, AlarmClock *clock = nullptr);
    ~WorkspaceCharactersService() override;

    std::optional<BookCharacter> get(const QString &id) const override;
    QList<BookCharacter> list() const override;
    QList<CharacterRelationship> relationships() const override;
    std::optional<CharacterRelationship> relationshipById(const QString &id) const override;

    QFuture<BookCharacter> create(const QString &name,
        std::optional<CharacterRole> role = std::nullopt,
        std::optional<QString> summary = std::nullopt) override;
    QFuture<bool> update(const BookCharacter &character) override;
    QFuture<bool> remove(const QString &id) override;

    QFuture<CharacterFact> addFact(const QString &characterId, const CharacterFact &fact) override;
    QFuture<bool> editFact(
        const QString &characterId, const QString &factId, const QString &statement) override;
    QFuture<bool> deleteFact(const QString &characterId, const QString &factId) override;
    QFuture<bool> confirmFact(const QString &characterId, const QString &factId) override;
    QFuture<bool> ignoreFact(const QString &characterId, const QString &factId) override;

    QFuture<CharacterRelationship> addRelationship(
        const CharacterRelationship &relationship) override;
    QFuture<bool> updateRelationship(const CharacterRelationship &relationship) override;
    QFuture<bool> deleteRelationship(const QString &id) override;

    CharacterMentionIndex mentionIndex() const override { return m_index; }
    QFuture<CharacterMentionIndex> rescan() override;

    // Portraits. None when there is no image store or no such character; the files are written
    // before the character is changed, and the change is applied to the character as it stands
    // then, so an edit made meanwhile is kept.
    QFuture<std::optional<CharacterImage>> setPortrait(
        const QString &characterId, const QByteArray &portrait, const QByteArray &thumbnail);
    // False for an unknown character or one without a portrait.
    QFuture<bool> removePortrait(const QString &characterId);
    // The cached bytes of a portrait or thumbnail path; never reads the disk.
    std::optional<QByteArray> imageBytes(const std::optional<QString> &relativePath) const;

    bool highlightMentions() const { return m_highlightMentions; }
    void setHighlightMentions(bool on);
    // The editing controller of the chapter now open (null: none).
    void attachController(MorvaneEditorController *controller);
    // A chapter other than the open one changed, came or went: the next rebuild reads the book.
    void bookChanged();

    // Tests shorten the pause before a rebuild.
    void setRebuildDelay(int milliseconds) { m_rebuildDelay = std::chrono::milliseconds(milliseconds); }
    // How many rebuilds have started.
    int generation() const { return m_generation; }
    // How many blocks the index has scanned for names, and how many times it read the whole
    // book: what a rebuild cost.
    qsizetype blocksScanned() const { return m_scanner.blocksRead(); }
    int bookReads() const { return m_bookReads; }
    // How many times it scanned the whole book.
    int bookScans() const { return m_bookScans; }

    // Stops listening, drops the cached pictures and any pending rebuild; the book and the
    // editor's highlights are left as they are.
    void dispose();

private:
    void scheduleIndexBuild();
    QFuture<CharacterMentionIndex> refreshIndex(bool wholeBook);
    void runScheduledRefresh();
    void syncEditorHighlights();
    // Only the open chapter's blocks the last rebuild changed; all of them when it read the
    // chapter whole.
    void syncChangedHighlights();
    void onControllerChanged();
    QFuture<bool> setFactCertainty(
        const QString &characterId, const QString &factId, FactCertainty certainty);
    QFuture<bool> replaceFact(const QString &characterId, const QString &factId,
        std::function<CharacterFact(const CharacterFact &)> change);
    QFuture<void> warmPortraitCache();
    void forgetImage(const QString &characterId, const CharacterImage &image);

    BookCharacters &m_book;
    ChapterLoader m_loadChapterDocuments;
    QPointer<MorvaneEditorController> m_controller;
    QMetaObject::Connection m_controllerConnection;
    const CharacterImageRepository *m_images;
    QHash<QString, QByteArray> m_portraitCache;
    QSet<QString> m_loadingPaths;
    CharacterMentionScanner m_scanner;
    CharacterMentionIndex m_index;
    bool m_highlightMentions = true;
    qint64 m_lastRevision = -1;
    int m_generation = 0;
    // Requests to read the whole book, and the last one a finished rebuild answered.
    int m_bookRequests = 1;
    int m_bookAnswered = 0;
    int m_bookReads = 0;
    int m_bookScans = 0;
    std::unique_ptr<AlarmClock> m_steadyClock;
    AlarmClock &m_rebuildClock;
    std::chrono::milliseconds m_rebuildDelay;
    bool m_refreshFailureLogged = false;
    bool m_disposed = false;
};

} // namespace morvane
