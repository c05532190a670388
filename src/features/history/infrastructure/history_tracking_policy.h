// Which files of a working folder are history: "manifest.json" and the text files under
// "content". The ignore file says it to git; the editable source paths say it to the engine,
// which needs them to find new files that the repository status does not report.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace morvane::history {

// Where the chapters lie in a working folder, "/" at the end.
inline const QString kChapterDocumentsFolder = QStringLiteral("content/documents/");
// The chapter id of a path under that folder: the file name without ".json".
QString chapterIdOfPath(const QString &path);

// The exact text of ".gitignore" in the root of a working folder.
QByteArray ignoreFileText();

// Writes ".gitignore" when it is missing or differs, atomically; an equal file is left alone.
void updateTrackingPolicy(const QString &folder);

// "manifest.json" when it exists, then every regular file under "content" (symbolic links not
// followed) with the extension ".json", ".yaml", ".yml", ".md" or ".txt", relative to the folder
// with "/" separators.
QStringList editableSourcePaths(const QString &folder);

} // namespace morvane::history
