// Names of project files: the name suggested for a new book and the ".mrv" extension.
#pragma once

#include <QString>

namespace morvane {

inline constexpr char16_t kProjectFileExtension[] = u".mrv";

// The book title as a file name (extension not included): characters that file systems refuse
// and control characters removed, runs of white space made one space, cut so that the name with
// ".mrv" fits the file system's 255 bytes, trimmed; "Новая книга" when nothing is left.
QString safeProjectFileName(const QString &title);

// The path with ".mrv" appended unless it already ends with exactly ".mrv".
QString withProjectFileExtension(const QString &path);

} // namespace morvane
