/*
 * Provides the line edit for a chapter's title and decides whether the typed text amounts to a
 * rename.
 */
#include "features/workspace/presentation/navigation_rename_field.h"

#include "core/ui/morvane_theme.h"

namespace morvane {

NavigationRenameField::NavigationRenameField(const QString &chapterId, QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("rename-chapter-field-") + chapterId);
    setFont(theme::interfaceFont(12.5, QFont::Medium));
    setStyleSheet(QStringLiteral("QLineEdit { padding: 1px 6px; }"));
}

void NavigationRenameField::start(const QString &title)
{
    // Sets the flag and tests its old value in one step, so only the first call gets past.
    if (std::exchange(m_started, true))
        return;
    setText(title);
    selectAll();
}

std::optional<QString> NavigationRenameField::committedTitle(
    const QString &typed, const QString &current)
{
    // Trimming comes before the comparison: " Intro " typed over "Intro" renames nothing.
    const QString title = typed.trimmed();
    if (title.isEmpty() || title == current)
        return std::nullopt;
    return title;
}

} // namespace morvane
