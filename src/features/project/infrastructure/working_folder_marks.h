// Marks beside each working folder in the temporary folder, so that a later start can tell the
// folders of processes that were killed (holding a decrypted book nobody will use) from those
// still in use, and from those kept because their last save failed.
//   "<folder>.owner"   the id of the process that uses the folder
//   "<folder>.unsaved" the folder holds text the project file lacks; it is never removed
#pragma once

#include <QString>

namespace morvane {

class WorkingFolderMarks
{
public:
    // Marks `folder` as used by this process.
    static void markOwned(const QString &folder);
    // Sets or clears the unsaved mark.
    static void setUnsaved(const QString &folder, bool unsaved);
    static bool isUnsaved(const QString &folder);
    // Drops both marks (the folder has been removed).
    static void forget(const QString &folder);

    // Removes, in `tempFolder`, every working folder whose owner no longer runs, unless it is
    // marked unsaved; folders without an owner mark are left alone. Answers how many went.
    static int removeAbandoned(const QString &tempFolder);
};

} // namespace morvane
