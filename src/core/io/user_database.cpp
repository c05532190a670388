/*
 * Builds the database path under the application data directory and prepares its folder; the file
 * itself is not created here.
 */
#include "core/io/user_database.h"

#include <QDir>
#include <QStandardPaths>

namespace morvane {

QString userDatabasePath()
{
    const QString dataDirectory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dataDirectory.isEmpty())
        throw UserDatabaseException(QStringLiteral("Не найдена папка данных приложения."));
    const QString folder = QDir(dataDirectory).filePath(kUserDatabaseFolderName);
    // mkpath() also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw UserDatabaseException(QStringLiteral("Не удалось создать папку %1.").arg(folder));
    return QDir(folder).filePath(kUserDatabaseFileName);
}

} // namespace morvane
