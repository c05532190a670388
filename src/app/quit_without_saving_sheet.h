// The question asked when the window is closed again and the book still cannot be saved.
#pragma once

#include <QFuture>
#include <QString>

class QWidget;

namespace morvane {

// True when the author chooses to quit although the last edits are only in `workingFolder`.
QFuture<bool> confirmQuitWithoutSaving(QWidget *context, const QString &reason,
    const QString &workingFolder);

} // namespace morvane
