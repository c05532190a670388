// The voice tab of a character's details: five marks of the manner of speech and the author's own
// traits. Every change writes at once.
#pragma once

#include "features/characters/presentation/widgets/character_tab_page.h"

#include <QPointer>

namespace morvane {

class WorkspaceCharactersService;

class CharacterVoiceTab : public CharacterTabPage
{
    Q_OBJECT

public:
    CharacterVoiceTab(WorkspaceCharactersService *characters, const BookCharacter &character,
        QWidget *parent = nullptr);

    void setCharacter(const BookCharacter &character) override;

private:
    void rebuild();
    void changeVoice(const std::function<CharacterVoice(const CharacterVoice &)> &change);
    void addTrait();

    QPointer<WorkspaceCharactersService> m_characters;
    BookCharacter m_character;
};

} // namespace morvane
