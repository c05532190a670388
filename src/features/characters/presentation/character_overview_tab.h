// The dossier tab of a character's details: the text fields of the dossier, the other names, the
// author's notes and the author's own fields. What the author types waits in the card's edit
// buffer; a change of the same character from elsewhere never overwrites a field.
#pragma once

#include "features/characters/domain/book_character.h"
#include "features/characters/presentation/widgets/character_tab_page.h"

#include <QHash>

class QLabel;
class QVBoxLayout;

namespace morvane {

class CharacterEditBuffer;
class CharacterSheetField;
class WorkspaceCharactersService;

class CharacterOverviewTab : public CharacterTabPage
{
    Q_OBJECT

public:
    CharacterOverviewTab(WorkspaceCharactersService *characters, const BookCharacter &character,
        CharacterEditBuffer *buffer, QWidget *parent = nullptr);

    // Another character's dossier replaces the fields; the same character's updates only the
    // names and the list of own fields.
    void setCharacter(const BookCharacter &character) override;
    CharacterSheetField *field(const QString &key) const { return m_fields.value(key); }

private:
    void build();
    void syncAliases();
    void syncCustomFields();
    QWidget *customFieldRow(const CharacterCustomField &field);
    void addCustomField();
    void renameCustomField(const QString &fieldId, const QString &label);

    WorkspaceCharactersService *m_characters;
    BookCharacter m_character;
    CharacterEditBuffer *m_buffer;
    QHash<QString, CharacterSheetField *> m_fields;
    QLabel *m_aliases = nullptr;
    QVBoxLayout *m_customBody = nullptr;
    QLabel *m_customHint = nullptr;
    // Each own field's row by field id, with the label it shows.
    QHash<QString, std::pair<QWidget *, QString>> m_customRows;
};

} // namespace morvane
