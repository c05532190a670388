// The workspace's own words for the author (and for the agent, which passes them on).
#pragma once

#include <QString>

namespace morvane::workspace_messages {

inline QString unknownChapter()
{
    return QStringLiteral("В книге нет такой главы.");
}

inline QString pageNotInVersion()
{
    return QStringLiteral("В этой версии выбранной страницы ещё не было.");
}

inline QString chapterNotSaved(const QString &reason)
{
    return QStringLiteral("Не удалось сохранить главу: %1").arg(reason);
}

} // namespace morvane::workspace_messages
