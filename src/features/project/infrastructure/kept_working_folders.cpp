/*
 * Lists the temporary folders marked as unsaved, keeps those whose manifest names the same book as
 * the open folder, and reads the chapters of a chosen one or removes it. The search runs on a
 * worker and hands back plain values, so the calls share no state. A folder in the result may have
 * changed by the time it is used, which is why reading and discarding look at the disk again and
 * throw when they cannot do their work.
 */
#include "features/project/infrastructure/kept_working_folders.h"

#include "core/base/background.h"
#include "core/base/log.h"
#include "core/base/morvane_exception.h"
#include "core/io/safe_path.h"
#include "core/model/project_json.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/working_folder_marks.h"

#include <QFileInfo>

#include <algorithm>

namespace morvane {
namespace {

// One folder can be spelled in several ways, so links and ".." are resolved before comparing.
// canonicalFilePath gives an empty string for a path that does not exist, and the cleaned absolute
// path stands in for it then.
QString samePathForm(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

QString KeptWorkingFolders::projectIdOf(const QString &folder)
{
    try {
        const std::optional<Json> manifest
            = ProjectWorkspace(folder).readJson(QStringLiteral("manifest.json"));
        if (manifest)
            return json::optionalString(*manifest, "projectId").value_or(QString());
    } catch (const std::exception &) {
        // An unreadable manifest proves no book's ownership.
    }
    return {};
}

QList<KeptWorkingFolder> KeptWorkingFolders::of(
    const QString &projectId, const QString &openFolder, const QString &tempFolder)
{
    // With no open folder this stays empty and matches none of the kept folders.
    const QString open = openFolder.isEmpty() ? QString() : samePathForm(openFolder);
    QList<KeptWorkingFolder> kept;
    for (const QString &folder : WorkingFolderMarks::unsavedFolders(tempFolder)) {
        // Another running program may have a copy of the book open there, its save failing now.
        if (samePathForm(folder) == open || WorkingFolderMarks::isUsedByAnotherProcess(folder))
            continue;
        const QString owner = projectIdOf(folder);
        if (owner.isEmpty()) {
            qCWarning(lcProject).noquote()
                << QStringLiteral("Оставленная рабочая папка не предложена: в ней не записан id "
                                  "книги (%1)")
                       .arg(QFileInfo(folder).fileName());
        }
        // Without the test for an empty id, a book with no id would match every folder that has
        // none either.
        if (projectId.isEmpty() || owner != projectId)
            continue;
        // The time is that of the marker beside the folder: for "/tmp/a" it is read from
        // "/tmp/a.unsaved".
        kept.append({ folder, QFileInfo(folder + QStringLiteral(".unsaved")).lastModified() });
    }
    std::sort(kept.begin(), kept.end(),
        [](const KeptWorkingFolder &a, const KeptWorkingFolder &b) { return a.keptAt > b.keptAt; });
    return kept;
}

QFuture<QList<KeptWorkingFolder>> KeptWorkingFolders::find(const QString &openFolder)
{
    return runWorker(QStringLiteral("morvane-kept-folders"), [openFolder, temp = QDir::tempPath()] {
        return of(projectIdOf(openFolder), openFolder, temp);
    });
}

QList<StoredChapterFile> KeptWorkingFolders::chaptersOf(const QString &folder)
{
    const ProjectWorkspace workspace(folder);
    QList<StoredChapterFile> chapters;
    QStringList seen;
    bool anyFile = false;
    for (const QString &id : workspace.readOrder()) {
        // The ids become file names: only those that can be one count, each once.
        if (!isSafeFileIdentifier(id) || seen.contains(id))
            continue;
        seen.append(id);
        // A file that cannot be opened counts as missing: the book keeps its own file for it.
        QFile file(workspace.absolutePath(ProjectWorkspace::documentPath(id)));
        // No value means no file, while an empty array means an empty file.
        // LocalProjectRepository::writeRestoredBook writes the second and leaves the book's own
        // file alone for the first.
        std::optional<QByteArray> bytes;
        if (file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
            anyFile = true;
        }
        chapters.append({ id, bytes });
    }
    if (!anyFile)
        throw MorvaneException(QStringLiteral("В оставленной рабочей папке нет ни одной главы."));
    return chapters;
}

void KeptWorkingFolders::discard(const QString &folder)
{
    ProjectWorkspace::removeFolder(folder);
    // The marks are forgotten only once the folder is gone.
    if (QFileInfo::exists(folder)) {
        throw MorvaneException(QStringLiteral("Не удалось удалить оставленную рабочую папку «%1».")
                                   .arg(QDir::toNativeSeparators(folder)));
    }
    WorkingFolderMarks::forget(folder);
}

} // namespace morvane
