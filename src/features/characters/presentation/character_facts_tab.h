// The facts tab of a character's details: confirmed facts, and the candidates the agent found in
// the manuscript to confirm or ignore. Every action writes at once.
#pragma once

#include "features/characters/domain/book_character.h"
#include "features/characters/presentation/widgets/character_tab_page.h"

#include <QPointer>

namespace morvane {

class WorkspaceCharactersService;

class CharacterFactsTab : public CharacterTabPage
{
    Q_OBJECT

public:
    CharacterFactsTab(WorkspaceCharactersService *characters, const BookCharacter &character,
        QWidget *parent = nullptr);

    void setCharacter(const BookCharacter &character) override;

private:
    void rebuild();
    void addFact();

    QPointer<WorkspaceCharactersService> m_characters;
    BookCharacter m_character;
};

} // namespace morvane
