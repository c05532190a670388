// Marks beside each working folder in the temporary folder, so that a later start can tell the
// folders of processes that were killed (holding a decrypted book nobody will use) from those
// still in use, and from those kept because their last save failed.
//   "<folder>.owner"   the id of the process that uses the folder
//   "<folder>.unsaved" the folder holds text the project file lacks; it is never removed. It
//                      names that project file for whoever looks; the book the text belongs to
//                      is told by the project id in the folder's own manifest, not by this path.
#pragma once

#include <QString>
#include <QStringList>

namespace morvane {

class WorkingFolderMarks
{
public:
    // Marks `folder` as used by this process.
    static void markOwned(const QString &folder);
    // Sets or clears the unsaved mark; `projectFile` is the file the folder failed to reach.
    static void setUnsaved(const QString &folder, bool unsaved, const QString &projectFile = {});
    static bool isUnsaved(const QString &folder);
    // The project file an unsaved folder failed to reach, as its absolute path; empty when the
    // mark names none (or there is no mark).
    static QString unsavedProjectFile(const QString &folder);
    // The folders in `tempFolder` that carry the unsaved mark and still exist.
    static QStringList unsavedFolders(const QString &tempFolder);
    // True when the folder's owner mark names a process other than this one that still runs.
    static bool isUsedByAnotherProcess(const QString &folder);
    // Drops both marks (the folder has been removed).
    static void forget(const QString &folder);

    // Removes, in `tempFolder`, every working folder whose owner no longer runs, unless it is
    // marked unsaved; folders without an owner mark are left alone. Answers how many went.
    static int removeAbandoned(const QString &tempFolder);
};

} // namespace morvane
