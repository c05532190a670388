/*
 * Menu items are plain values here: each with... method copies the item, changes one field of the
 * copy and returns it, so calls can be chained and the item they start from stays as it was.
 */
#include "core/ui/morvane_menu_action.h"

namespace morvane {

MorvaneMenuAction::MorvaneMenuAction(QString label, QString icon, std::function<void()> onSelected)
    : m_label(std::move(label))
    , m_icon(std::move(icon))
    , m_onSelected(std::move(onSelected))
{ }

MorvaneMenuAction MorvaneMenuAction::withKey(QString key) const
{
    MorvaneMenuAction copy = *this;
    copy.m_key = std::move(key);
    return copy;
}

MorvaneMenuAction MorvaneMenuAction::withTrailing(QString trailing) const
{
    MorvaneMenuAction copy = *this;
    copy.m_trailing = std::move(trailing);
    return copy;
}

MorvaneMenuAction MorvaneMenuAction::withEnabled(bool enabled) const
{
    MorvaneMenuAction copy = *this;
    copy.m_enabled = enabled;
    return copy;
}

MorvaneMenuAction MorvaneMenuAction::withDestructive(bool destructive) const
{
    MorvaneMenuAction copy = *this;
    copy.m_destructive = destructive;
    return copy;
}

bool MorvaneMenuAction::operator==(const MorvaneMenuAction &other) const
{
    // The handler takes no part, so code that keeps an old item because the new one equals it also
    // keeps the old handler.
    return m_label == other.m_label && m_icon == other.m_icon && m_key == other.m_key
        && m_trailing == other.m_trailing && m_enabled == other.m_enabled
        && m_destructive == other.m_destructive;
}

} // namespace morvane
