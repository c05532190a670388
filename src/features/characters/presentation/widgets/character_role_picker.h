// The role of a character as a borderless drop-down of the five roles; choosing one reports it.
#pragma once

#include "features/characters/domain/book_character.h"

#include <QComboBox>

#include <functional>

namespace morvane {

// The roles in the order every picker lists them.
const QList<CharacterRole> &characterRolesInOrder();

class CharacterRolePicker : public QComboBox
{
    Q_OBJECT

public:
    CharacterRolePicker(CharacterRole role, std::function<void(CharacterRole)> onChanged,
        QWidget *parent = nullptr);

    CharacterRole role() const;
    // Shows `role` without reporting it.
    void setRole(CharacterRole role);

private:
    void fitToCurrent();

    std::function<void(CharacterRole)> m_onChanged;
    bool m_quiet = false;
};

} // namespace morvane
