// The characters section of the side panel: the whole cast with a search field, role pills and
// a button for a new character. It follows the cast as it changes and reports the author's
// choices through its callbacks; the search and the filter live as long as the panel.
#pragma once

#include "features/characters/domain/book_character.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace morvane {

class CharacterSearchField;
class RoleFilterPills;
class WorkspaceCharactersService;

// The characters of `cast`, in its order, of `role` when one is given, whose name, an alias or the
// summary contains the trimmed, lower-cased query as it is (no folding of "ё").
QList<BookCharacter> filterCharacters(const QList<BookCharacter> &cast, const QString &query,
    std::optional<CharacterRole> role);

class CharactersInspector : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        // Must outlive the panel.
        WorkspaceCharactersService *characters = nullptr;
        // The character whose details are open.
        std::optional<QString> selectedId;
        std::function<void()> onCreate;
        std::function<void(const BookCharacter &character)> onOpen;
    };

    explicit CharactersInspector(Inputs inputs, QWidget *parent = nullptr);

    void setSelectedId(const std::optional<QString> &id);
    // Builds the list again from the cast.
    void refresh();

private:
    Inputs m_inputs;
    QString m_query;
    std::optional<CharacterRole> m_role;
    QLabel *m_count;
    CharacterSearchField *m_search;
    RoleFilterPills *m_pills;
    QLabel *m_empty;
    QScrollArea *m_scroll;
    QVBoxLayout *m_listLayout;
};

} // namespace morvane
