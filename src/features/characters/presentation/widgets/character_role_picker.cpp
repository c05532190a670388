/*
 * Fills a combo box with the character roles, each kept as an integer in its item's data, and
 * holds the box to the width of the role shown. A choice by the user goes from the activated
 * signal to the callback, while a role set from code goes through setRole, which reports nothing.
 * Both paths refit the width.
 */
#include "features/characters/presentation/widgets/character_role_picker.h"

#include "core/ui/morvane_theme.h"

namespace morvane {

const QList<CharacterRole> &characterRolesInOrder()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<CharacterRole> roles { CharacterRole::protagonist,
        CharacterRole::antagonist, CharacterRole::supporting, CharacterRole::narrator,
        CharacterRole::custom };
    return roles;
}

CharacterRolePicker::CharacterRolePicker(
    CharacterRole role, std::function<void(CharacterRole)> onChanged, QWidget *parent)
    : QComboBox(parent)
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("character-role-picker"));
    setCursor(Qt::PointingHandCursor);
    setFont(theme::interfaceFont(12.5));
    setStyleSheet(QStringLiteral(
        "QComboBox#character-role-picker { border: none; background: transparent; color: %1;"
        " padding: 1px 20px 1px 7px; border-radius: 9px; min-height: 0; }"
        "QComboBox#character-role-picker:hover { background: %2; }"
        "QComboBox#character-role-picker::drop-down { border: none; width: 18px; }"
        "QComboBox#character-role-picker::down-arrow { image: url(:/icons/chevron-down.svg);"
        " width: 12px; height: 12px; }")
            .arg(theme::kSecondaryText.name(), theme::kHoverFill.name()));
    for (const CharacterRole each : characterRolesInOrder())
        addItem(characterRoleLabel(each), int(each));
    setRole(role);
    // The signal comes from the user only, also when the current role is picked again, so the
    // callback may get a role it already has.
    connect(this, &QComboBox::activated, this, [this] {
        fitToCurrent();
        if (!m_quiet && m_onChanged)
            m_onChanged(this->role());
    });
}

CharacterRole CharacterRolePicker::role() const
{
    return CharacterRole(currentData().toInt());
}

void CharacterRolePicker::setRole(CharacterRole role)
{
    m_quiet = true;
    // Rows were added in the order of this list, so a role's position is its row; a role missing
    // from the list gives -1, which leaves nothing selected.
    setCurrentIndex(int(characterRolesInOrder().indexOf(role)));
    m_quiet = false;
    fitToCurrent();
}

void CharacterRolePicker::fitToCurrent()
{
    // As wide as the role shown, with its chevron: not as wide as the longest role.
    setFixedWidth(fontMetrics().horizontalAdvance(currentText()) + 7 + 22);
}

} // namespace morvane
