// The mentions tab of a character's details: where the manuscript names the character, grouped by
// chapter; a tap shows the place in the text.
#pragma once

#include "features/characters/domain/character_mention.h"
#include "features/characters/presentation/widgets/character_tab_page.h"

#include <QPointer>

#include <functional>

namespace morvane {

class WorkspaceCharactersService;

// "1 упоминание в 1 главе", "3 упоминания в 2 главах".
QString characterMentionSummary(qsizetype mentions, qsizetype chapters);

class CharacterMentionsTab : public CharacterTabPage
{
    Q_OBJECT

public:
    using Reveal = std::function<void(const CharacterMention &mention)>;

    CharacterMentionsTab(WorkspaceCharactersService *characters, const BookCharacter &character,
        QList<std::pair<QString, QString>> chapters, Reveal reveal, QWidget *parent = nullptr);

    void setCharacter(const BookCharacter &character) override;

private:
    void rebuild();

    QPointer<WorkspaceCharactersService> m_characters;
    BookCharacter m_character;
    QList<std::pair<QString, QString>> m_chapters;
    Reveal m_reveal;
};

} // namespace morvane
