#include "features/project/infrastructure/kept_working_folders.h"

#include "core/base/background.h"
#include "core/base/morvane_exception.h"
#include "core/io/safe_path.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/working_folder_marks.h"

#include <QFileInfo>

#include <algorithm>

namespace morvane {
namespace {

QString samePathForm(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

QList<KeptWorkingFolder> KeptWorkingFolders::of(
    const QString &projectFile, const QString &openFolder, const QString &tempFolder)
{
    const QString book = samePathForm(projectFile);
    const QString open = openFolder.isEmpty() ? QString() : samePathForm(openFolder);
    QList<KeptWorkingFolder> kept;
    for (const QString &folder : WorkingFolderMarks::unsavedFolders(tempFolder)) {
        const QString named = WorkingFolderMarks::unsavedProjectFile(folder);
        if (named.isEmpty() || samePathForm(named) != book || samePathForm(folder) == open)
            continue;
        kept.append({ folder, QFileInfo(folder + QStringLiteral(".unsaved")).lastModified() });
    }
    std::sort(kept.begin(), kept.end(),
        [](const KeptWorkingFolder &a, const KeptWorkingFolder &b) { return a.keptAt > b.keptAt; });
    return kept;
}

QFuture<QList<KeptWorkingFolder>> KeptWorkingFolders::find(
    const QString &projectFile, const QString &openFolder)
{
    return runWorker(
        QStringLiteral("morvane-kept-folders"), [projectFile, openFolder, temp = QDir::tempPath()] {
            return of(projectFile, openFolder, temp);
        });
}

QList<MorvaneDocument> KeptWorkingFolders::chaptersOf(const QString &folder)
{
    const ProjectWorkspace workspace(folder);
    QList<MorvaneDocument> chapters;
    QStringList seen;
    for (const QString &id : workspace.readOrder()) {
        // The ids become file names: only those that can be one count, each once.
        if (!isSafeFileIdentifier(id) || seen.contains(id))
            continue;
        seen.append(id);
        if (std::optional<MorvaneDocument> chapter = workspace.readDocument(id))
            chapters.append(*chapter);
    }
    if (chapters.isEmpty())
        throw MorvaneException(QStringLiteral("В оставленной рабочей папке нет ни одной главы."));
    return chapters;
}

void KeptWorkingFolders::discard(const QString &folder)
{
    ProjectWorkspace::removeFolder(folder);
    if (QFileInfo::exists(folder)) {
        throw MorvaneException(QStringLiteral("Не удалось удалить оставленную рабочую папку «%1».")
                                   .arg(QDir::toNativeSeparators(folder)));
    }
    WorkingFolderMarks::forget(folder);
}

} // namespace morvane
