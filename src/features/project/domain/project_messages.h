// The project feature's words for the author about the project file and its chapters.
#pragma once

#include <QString>

namespace morvane {

// The file of a book is not where it was (moved, renamed or deleted since).
inline QString projectFileNotFound(const QString &path)
{
    return QStringLiteral("Файл проекта не найден: ") + path;
}

// A chapter asked for by id that the book's order does not hold (deleted meanwhile).
inline QString chapterNotInBook()
{
    return QStringLiteral("В книге нет такой главы.");
}

} // namespace morvane
