/*
 * Ties the cast of the open book to its screen. The constructor builds the stores and services,
 * and the panel, the details sheet, the portrait sheet and the card over a name then share the one
 * m_service; while it is null the character flows return early. Those flows meet in
 * openCharacterDetails, reached from the panel, after a creation, after the portrait sheet and
 * from the card. Sheets answer later through futures, so their continuations hold the section by
 * QPointer and check it before use. Typed details are flushed before the book closes or its writes
 * are awaited.
 */
#include "features/characters/presentation/characters_section.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/ui/morvane_side_sheet.h"
#include "features/characters/application/book_characters.h"
#include "features/characters/application/character_known_words.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/infrastructure/workspace_character_images_io.h"
#include "features/characters/infrastructure/workspace_characters_store_io.h"
#include "features/characters/presentation/character_canvas_card.h"
#include "features/characters/presentation/character_create_sheet.h"
#include "features/characters/presentation/character_detail_card.h"
#include "features/characters/presentation/character_portrait_sheet.h"
#include "features/characters/presentation/characters_inspector.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/project/domain/project_session.h"
#include "features/workspace/application/book_screen.h"
#include "features/workspace/application/book_section_context.h"
#include "features/workspace/application/book_services.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/chapter_documents.h"

#include <memory>

namespace morvane {
namespace {

const QString kCharacters = QStringLiteral("characters");

} // namespace

// Leaves early without a session or a store, with every service pointer still null; panel() later
// tells these two cases apart. The services are handed to BookServices as unique pointers, and the
// section keeps plain pointers to them.
CharactersSection::CharactersSection(BookSectionContext &book)
    : m_book(book)
{
    BookSession *session = book.bookSession();
    if (!session)
        return;
    const QString folder = book.project().workspacePath();
    const auto store = createWorkspaceCharactersStore(folder);
    if (!store)
        return;
    BookServices &services = book.services();
    m_characters = services.add(
        QStringLiteral("characters"), std::make_unique<BookCharacters>(*store, book.persistHook()));
    book.showFileNotices(m_characters->fileStore());
    // Portraits are optional: without their storage m_images stays null and the service is still
    // built, so the cast works without them.
    if (const auto images = createWorkspaceCharacterImages(folder)) {
        m_images = services.add(QStringLiteral("character images"),
            std::make_unique<WorkspaceCharacterImages>(*images));
    }
    // The chapter loader below runs long after this constructor, when the session may be gone, so
    // it watches the session instead of holding a plain pointer.
    QPointer<BookSession> open(session);
    ProjectRepository *repository = book.repository();
    m_service = services.add(QStringLiteral("characters service"),
        std::make_unique<WorkspaceCharactersService>(
            *m_characters,
            [this, open, repository](
                std::function<bool()> stillWanted) -> QFuture<ChapterDocumentList> {
                if (!open)
                    return QtFuture::makeReadyFuture(ChapterDocumentList());
                // The mentions can wait for the book to be shown and read; reading the whole
                // book a second time while it opens would only hold it back.
                return deliveredTo(this, m_book.whenBookReadAndDrawn())
                    .andThen([this, open, repository,
                                 stillWanted]() -> QFuture<ChapterDocumentList> {
                        // Asked again after the wait: by now the session may have closed or the
                        // caller may have dropped the request, and an empty list spares reading
                        // all the chapters for nothing.
                        if (!open || !stillWanted())
                            return QtFuture::makeReadyFuture(ChapterDocumentList());
                        return loadChapterDocuments(*open, *repository, this)
                            .andThen([](const ChapterDocuments &chapters) {
                                return chapters.documents;
                            });
                    });
            },
            session->documentController(), m_images));
    m_service->setHighlightMentions(book.project().documentAppearance().highlightCharacters());
    m_characters->load();
    m_knownWords = services.add(QStringLiteral("character known words"),
        std::make_unique<CharacterKnownWords>(*m_characters));
}

std::optional<BookSection::Panel> CharactersSection::panel() const
{
    // A book whose cast cannot be reached shows no such section; the sample book offers it.
    if (m_book.bookSession() && !m_service)
        return std::nullopt;
    // Without a session the section is listed but disabled. A session without a service has
    // already returned above, so a null service here can only mean the sample book.
    return Panel { .id = kCharacters,
        .icon = kCharacters,
        .label = QStringLiteral("Персонажи"),
        .railPlace = 50,
        .enabled = m_service != nullptr,
        .opensOnRestore = true };
}

BookReadings CharactersSection::readings() const
{
    return { .mentions = m_service };
}

QWidget *CharactersSection::makePanelContent()
{
    if (!m_service)
        return nullptr;
    // Passing m_selected lets a panel built anew mark the character chosen earlier. The panel has
    // no parent yet, and m_inspector is a QPointer, so it turns null by itself once the widget is
    // destroyed.
    m_inspector = new CharactersInspector({ .characters = m_service,
        .selectedId = m_selected,
        .onCreate = [this] { createCharacter(); },
        .onOpen
        = [this](const BookCharacter &character) { openCharacterDetails(character.id()); } });
    return m_inspector;
}

void CharactersSection::bookChanged()
{
    // A service is only ever created when the constructor found a session, so this check also
    // turns away the sample book, where bookSession() is null.
    if (m_service)
        m_service->attachController(m_book.bookSession()->documentController());
}

void CharactersSection::editorShown(VirtualizedDocumentEditor *editor)
{
    // The same editor shown twice in a row must not be connected twice, or one click on a name
    // would open two cards.
    if (!m_service || !editor || editor == m_tapsFrom)
        return;
    m_tapsFrom = editor;
    connect(editor, &VirtualizedDocumentEditor::characterTapped, this,
        &CharactersSection::openCharacterCard);
}

void CharactersSection::projectChanged(const ProjectSession &project)
{
    if (m_service)
        m_service->setHighlightMentions(project.documentAppearance().highlightCharacters());
}

void CharactersSection::closeSheets()
{
    // m_sheet is emptied before close() runs, so anything that comes back here during the closing
    // finds no sheet and does not close it again.
    if (const auto sheet = std::exchange(m_sheet, std::nullopt))
        sheet->close();
}

void CharactersSection::flushCharacterEdits()
{
    // The card may be null even while a sheet is held, so both are checked.
    if (CharacterDetailCard *card = m_sheet ? m_sheet->card() : nullptr)
        card->flush();
}

void CharactersSection::bookClosing()
{
    flushCharacterEdits();
}

QFuture<void> CharactersSection::written()
{
    // A character's field typed a moment ago is handed over first.
    flushCharacterEdits();
    return storeWritten(m_characters);
}

// Selects the character at once but shows its sheet only after the pending events. An id the
// service does not know is ignored, which covers a character deleted in the meantime.
void CharactersSection::openCharacterDetails(const QString &characterId)
{
    BookScreen *screen = m_book.screen();
    if (!m_service || !m_service->get(characterId) || !screen)
        return;
    closeSheets();
    m_selected = characterId;
    if (m_inspector)
        m_inspector->setSelectedId(characterId);
    // Opening the section closes the other sections' sheets; with it open already they close here.
    if (screen->openSectionId() != kCharacters)
        screen->openSection(kCharacters);
    else
        screen->closeSheetsBesides(kCharacters);
    QPointer<CharactersSection> self(this);
    // The sheet is placed beside the panel, which openSection may only just have brought up;
    // waiting lets the posted events run before its geometry is read.
    afterPostedEvents(this, [self, screen, characterId] {
        // m_selected doubles as a ticket: if B is opened while A still waits, A's turn finds B
        // selected and leaves, so just B's sheet appears.
        if (!self || self->m_selected != characterId || !self->m_service)
            return;
        // The sheet receives ids and titles as they are now, to name the chapters of the mentions.
        CharacterChapterTitles chapters;
        if (BookSession *book = self->m_book.bookSession()) {
            for (const ChapterRef &chapter : book->outline().chapters())
                chapters.append({ chapter.id(), chapter.title() });
        }
        CharacterDetailActions actions;
        actions.editPortrait = [self](const BookCharacter &character) {
            if (self)
                self->editCharacterPortrait(character);
        };
        actions.revealMention = [self, screen](const CharacterMention &mention) {
            if (!self)
                return;
            // The sheet goes first, so that it does not stand over the text being revealed.
            self->closeSheets();
            screen->revealInEditor(
                mention.chapterId(), mention.blockId(), mention.start(), mention.end());
        };
        actions.askAgent = [self](const QString &id) {
            if (!self)
                return;
            self->closeSheets();
            emit self->agentAsked(id);
        };
        // Kept so that closeSheets() and flushCharacterEdits() can reach the open sheet.
        self->m_sheet = showCharacterDetailsSheet(screen->screenWidget(), self->m_service,
            characterId, screen->adjacentPanelGeometry(self->m_inspector), chapters, actions);
    });
}

void CharactersSection::createCharacter()
{
    BookScreen *screen = m_book.screen();
    if (!m_service || !screen)
        return;
    QPointer<CharactersSection> self(this);
    // The future brings no character when nothing was created, and then nothing opens; otherwise
    // the new character's details follow straight away.
    deliveredTo(this, showCharacterCreateSheet(screen->screenWidget(), m_service))
        .andThen([self](const std::optional<BookCharacter> &character) {
            if (self && character)
                self->openCharacterDetails(character->id());
        });
}

void CharactersSection::editCharacterPortrait(const BookCharacter &character)
{
    BookScreen *screen = m_book.screen();
    if (!m_service || !screen)
        return;
    closeSheets();
    QPointer<CharactersSection> self(this);
    // The id is copied because the reference to the character need not live until the portrait
    // sheet closes.
    const QString id = character.id();
    deliveredTo(this, showCharacterPortraitSheet(screen->screenWidget(), m_service, character))
        .andThen([self, screen, id] {
            // The details come back whatever the outcome of the portrait sheet, but only if the
            // characters section is still the open one and the character still exists.
            if (self && screen->openSectionId() == kCharacters && self->m_service
                && self->m_service->get(id))
                self->openCharacterDetails(id);
        });
}

void CharactersSection::openCharacterCard(const QString &characterId, const QPoint &globalPosition)
{
    BookScreen *screen = m_book.screen();
    if (!m_service || !screen)
        return;
    // The text may still mark a name whose character is no longer in the cast; such a click does
    // nothing.
    const std::optional<BookCharacter> character = m_service->get(characterId);
    if (!character)
        return;
    const qsizetype mentions = m_service->mentionIndex().mentionsFor(characterId).size();
    const auto portrait = character->portrait();
    // Both a character without a portrait and one whose bytes cannot be had give the card no
    // thumbnail.
    const std::optional<QByteArray> thumbnail
        = portrait ? m_service->imageBytes(portrait->path()) : std::nullopt;
    QPointer<CharactersSection> self(this);
    deliveredTo(this,
        showCharacterCanvasCard(
            screen->screenWidget(), globalPosition, *character, mentions, thumbnail))
        .andThen([self, characterId](bool open) {
            // True means the author asked for the full details from the card; false just lets it
            // go.
            if (self && open)
                self->openCharacterDetails(characterId);
        });
}

} // namespace morvane
