// The project feature's words for the author about the project file and its chapters.
#pragma once

#include "core/text/after_colon.h"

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

// A file of the book could not be written into its working folder while the book was opened; the
// file is one of the book's own, no name of the author's, and goes to the log alone.
inline QString bookNotUnpacked(const QString &reason)
{
    return afterColon(QStringLiteral("Не удалось распаковать книгу"), reason);
}

} // namespace morvane
