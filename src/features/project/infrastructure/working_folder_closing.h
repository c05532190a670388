// Closing a project's working folder: it holds the decrypted book, so it goes when the project is
// closed, but only after the history restore and every repository operation started on it have
// ended, so that nothing still on its way to the project file is lost. A folder whose last
// packing failed holds text the file lacks: it is kept, and closing says where.
#pragma once

#include <QFuture>
#include <QString>

class QObject;

namespace morvane {

// Removes `folder` once its restore and every operation on it are done; `context` is the object
// whose thread runs the removal (the UI thread). Completes when the folder is gone; fails with a
// Russian message naming the folder when it was kept because its last save failed.
QFuture<void> closeWorkingFolder(const QString &folder, QObject *context);

// At quit, after the event loop has ended: runs a loop of its own until closeWorkingFolder is
// done, so that a save in flight still reaches the project file. Answers the message of a kept
// folder, or an empty string.
QString closeWorkingFolderAtQuit(const QString &folder);

} // namespace morvane
