// Closing a project's working folder: it holds the decrypted book, so it goes when the project is
// closed, but only after the history restore and every queued write and packing of it have ended,
// so that nothing still on its way to the project file is lost.
#pragma once

#include <QFuture>
#include <QString>

class QObject;

namespace morvane {

// Removes `folder` once its restore and its write queue are done; `context` is the object whose
// thread runs the removal (the UI thread). Completes when the folder is gone.
QFuture<void> closeWorkingFolder(const QString &folder, QObject *context);

// At quit, when no event loop is left to wait in: removes `folder` if nothing is queued for it.
void removeIdleWorkingFolder(const QString &folder);

} // namespace morvane
