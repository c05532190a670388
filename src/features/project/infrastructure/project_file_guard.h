// What a packing checks before its file takes the project file's place, for a book whose file
// lives where other programs reach it too: a removable disk, a synchronised folder.
#pragma once

#include <QString>

#include <optional>

namespace morvane {

class KeptFile;

// Throws FileWriteException when the project file's folder is gone (the disk was taken out, the
// folder moved): writing it again there would leave the book where the author never looks. When
// the file the last packing wrote there (`lastWritten`, or none) is no longer what lies at
// `projectFile`, another copy has been put in its place from outside: it is renamed to
// "<name> (другая копия).mrv" beside it (or with a number), which is answered, so that replacing
// the project file destroys nothing.
std::optional<QString> guardProjectFileBeforeReplacing(
    const QString &projectFile, const KeptFile *lastWritten);

} // namespace morvane
