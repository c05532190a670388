// The characters section of the side panel and the flows that start there or in the text: a new
// character, a character's details beside the panel, the portrait, and the card over a name the
// author clicked in the manuscript.
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/presentation/character_canvas_card.h"
#include "features/characters/presentation/character_create_sheet.h"
#include "features/characters/presentation/character_details_sheet.h"
#include "features/characters/presentation/character_portrait_sheet.h"
#include "features/characters/presentation/characters_inspector.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/workspace/application/book_session.h"

namespace morvane {
namespace {

// Ties the characters panel, its sheets and the manuscript together around one selected character.
// The panel's list, a finished create or portrait sheet and the card over a clicked name lead to
// openCharacterDetails, which closes the earlier sheet, marks the selection and shows the details
// once queued events have run. From there the author can go on to the portrait, a mention in the
// text or the agent, and each of these closes the details first. installCharacters has to run
// before the others, because it makes the state they share.
const QString kCharacters = QStringLiteral("characters");

} // namespace

// What the characters section keeps while the screen lives.
struct WorkspaceScreen::CharactersState
{
    // The details sheet open beside the panel; its character is the one selected in the section.
    std::optional<CharacterDetailsSheetController> sheet;
    // Stays set when the sheet closes, and is handed to the panel whenever its content is built
    // again.
    std::optional<QString> selected;
    // The panel's widget can be destroyed while this state lives on; the pointer then reads null.
    QPointer<CharactersInspector> inspector;
};

void WorkspaceScreen::installCharacters()
{
    // Made before the service check, so the state exists even when there is no characters service
    // and no section.
    m_characters = std::make_shared<CharactersState>();
    if (!m_state->charactersService())
        return;
    installSection(kCharacters,
        { .icon = kCharacters,
            .label = QStringLiteral("Персонажи"),
            .content = [this]() -> QWidget * {
                auto *inspector
                    = new CharactersInspector({ .characters = m_state->charactersService(),
                        .selectedId = m_characters->selected,
                        .onCreate = [this] { createCharacter(); },
                        .onOpen =
                            [this](const BookCharacter &character) {
                                openCharacterDetails(character.id());
                            } });
                m_characters->inspector = inspector;
                return inspector;
            },
            .closeSheets = [this] { closeCharacterDetailsSheet(); } });
    if (VirtualizedDocumentEditor *editor = pageEditor()) {
        connect(editor, &VirtualizedDocumentEditor::characterTapped, this,
            &WorkspaceScreen::openCharacterCard);
    }
}

void WorkspaceScreen::closeCharacterDetailsSheet()
{
    if (!m_characters)
        return;
    // The member is emptied before close() is called, so whatever the closing sets off finds no
    // sheet here and cannot close it a second time.
    if (const auto sheet = std::exchange(m_characters->sheet, std::nullopt))
        sheet->close();
}

void WorkspaceScreen::flushCharacterEdits()
{
    if (CharacterDetailCard *card
        = m_characters && m_characters->sheet ? m_characters->sheet->card() : nullptr)
        card->flush();
}

void WorkspaceScreen::openCharacterDetails(const QString &characterId)
{
    // An id whose character no longer exists ends here, with the open sheet and the selection left
    // as they were.
    if (!m_state->charactersService() || !m_state->charactersService()->get(characterId))
        return;
    closeCharacterDetailsSheet();
    m_characters->selected = characterId;
    if (m_characters->inspector)
        m_characters->inspector->setSelectedId(characterId);
    // Opening the section closes the other sections' sheets; with it open already they close here.
    if (m_openSection != kCharacters)
        openSection(kCharacters);
    else
        closeSheetsBesides(kCharacters);
    QPointer<WorkspaceScreen> self(this);
    // The section may have been opened just now, and the sheet is placed by the panel's geometry,
    // so that is read only after the events already queued.
    afterPostedEvents(this, [self, characterId] {
        // Much may change during the wait. If A and then B are opened in quick succession, the
        // selection is B when A's step runs, so A's step returns and only B's sheet is shown.
        if (!self || self->m_characters->selected != characterId
            || !self->m_state->charactersService())
            return;
        // A copy of ids and titles as they stand when the sheet opens; it stays empty without a
        // book session.
        CharacterChapterTitles chapters;
        if (self->m_state->bookSession()) {
            for (const ChapterRef &chapter : self->m_state->bookSession()->outline().chapters())
                chapters.append({ chapter.id(), chapter.title() });
        }
        CharacterDetailActions actions;
        // The actions are called later, from the sheet, so each one holds a guarded pointer and
        // checks that the screen still exists.
        actions.editPortrait = [self](const BookCharacter &character) {
            if (self)
                self->editCharacterPortrait(character);
        };
        actions.revealMention = [self](const CharacterMention &mention) {
            if (!self)
                return;
            self->closeCharacterDetailsSheet();
            self->revealInEditor(
                mention.chapterId(), mention.blockId(), mention.start(), mention.end());
        };
        actions.askAgent = [self](const QString &id) {
            if (!self)
                return;
            self->closeCharacterDetailsSheet();
            self->focusAgentOnCharacter(id);
        };
        self->m_characters->sheet
            = showCharacterDetailsSheet(self, self->m_state->charactersService(), characterId,
                self->adjacentPanelGeometry(self->m_characters->inspector), chapters, actions);
    });
}

void WorkspaceScreen::createCharacter()
{
    if (!m_state->charactersService())
        return;
    QPointer<WorkspaceScreen> self(this);
    deliveredTo(this, showCharacterCreateSheet(this, m_state->charactersService()))
        .andThen([self](const std::optional<BookCharacter> &character) {
            // An empty answer means that no character came out of the sheet, and the selection
            // stays as it is.
            if (self && character)
                self->openCharacterDetails(character->id());
        });
}

void WorkspaceScreen::editCharacterPortrait(const BookCharacter &character)
{
    if (!m_state->charactersService())
        return;
    closeCharacterDetailsSheet();
    QPointer<WorkspaceScreen> self(this);
    // The answer comes after this function has returned, when the reference may no longer be
    // valid, so the id is copied.
    const QString id = character.id();
    deliveredTo(this, showCharacterPortraitSheet(this, m_state->charactersService(), character))
        .andThen([self, id] {
            // The details come back whatever the portrait sheet answered, but only if the author
            // is still in the characters section and the character still exists. Someone who has
            // moved to another section is not pulled back.
            if (self && self->m_openSection == kCharacters && self->m_state->charactersService()
                && self->m_state->charactersService()->get(id))
                self->openCharacterDetails(id);
        });
}

void WorkspaceScreen::openCharacterCard(const QString &characterId, const QPoint &globalPosition)
{
    if (!m_state->charactersService())
        return;
    const std::optional<BookCharacter> character = m_state->charactersService()->get(characterId);
    if (!character)
        return;
    const qsizetype mentions
        = m_state->charactersService()->mentionIndex().mentionsFor(characterId).size();
    const auto portrait = character->portrait();
    // Without a portrait no image is asked for, and the card gets an empty thumbnail.
    const std::optional<QByteArray> thumbnail
        = portrait ? m_state->charactersService()->imageBytes(portrait->path()) : std::nullopt;
    QPointer<WorkspaceScreen> self(this);
    deliveredTo(
        this, showCharacterCanvasCard(this, globalPosition, *character, mentions, thumbnail))
        .andThen([self, characterId](bool open) {
            // The card answers true when the author wants the details; any other way of leaving it
            // changes nothing here.
            if (self && open)
                self->openCharacterDetails(characterId);
        });
}

} // namespace morvane
