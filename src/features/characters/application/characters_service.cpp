/*
 * Keeps a book's cast open to reading and change, and keeps an index of where the characters are
 * mentioned in the chapters. Edits go through the book object; its change signal is passed on, and
 * an alarm then starts a rebuild of the index. A rebuild scans either the whole book or just the
 * chapter in the attached editor, on a worker, and its findings replace the scanner and index
 * before the editor's highlights are brought up to date. Portrait bytes sit in a cache filled in
 * the background, so that reading them needs no wait. Work still under way when the service is
 * disposed checks a flag on landing, and rebuilds also compare a generation number, so late
 * results are dropped.
 */
#include "features/characters/application/characters_service.h"

#include "core/base/alarm_clock.h"
#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/freed_on_worker.h"
#include "core/base/future_coroutine.h"
#include "core/base/log.h"
#include "features/characters/application/book_characters.h"
#include "features/characters/application/character_id.h"
#include "features/characters/domain/character_image_repository.h"
#include "features/editor/application/morvane_editor_controller.h"

#include <algorithm>
#include <utility>

namespace morvane {
namespace {

// The wait between a change and the rebuild it asks for; rescan and the constructor's first build
// do without it.
constexpr std::chrono::milliseconds kRebuildDelay { 180 };
// The full and the per-block highlight updates must both use this kind, as one replaces what the
// other set.
const QString kCharacterHighlight = QStringLiteral("character");

template <typename T> QFuture<T> ready(T value)
{
    return QtFuture::makeReadyFuture(std::move(value));
}

} // namespace

// With no clock given, the service makes and owns one, and m_rebuildClock refers to it; the owning
// pointer therefore has to be initialised before the reference. A clock that is passed in stays
// the caller's and must outlive the service's use of it.
WorkspaceCharactersService::WorkspaceCharactersService(BookCharacters &book,
    ChapterLoader loadChapterDocuments, MorvaneEditorController *controller,
    const CharacterImageRepository *images, QObject *parent, AlarmClock *clock)
    : CharactersService(parent)
    , m_book(book)
    , m_loadChapterDocuments(std::move(loadChapterDocuments))
    , m_images(images)
    , m_steadyClock(clock ? nullptr : std::make_unique<SteadyAlarmClock>())
    , m_rebuildClock(clock ? *clock : *m_steadyClock)
    , m_rebuildDelay(kRebuildDelay)
{
    connect(&m_rebuildClock, &AlarmClock::alarm, this,
        &WorkspaceCharactersService::runScheduledRefresh);
    // Listeners hear of the new cast at once, while the index is still the old one; a second
    // signal follows when the rebuild lands.
    connect(&m_book, &BookCharacters::changed, this, [this] {
        emit changed();
        scheduleIndexBuild();
        warmPortraitCache();
    });
    if (controller) {
        m_controller = controller;
        // Taken before connecting, so that a signal that brings no new revision is not mistaken
        // for an edit.
        m_lastRevision = controller->documentRevision();
        m_controllerConnection = connect(controller, &DocumentEditorController::changed, this,
            &WorkspaceCharactersService::onControllerChanged);
    }
    runScheduledRefresh();
    warmPortraitCache();
}

WorkspaceCharactersService::~WorkspaceCharactersService() = default;

std::optional<BookCharacter> WorkspaceCharactersService::get(const QString &id) const
{
    return m_book.byId(id);
}

QList<BookCharacter> WorkspaceCharactersService::list() const
{
    return m_book.characters();
}

QList<CharacterRelationship> WorkspaceCharactersService::relationships() const
{
    return m_book.relationships();
}

std::optional<CharacterRelationship> WorkspaceCharactersService::relationshipById(
    const QString &id) const
{
    return m_book.relationshipById(id);
}

// Both parameters that need trimming are copied into the fields before the first suspension,
// because a coroutine keeps only the reference to a name passed by reference. A name of "  Anna "
// is stored as "Anna", a missing role becomes custom and a missing summary an empty string. One
// reading of the time serves both stamps, so a new character has equal creation and modification
// times.
QFuture<BookCharacter> WorkspaceCharactersService::create(
    const QString &name, std::optional<CharacterRole> role, std::optional<QString> summary)
{
    const UtcTime now = UtcTime::now();
    BookCharacter::Fields fields;
    fields.id = newCharacterId();
    fields.name = name.trimmed();
    fields.role = role.value_or(CharacterRole::custom);
    fields.summary = summary ? summary->trimmed() : QString();
    fields.createdAt = now;
    fields.modifiedAt = now;
    const BookCharacter character(std::move(fields));
    co_await awaitOn(this, m_book.add(character));
    co_return character;
}

// Replaces the stored character with the one given, apart from the modification time, which is set
// here whatever the caller put in it. The fact and portrait methods instead hand the book a
// function that works on the character it receives.
QFuture<bool> WorkspaceCharactersService::update(const BookCharacter &given)
{
    if (!m_book.byId(given.id()))
        return ready(false);
    const BookCharacter stamped = given.copyWith({ .modifiedAt = UtcTime::now() });
    return deliveredTo(this, m_book.update(stamped)).andThen([] { return true; });
}

QFuture<bool> WorkspaceCharactersService::remove(const QString &id)
{
    if (!m_book.byId(id))
        return ready(false);
    return deliveredTo(this, m_book.remove(id)).andThen([] { return true; });
}

QFuture<CharacterFact> WorkspaceCharactersService::addFact(
    const QString &characterId, const CharacterFact &fact)
{
    // The result is the fact itself, so an unknown character is reported as a failed future and
    // not as false. Callers have to handle that failure.
    if (!m_book.byId(characterId)) {
        return QtFuture::makeExceptionalFuture<CharacterFact>(std::make_exception_ptr(
            MorvaneException(QStringLiteral("Персонаж %1 не найден.").arg(characterId))));
    }
    const QFuture<void> written = m_book.modify(characterId,
        [fact](const BookCharacter &character) {
            return character.copyWith({ .facts = character.facts() + QList { fact } });
        });
    return deliveredTo(this, written).andThen([fact] { return fact; });
}

QFuture<bool> WorkspaceCharactersService::editFact(
    const QString &characterId, const QString &factId, const QString &statement)
{
    return replaceFact(characterId, factId,
        [statement](const CharacterFact &fact) { return fact.withStatement(statement); });
}

// False means the character is unknown. For a known one the answer is true whether or not a fact
// had that id, unlike replaceFact, which looks for the fact first.
QFuture<bool> WorkspaceCharactersService::deleteFact(
    const QString &characterId, const QString &factId)
{
    if (!m_book.byId(characterId))
        return ready(false);
    const QFuture<void> written = m_book.modify(characterId,
        [factId](const BookCharacter &character) {
            QList<CharacterFact> facts = character.facts();
            facts.removeIf(
                [&factId](const CharacterFact &fact) { return fact.id() == factId; });
            return character.copyWith({ .facts = facts });
        });
    return deliveredTo(this, written).andThen([] { return true; });
}

QFuture<bool> WorkspaceCharactersService::confirmFact(
    const QString &characterId, const QString &factId)
{
    return setFactCertainty(characterId, factId, FactCertainty::confirmed);
}

QFuture<bool> WorkspaceCharactersService::ignoreFact(
    const QString &characterId, const QString &factId)
{
    return setFactCertainty(characterId, factId, FactCertainty::ignored);
}

QFuture<bool> WorkspaceCharactersService::setFactCertainty(
    const QString &characterId, const QString &factId, FactCertainty certainty)
{
    return replaceFact(characterId, factId,
        [certainty](const CharacterFact &fact) { return fact.withCertainty(certainty); });
}

// False for an unknown character or fact; otherwise the fact changes in place.
QFuture<bool> WorkspaceCharactersService::replaceFact(const QString &characterId,
    const QString &factId, std::function<CharacterFact(const CharacterFact &)> change)
{
    const auto character = m_book.byId(characterId);
    if (!character
        || std::none_of(character->facts().begin(), character->facts().end(),
            [&factId](const CharacterFact &fact) { return fact.id() == factId; }))
        return ready(false);
    // The check above looked at a copy of the character, so the function searches for the id again
    // in the character it is handed. Facts keep their order, and if the fact has gone meanwhile
    // the list is written back as it was.
    const QFuture<void> written = m_book.modify(characterId,
        [factId, change](const BookCharacter &character) {
            QList<CharacterFact> facts = character.facts();
            for (CharacterFact &fact : facts) {
                if (fact.id() == factId)
                    fact = change(fact);
            }
            return character.copyWith({ .facts = facts });
        });
    return deliveredTo(this, written).andThen([] { return true; });
}

QFuture<CharacterRelationship> WorkspaceCharactersService::addRelationship(
    const CharacterRelationship &relationship)
{
    return deliveredTo(this, m_book.addRelationship(relationship)).andThen([relationship] {
        return relationship;
    });
}

QFuture<bool> WorkspaceCharactersService::updateRelationship(
    const CharacterRelationship &relationship)
{
    if (!m_book.relationshipById(relationship.id()))
        return ready(false);
    return deliveredTo(this, m_book.updateRelationship(relationship)).andThen([] { return true; });
}

QFuture<bool> WorkspaceCharactersService::deleteRelationship(const QString &id)
{
    if (!m_book.relationshipById(id))
        return ready(false);
    return deliveredTo(this, m_book.removeRelationship(id)).andThen([] { return true; });
}

// Rebuilds from the whole book without waiting for the alarm, which is cleared so that a pending
// refresh does not repeat the work. The request is counted although the argument already forces a
// whole-book scan: if a later refresh overtakes this one, the count makes that one read the whole
// book too.
QFuture<CharacterMentionIndex> WorkspaceCharactersService::rescan()
{
    m_rebuildClock.clearAlarm();
    ++m_bookRequests;
    return refreshIndex(true);
}

// Puts the alarm 180 ms after the moment of the call: calls at 0 and 100 ms ask for 180 and then
// 280 ms. After disposal nothing is set, or the alarm that dispose cleared would come back.
void WorkspaceCharactersService::scheduleIndexBuild()
{
    if (!m_disposed)
        m_rebuildClock.setAlarm(m_rebuildClock.now() + m_rebuildDelay);
}

// Marks the chapters as needing to be read again. A count is kept rather than a flag so that a
// finished rebuild settles just the requests made before it started. Say requests stand at 3 and
// answered at 2: a rebuild starts for 3, and another call makes it 4. Even if the first were to
// land, 3 would still differ from 4 and the next refresh would read the whole book.
void WorkspaceCharactersService::bookChanged()
{
    ++m_bookRequests;
    scheduleIndexBuild();
}

// Chooses between three ways: a whole-book read and scan, an update of just the open chapter, or
// the present index when no editor is attached and nothing is owed. The future gives the index as
// it stands when this rebuild lands, so a rebuild that was overtaken yields whatever index is
// current then.
QFuture<CharacterMentionIndex> WorkspaceCharactersService::refreshIndex(bool wholeBook)
{
    const int generation = ++m_generation;
    // One copy of the cast serves both the choice below and the scan, so the two cannot disagree
    // if the cast changes while the worker runs.
    const QList<BookCharacter> cast = m_book.characters();
    const int bookRequest = m_bookRequests;
    // Names unknown to the scanner could occur in any chapter, so an update of the open one would
    // not do.
    wholeBook = wholeBook || bookRequest != m_bookAnswered || !m_scanner.knowsNamesOf(cast);
    // A scan travels as one held value: whichever of its holders lets go last (a result store, a
    // step, a rebuild overtaken by a later one), a whole book's findings are freed on a worker.
    using HeldScan = FreedOnWorker<CharacterMentionScanner>;
    QFuture<HeldScan> scanned;
    if (wholeBook) {
        ++m_bookReads;
        // Every rebuild started while the book is read is a whole-book one too (the book it
        // answers is not answered yet): the latest reads and scans the book, the ones it
        // overtook do neither. A book opening asks several times over (the service made, the
        // cast read, the chapters read), and each reading is a whole book's.
        const QPointer<WorkspaceCharactersService> self(this);
        // The loader is handed this test and may call it after the service has gone, hence the
        // guarded pointer is checked before any member is read.
        const auto latest = [self, generation] {
            return self && !self->m_disposed && self->m_generation == generation;
        };
        scanned = deliveredTo(this, m_loadChapterDocuments(latest))
                      .andThen([this, latest, base = HeldScan(m_scanner), cast](
                                   const ChapterDocumentList &chapters) {
                          // The old scanner is passed along merely to complete the chain; the
                          // generation check at the end discards it.
                          if (!latest())
                              return QtFuture::makeReadyFuture(base);
                          ++m_bookScans;
                          // The whole book's scan is started as the book is shown: below the
                          // window, which is drawing it then.
                          return runLowPriorityWorker(
                              QStringLiteral("mentions"), [base, chapters, cast] {
                                  // The held base is shared and constant, so the build works on a
                                  // copy. Meanwhile m_scanner keeps serving the present index.
                                  CharacterMentionScanner scanner = *base;
                                  scanner.build(chapters, cast);
                                  return HeldScan(std::move(scanner));
                              });
                      });
    } else if (m_controller && !m_controller->isDisposed()) {
        // Findings for the other chapters are carried over in the copied scanner, and just the
        // open chapter is scanned again. Its document comes from the editor and not from the
        // chapter loader.
        scanned = runWorker(QStringLiteral("mentions"),
            [scanner = m_scanner, chapterId = m_controller->id(),
                chapter = m_controller->document(), cast]() mutable {
                scanner.update(chapterId, chapter, cast);
                return HeldScan(std::move(scanner));
            });
    } else {
        return QtFuture::makeReadyFuture(m_index);
    }
    return deliveredTo(this, scanned)
        .andThen([this, generation, wholeBook, bookRequest](const HeldScan &scanner) {
            // Only the most recently started rebuild may set the index.
            if (generation != m_generation || m_disposed)
                return m_index;
            // Recorded once the findings have arrived, never at the start: a rebuild that fails or
            // is overtaken leaves the count behind, and the next refresh therefore reads the whole
            // book again.
            if (wholeBook)
                m_bookAnswered = std::max(m_bookAnswered, bookRequest);
            // What only the scan and the index replaced held, a whole book's findings after a
            // whole-book build, is freed on a worker, not in this turn of the window.
            letGoOnWorker(std::exchange(m_scanner, *scanner));
            // The order matters from here on: the index is taken from the scanner just installed,
            // the highlights are drawn from both, and listeners are told last, when they can read
            // the new index.
            letGoOnWorker(std::exchange(m_index, m_scanner.index()));
            syncChangedHighlights();
            emit changed();
            return m_index;
        });
}

// A rebuild that fails (a chapter that cannot be read) keeps the last index and is said once in
// the log; the next change of the book or of the cast tries again, the whole book again.
void WorkspaceCharactersService::runScheduledRefresh()
{
    deliveredTo(this, refreshIndex(false))
        .andThen([this](const CharacterMentionIndex &) { m_refreshFailureLogged = false; })
        .ifFailed([this](const std::exception &error) {
            // The exchange returns the earlier value: the first failure finds false and logs, a
            // second in a row finds true and stays silent. A refresh that completes resets the
            // flag, so a later failure is logged again.
            if (std::exchange(m_refreshFailureLogged, true))
                return;
            qCWarning(lcWorkspace).noquote()
                << QStringLiteral("Упоминания персонажей не обновлены: %1")
                       .arg(QString::fromUtf8(error.what()));
        });
}

// Turning the highlights off goes through the same call, which then hands the editor an empty map
// for this kind.
void WorkspaceCharactersService::setHighlightMentions(bool on)
{
    if (on == m_highlightMentions)
        return;
    m_highlightMentions = on;
    syncEditorHighlights();
}

// Moves the service to another editor, or to none when given null. The old connection is cut
// first, since edits in the chapter left must no longer schedule rebuilds. With null it stops
// there and the index stays as it is.
void WorkspaceCharactersService::attachController(MorvaneEditorController *controller)
{
    if (controller == m_controller)
        return;
    disconnect(m_controllerConnection);
    m_controller = controller;
    if (!controller)
        return;
    m_lastRevision = controller->documentRevision();
    m_controllerConnection = connect(controller, &DocumentEditorController::changed, this,
        &WorkspaceCharactersService::onControllerChanged);
    // Shows what the present index knows about the new chapter at once, without waiting for the
    // rebuild requested next.
    syncEditorHighlights();
    // The chapter left may have changed after the last rebuild, and is read back from the book.
    bookChanged();
}

void WorkspaceCharactersService::onControllerChanged()
{
    // The editor's signal also arrives when the revision has not moved; comparing revisions keeps
    // those from costing a scan.
    if (!m_controller || m_controller->documentRevision() == m_lastRevision)
        return;
    m_lastRevision = m_controller->documentRevision();
    scheduleIndexBuild();
}

// Builds the highlights of the whole open chapter from the index and hands them over together,
// grouped by block. Needed when the editor or the setting changes, or when the scanner cannot say
// which blocks differ; otherwise syncChangedHighlights does less work.
void WorkspaceCharactersService::syncEditorHighlights()
{
    if (!m_controller || m_controller->isDisposed() || m_disposed)
        return;
    // Only the blocks whose mentions moved are told; the spelling findings are not touched.
    QHash<QString, QList<DocumentTextHighlight>> highlights;
    if (m_highlightMentions) {
        const QString documentId = m_controller->id();
        for (const BookCharacter &character : m_book.characters()) {
            for (const CharacterMention &mention : m_index.mentionsIn(character.id(), documentId)) {
                highlights[mention.blockId()].append(DocumentTextHighlight(character.id(),
                    mention.blockId(), mention.start(), mention.end(), kCharacterHighlight));
            }
        }
    }
    m_controller->setKindHighlights(kCharacterHighlight, highlights);
}

void WorkspaceCharactersService::syncChangedHighlights()
{
    if (!m_controller || m_controller->isDisposed() || m_disposed || !m_highlightMentions)
        return;
    const QString documentId = m_controller->id();
    // No value means the scanner cannot name the changed blocks, which is different from an empty
    // set, where there is nothing to redraw.
    const std::optional<QSet<QString>> changed = m_scanner.changedBlocksOf(documentId);
    if (!changed) {
        syncEditorHighlights();
        return;
    }
    for (const QString &blockId : *changed) {
        // A block that lost its last mention must still be sent, with an empty list, or its old
        // highlights would stay. If the changed blocks are b1 with two mentions and b2 with none,
        // b1 gets two highlights and b2 an empty list.
        QList<DocumentTextHighlight> highlights;
        for (const CharacterMention &mention : m_scanner.mentionsInBlock(documentId, blockId)) {
            highlights.append(DocumentTextHighlight(mention.characterId(), blockId, mention.start(),
                mention.end(), kCharacterHighlight));
        }
        m_controller->setBlockHighlights(kCharacterHighlight, blockId, highlights);
    }
}

// Writes the image files first and points the character at them afterwards, so the cast does not
// name files that are still being written. Gives no value when there is no image store, or when
// the character is unknown before or after the write.
QFuture<std::optional<CharacterImage>> WorkspaceCharactersService::setPortrait(
    const QString &characterIdGiven, const QByteArray &portraitGiven,
    const QByteArray &thumbnailGiven)
{
    // The arguments are references, and the caller's objects may be gone once the coroutine has
    // suspended; these copies live in its frame.
    const QString characterId = characterIdGiven;
    const QByteArray portrait = portraitGiven;
    const QByteArray thumbnail = thumbnailGiven;
    if (!m_images || !m_book.byId(characterId))
        co_return std::nullopt;
    const CharacterImage image = co_await awaitOn(this,
        m_images->write(UtcTime::now(), characterId, newCharacterImageId(), portrait, thumbnail));
    // Looked up again because the wait may have let the character be removed or the service be
    // disposed.
    const auto character = m_book.byId(characterId);
    if (!character || m_disposed) {
        // Gone while the files were written: nothing may point at them.
        m_images->remove(characterId, image);
        co_return std::nullopt;
    }
    // Cached before the character is changed, so that imageBytes can answer for the new paths once
    // the cast names them, and warmPortraitCache has no need to read them back.
    m_portraitCache.insert(image.path(), portrait);
    m_portraitCache.insert(image.thumbnailPath(), thumbnail);
    const std::optional<CharacterImage> previous = character->portrait();
    QFuture<void> saved = m_book.modify(characterId, [image](const BookCharacter &current) {
        const std::optional<CharacterImage> replaced = current.portrait();
        QList<CharacterImage> images = current.images();
        // Just the portrait being replaced leaves the list; the character's other images stay.
        if (replaced)
            images.removeIf([&](const CharacterImage &i) { return i.id() == replaced->id(); });
        images.append(image);
        return current.copyWith(
            { .images = images, .portraitId = image.id(), .modifiedAt = UtcTime::now() });
    });
    if (previous)
        forgetImage(characterId, *previous);
    co_await awaitOn(this, std::move(saved));
    co_return image;
}

// False when the character is unknown or has no portrait. Otherwise the image leaves the list, the
// portrait choice is cleared, and the bytes and files are let go through forgetImage.
QFuture<bool> WorkspaceCharactersService::removePortrait(const QString &characterId)
{
    const auto character = m_book.byId(characterId);
    const auto portrait = character ? character->portrait() : std::nullopt;
    if (!portrait)
        return ready(false);
    QFuture<void> saved = m_book.modify(characterId, [portrait](const BookCharacter &current) {
        QList<CharacterImage> images = current.images();
        images.removeIf([&](const CharacterImage &i) { return i.id() == portrait->id(); });
        return current.copyWith(
            { .images = images, .clearPortrait = true, .modifiedAt = UtcTime::now() });
    });
    forgetImage(characterId, *portrait);
    return deliveredTo(this, saved).andThen([] { return true; });
}

// Answers from the cache alone and does not read the store. No value can mean that the bytes are
// still loading; the service signals a change after a warming run that added some, and the caller
// can ask again.
std::optional<QByteArray> WorkspaceCharactersService::imageBytes(
    const std::optional<QString> &relativePath) const
{
    if (!relativePath)
        return std::nullopt;
    const auto found = m_portraitCache.constFind(*relativePath);
    if (found == m_portraitCache.constEnd())
        return std::nullopt;
    return *found;
}

void WorkspaceCharactersService::forgetImage(
    const QString &characterId, const CharacterImage &image)
{
    m_portraitCache.remove(image.path());
    m_portraitCache.remove(image.thumbnailPath());
    if (m_images)
        m_images->remove(characterId, image);
}

// Loads the portraits and thumbnails that the cache lacks. Runs can overlap, as each change of the
// book starts one, so they share the set of paths being loaded.
QFuture<void> WorkspaceCharactersService::warmPortraitCache()
{
    if (!m_images)
        co_return;
    // The paths are gathered before the first wait, because the cast may change during the reads.
    // Each character's thumbnail comes ahead of its full portrait.
    QStringList paths;
    for (const BookCharacter &character : m_book.characters()) {
        if (const auto portrait = character.portrait()) {
            for (const QString &path : { portrait->thumbnailPath(), portrait->path() }) {
                if (!paths.contains(path))
                    paths.append(path);
            }
        }
    }
    bool added = false;
    for (const QString &path : paths) {
        // If one run is waiting for a path when another starts, the second skips it and the file
        // is not read twice.
        if (m_portraitCache.contains(path) || m_loadingPaths.contains(path))
            continue;
        m_loadingPaths.insert(path);
        std::optional<QByteArray> bytes;
        // An image that cannot be read leaves bytes empty and the loop goes on to the next. Its
        // loading mark is removed all the same, so a later run tries it again.
        try {
            bytes = co_await awaitOn(this, m_images->read(path));
        } catch (const std::exception &) { }
        m_loadingPaths.remove(path);
        if (bytes && !m_disposed) {
            m_portraitCache.insert(path, *bytes);
            added = true;
        }
    }
    // One signal for the whole run, not one per image. It is the service's own, while warming is
    // tied to the book's, so it does not start another run.
    if (added && !m_disposed)
        emit changed();
}

// The flag is set first, since scheduleIndexBuild and results still on their way test it; with it
// up, the alarm cleared below is not set again. Blocking signals at the end silences anything that
// would still be emitted.
void WorkspaceCharactersService::dispose()
{
    m_disposed = true;
    m_portraitCache.clear();
    m_rebuildClock.clearAlarm();
    disconnect(&m_book, nullptr, this, nullptr);
    disconnect(m_controllerConnection);
    blockSignals(true);
}

} // namespace morvane
