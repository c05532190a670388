// The characters of the open book's screen: the cast, its portraits, its service (the mentions
// in the text among them) and the names spelling accepts, the characters panel, and the flows that
// start there or in the text: a new character, a character's details beside the panel, the
// portrait, and the card over a name the author clicked in the manuscript. The readings of the
// whole book keep the mentions in step with the text. In the sample book the section is offered
// but cannot open.
#pragma once

#include "features/characters/presentation/character_details_sheet.h"
#include "features/workspace/application/book_section.h"

#include <QPoint>
#include <QPointer>

namespace morvane {

class BookCharacter;
class BookCharacters;
class BookSectionContext;
class CharacterKnownWords;
class CharactersInspector;
class WorkspaceCharacterImages;
class WorkspaceCharactersService;

class CharactersSection : public BookSection
{
    Q_OBJECT

public:
    explicit CharactersSection(BookSectionContext &book);

    // None in the sample book or when the cast's file could not be reached.
    BookCharacters *characters() const { return m_characters; }
    WorkspaceCharactersService *service() const { return m_service; }
    // The names spelling accepts, in their Russian case forms.
    CharacterKnownWords *knownWords() const { return m_knownWords; }

    std::optional<Panel> panel() const override;
    QWidget *makePanelContent() override;
    void closeSheets() override;
    BookReadings readings() const override;
    void bookChanged() override;
    void editorShown(VirtualizedDocumentEditor *editor) override;
    void projectChanged(const ProjectSession &project) override;
    void bookClosing() override;
    QFuture<void> written() override;

signals:
    // The author asked the agent about the character from its details.
    void agentAsked(const QString &characterId);

private:
    void createCharacter();
    void openCharacterDetails(const QString &characterId);
    void editCharacterPortrait(const BookCharacter &character);
    void openCharacterCard(const QString &characterId, const QPoint &globalPosition);
    // What the author typed in a character's details, written at once.
    void flushCharacterEdits();

    BookSectionContext &m_book;
    BookCharacters *m_characters = nullptr;
    WorkspaceCharacterImages *m_images = nullptr;
    WorkspaceCharactersService *m_service = nullptr;
    CharacterKnownWords *m_knownWords = nullptr;
    // The details sheet open beside the panel; its character is the one selected in the section.
    std::optional<CharacterDetailsSheetController> m_sheet;
    std::optional<QString> m_selected;
    QPointer<CharactersInspector> m_inspector;
    QPointer<VirtualizedDocumentEditor> m_tapsFrom;
};

} // namespace morvane
