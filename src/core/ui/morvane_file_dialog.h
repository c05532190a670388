// Qt's own file dialog as the program uses it everywhere: in Russian (Qt's translation), starting
// in the folder of the last project the author worked on, or else the home folder, never in the
// folder the program happened to be started from.
#pragma once

#include <QString>

class QFileDialog;

namespace morvane {

// Remembers the folder that holds `projectFilePath` as where the next dialog starts.
void setMorvaneLastProjectFolder(const QString &projectFilePath);

// The folder of the last project while it still exists, else the author's home folder.
QString morvaneDialogStartFolder();

// Qt's dialog (not the desktop's), with sizes and dates in Russian whatever the system locale,
// starting in `folder` when it exists, else in morvaneDialogStartFolder(). A save dialog also
// refuses a name the file system cannot hold (its default suffix included) and says so under the
// name, instead of only greying its button.
void prepareMorvaneFileDialog(QFileDialog &dialog, const QString &folder = {});

} // namespace morvane
