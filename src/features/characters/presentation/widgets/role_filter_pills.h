// The role filter of the characters section: "Все" and one pill per role but the custom one.
// A press reports the pill's role (none for "Все"); pressing the selected pill reports it again.
#pragma once

#include "features/characters/domain/book_character.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace morvane {

class RoleFilterPills : public QWidget
{
    Q_OBJECT

public:
    using OnChanged = std::function<void(std::optional<CharacterRole>)>;

    RoleFilterPills(std::optional<CharacterRole> selected, OnChanged onChanged,
        QWidget *parent = nullptr);

    void setSelected(std::optional<CharacterRole> role);

    // The pills' labels and roles in their order.
    static QList<std::pair<QString, std::optional<CharacterRole>>> table();

private:
    OnChanged m_onChanged;
};

} // namespace morvane
