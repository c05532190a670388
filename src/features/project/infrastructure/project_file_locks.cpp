#include "features/project/infrastructure/project_file_locks.h"

#include "core/base/log.h"
#include "features/project/domain/project_save_exception.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>

#include <memory>

namespace morvane {
namespace {

struct HeldFile
{
    std::shared_ptr<QLockFile> lock; // none when no lock could be made here
    int holders = 0;
};

struct LockRegistry
{
    QMutex mutex;
    QHash<QString, HeldFile> byLockPath;
    QHash<QString, QString> lockPathByFolder;
    // The folder that took each file last.
    QHash<QString, QString> newestFolderByLockPath;
};

LockRegistry &lockRegistry()
{
    static LockRegistry instance;
    return instance;
}

QString folderKey(const QString &folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// The file's own path with its folder resolved, so that a path through a link names the same
// file; the file itself need not exist yet (a book being created).
QString resolvedPath(const QString &projectFile)
{
    const QFileInfo file(projectFile);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((folder.isEmpty() ? file.absolutePath() : folder) + u'/'
                           + file.fileName());
}

// Null when no lock file can be made in the temporary folder: opening then goes on unguarded
// rather than not at all.
std::unique_ptr<QLockFile> lockFor(const QString &lockPath, const QString &projectFile)
{
    auto lock = std::make_unique<QLockFile>(lockPath);
    // A book stays open for hours: only the end of the holding process frees the file.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock->error() == QLockFile::LockFailedError && !lock->getLockInfo(&pid, &host, &application)) {
        // Nobody can be told to close a holder this lock does not name.
        lock->removeStaleLockFile();
        if (lock->tryLock(0))
            return lock;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        throw ProjectSaveException(
            QStringLiteral("Проект «%1» уже открыт в другом окне Морвейна. Закройте его там, "
                           "чтобы открыть здесь.")
                .arg(QFileInfo(projectFile).completeBaseName()));
    }
    qCWarning(lcProject).noquote()
        << QStringLiteral("Не удалось создать файл блокировки «%1»: проект открыт без защиты от "
                          "второго окна")
               .arg(lockPath);
    return nullptr;
}

} // namespace

QString ProjectFileLocks::lockPathOf(const QString &projectFile)
{
    const QByteArray digest
        = QCryptographicHash::hash(resolvedPath(projectFile).toUtf8(), QCryptographicHash::Sha256);
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("morvane-lock-%1.lock")
                      .arg(QString::fromLatin1(digest.toHex().left(32))));
}

void ProjectFileLocks::take(const QString &projectFile, const QString &folder)
{
    LockRegistry &held = lockRegistry();
    const QString lockPath = lockPathOf(projectFile);
    QMutexLocker guard(&held.mutex);
    const QString key = folderKey(folder);
    if (held.lockPathByFolder.value(key) == lockPath)
        return;
    guard.unlock();
    release(folder);
    guard.relock();
    auto found = held.byLockPath.find(lockPath);
    if (found == held.byLockPath.end())
        found = held.byLockPath.insert(lockPath, HeldFile { lockFor(lockPath, projectFile), 0 });
    ++found->holders;
    held.lockPathByFolder.insert(key, lockPath);
    held.newestFolderByLockPath.insert(lockPath, key);
}

bool ProjectFileLocks::isNewestHolder(const QString &projectFile, const QString &folder)
{
    LockRegistry &held = lockRegistry();
    QMutexLocker guard(&held.mutex);
    const QString newest = held.newestFolderByLockPath.value(lockPathOf(projectFile));
    return newest.isEmpty() || newest == folderKey(folder);
}

void ProjectFileLocks::release(const QString &folder)
{
    LockRegistry &held = lockRegistry();
    QMutexLocker guard(&held.mutex);
    const QString lockPath = held.lockPathByFolder.take(folderKey(folder));
    if (lockPath.isEmpty())
        return;
    auto found = held.byLockPath.find(lockPath);
    if (found != held.byLockPath.end() && --found->holders <= 0) {
        held.byLockPath.erase(found);
        held.newestFolderByLockPath.remove(lockPath);
    }
}

} // namespace morvane
