// The relationships tab of a character's details: the directed links that start or end at the
// character, a sheet to add one, and per link a swap of its direction and a delete.
#pragma once

#include "features/characters/domain/character_relationship.h"
#include "features/characters/presentation/widgets/character_tab_page.h"

#include <QPointer>

namespace morvane {

class WorkspaceCharactersService;

QString relationshipKindLabel(RelationshipKind kind);
QString relationshipStateLabel(RelationshipState state);

class CharacterRelationshipsTab : public CharacterTabPage
{
    Q_OBJECT

public:
    CharacterRelationshipsTab(WorkspaceCharactersService *characters,
        const BookCharacter &character, QWidget *parent = nullptr);

    void setCharacter(const BookCharacter &character) override;

private:
    void rebuild();
    QWidget *tile(const CharacterRelationship &relationship);
    void addRelationship();

    QPointer<WorkspaceCharactersService> m_characters;
    BookCharacter m_character;
};

} // namespace morvane
