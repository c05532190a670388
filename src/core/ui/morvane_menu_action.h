// One item of a context menu; a menu is a list of groups of items, separated by rules.
#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace morvane {

class MorvaneMenuAction
{
public:
    MorvaneMenuAction(QString label, QString icon, std::function<void()> onSelected);

    const QString &label() const { return m_label; }
    // A glyph name of morvaneIconPixmap; empty for a row without an icon.
    const QString &icon() const { return m_icon; }
    const std::function<void()> &onSelected() const { return m_onSelected; }
    // The row's object name, so that tests and other code find it; empty for none.
    const QString &key() const { return m_key; }
    // A short hint at the right end (a shortcut, a count); empty for none.
    const QString &trailing() const { return m_trailing; }
    bool enabled() const { return m_enabled; }
    bool destructive() const { return m_destructive; }

    MorvaneMenuAction withKey(QString key) const;
    MorvaneMenuAction withTrailing(QString trailing) const;
    MorvaneMenuAction withEnabled(bool enabled) const;
    MorvaneMenuAction withDestructive(bool destructive) const;

    // Handlers cannot be compared; two items are equal when everything the author sees is.
    bool operator==(const MorvaneMenuAction &other) const;

private:
    QString m_label;
    QString m_icon;
    std::function<void()> m_onSelected;
    QString m_key;
    QString m_trailing;
    bool m_enabled = true;
    bool m_destructive = false;
};

using MorvaneMenuGroup = QList<MorvaneMenuAction>;
using MorvaneMenuGroups = QList<MorvaneMenuGroup>;

} // namespace morvane
