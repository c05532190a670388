// One running program at a time may hold a project file open. Two processes each packing their
// own working folder into the same file would overwrite each other's text without a word, so the
// second one is refused while the first still runs. Within one process the same file may be held
// by several working folders (a book closed and at once opened again).
#pragma once

#include <QString>

namespace morvane {

class ProjectFileLocks
{
public:
    // Holds `projectFile` for the working folder `folder`. Throws ProjectSaveException when another
    // running process holds it. A lock left by a process that has ended, or one that cannot be
    // read, does not stand in the way; nor does a temporary folder in which no lock can be made.
    static void take(const QString &projectFile, const QString &folder);
    // Lets go of what `folder` held; nothing when it held nothing.
    static void release(const QString &folder);
    // False when another working folder has taken `projectFile` since `folder` did: the book was
    // closed and opened again, and the file is the new folder's to write.
    static bool isNewestHolder(const QString &projectFile, const QString &folder);

    // The lock file that stands for `projectFile` (the same for every spelling of its path).
    static QString lockPathOf(const QString &projectFile);
};

} // namespace morvane
