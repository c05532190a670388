// The project feature's words for the author about the project file itself.
#pragma once

#include <QString>

namespace morvane {

// The file of a book is not where it was (moved, renamed or deleted since).
inline QString projectFileNotFound(const QString &path)
{
    return QStringLiteral("Файл проекта не найден: ") + path;
}

} // namespace morvane
