/*
 * Records who uses a working folder, and whether it holds unsaved text, in two small files named
 * after the folder and placed next to it. The state is on disk because it has to be read after the
 * process that wrote it is gone. Lookups by folder and scans of the temporary folder build their
 * names from the same suffixes. removeAbandoned deletes a folder only when its owner mark names a
 * process that has ended and no unsaved mark stands.
 */
#include "features/project/infrastructure/working_folder_marks.h"

#include "core/base/log.h"
#include "core/base/process_liveness.h"
#include "core/io/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace morvane {
namespace {

const QString kOwnerSuffix = QStringLiteral(".owner");
const QString kUnsavedSuffix = QStringLiteral(".unsaved");

// Cleaning comes before the suffix: "/tmp/morvane-a/" and "/tmp/morvane-a" both give
// "/tmp/morvane-a.owner". With the trailing slash left in, the mark would land inside the folder
// and go with it.
QString markOf(const QString &folder, const QString &suffix)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + suffix;
}

// The process id the owner mark names; none when there is no readable mark.
std::optional<qint64> ownerOf(const QString &folder)
{
    QFile owner(markOf(folder, kOwnerSuffix));
    if (!owner.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool readable = false;
    // Trimming takes off the newline markOwned writes. Content that is not a number counts as no
    // mark, so the folder is then treated as unowned.
    const qint64 pid = owner.read(64).trimmed().toLongLong(&readable);
    return readable ? std::optional(pid) : std::nullopt;
}

} // namespace

void WorkingFolderMarks::markOwned(const QString &folder)
{
    writeFileAtomically(markOf(folder, kOwnerSuffix), QByteArray::number(currentProcessId()) + '\n');
}

void WorkingFolderMarks::setUnsaved(
    const QString &folder, bool unsaved, const QString &projectFile)
{
    const QString mark = markOf(folder, kUnsavedSuffix);
    if (!unsaved) {
        QFile::remove(mark);
        return;
    }
    // With no project file given, a standing mark is left alone, so a path it already names is not
    // wiped by an empty one.
    const QString named = projectFile.isEmpty() ? QString()
                                                : QFileInfo(projectFile).absoluteFilePath();
    // A mark that stands is kept as it is unless it is to name another file.
    if (QFileInfo::exists(mark) && (named.isEmpty() || unsavedProjectFile(folder) == named))
        return;
    try {
        writeFileAtomically(mark, named.isEmpty() ? QByteArray() : named.toUtf8() + '\n');
    } catch (const std::exception &e) {
        qCWarning(lcProject).noquote() << QString::fromUtf8(e.what());
    }
}

bool WorkingFolderMarks::isUnsaved(const QString &folder)
{
    return QFileInfo::exists(markOf(folder, kUnsavedSuffix));
}

QString WorkingFolderMarks::unsavedProjectFile(const QString &folder)
{
    QFile mark(markOf(folder, kUnsavedSuffix));
    if (!mark.open(QIODevice::ReadOnly))
        return {};
    // A path, not a story: anything longer than a path can be is no mark of ours.
    const QByteArray bytes = mark.read(64 * 1024);
    const QString path = QString::fromUtf8(bytes).trimmed();
    return QFileInfo(path).isAbsolute() ? QDir::cleanPath(path) : QString();
}

QStringList WorkingFolderMarks::unsavedFolders(const QString &tempFolder)
{
    const QDir temp(tempFolder);
    QStringList folders;
    for (const QString &name : temp.entryList({ QStringLiteral("morvane-*") + kUnsavedSuffix },
                                              QDir::Files | QDir::Hidden)) {
        // Cutting the suffix gives the folder: "morvane-a.unsaved" becomes "morvane-a".
        const QString folder = temp.filePath(name.chopped(kUnsavedSuffix.size()));
        const QFileInfo info(folder);
        if (info.isDir() && !info.isSymLink())
            folders.append(QDir::cleanPath(info.absoluteFilePath()));
    }
    return folders;
}

bool WorkingFolderMarks::isUsedByAnotherProcess(const QString &folder)
{
    const std::optional<qint64> pid = ownerOf(folder);
    return pid && *pid != currentProcessId() && processIsRunning(*pid);
}

void WorkingFolderMarks::forget(const QString &folder)
{
    QFile::remove(markOf(folder, kOwnerSuffix));
    QFile::remove(markOf(folder, kUnsavedSuffix));
}

int WorkingFolderMarks::removeAbandoned(const QString &tempFolder)
{
    const QDir temp(tempFolder);
    int removed = 0;
    for (const QString &name : temp.entryList({ QStringLiteral("morvane-*") + kOwnerSuffix },
                                              QDir::Files | QDir::Hidden)) {
        const QString folder = temp.filePath(name.chopped(kOwnerSuffix.size()));
        const std::optional<qint64> pid = ownerOf(folder);
        if (!pid || processIsRunning(*pid) || isUnsaved(folder))
            continue;
        const QFileInfo info(folder);
        // The marks go only after the folder does: if removal fails, the owner mark stays and a
        // later call tries again. A mark whose folder is already gone is cleaned up and counted
        // too.
        if (info.isDir() && !info.isSymLink() && !QDir(folder).removeRecursively())
            continue;
        forget(folder);
        ++removed;
        qCInfo(lcProject).noquote()
            << QStringLiteral("Удалена рабочая папка завершившегося процесса: ") + info.fileName();
    }
    return removed;
}

} // namespace morvane
