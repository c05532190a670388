// Where the per-user database lives: "morvane.sqlite" in the folder "Morvane" of the
// application data directory. Recent projects, the current project and the agent settings share it.
#pragma once

#include "core/base/morvane_exception.h"

#include <QString>

namespace morvane {

MORVANE_DECLARE_EXCEPTION(UserDatabaseException, MorvaneException)

inline const QString kUserDatabaseFolderName = QStringLiteral("Morvane");
inline const QString kUserDatabaseFileName = QStringLiteral("morvane.sqlite");

// The database file's path; creates its folder (with missing parents) on the way.
// Throws UserDatabaseException when there is no data directory or the folder cannot be made.
QString userDatabasePath();

} // namespace morvane
