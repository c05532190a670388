/*
 * Finds and deletes what interrupted work left under ".git". isGitTemporary judges a path by its
 * text, without looking at the disk. removeGitTemporaries deletes the gathering folder first, then
 * walks ".git" with that test, and last takes the packs that have no index. A path is logged and
 * returned when its removal succeeded.
 */
#include "features/history/infrastructure/git_temporaries.h"

#include "core/base/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace morvane::history {
namespace {

const QString kGitPrefix = QStringLiteral(".git/");
const QString kGatheringFolder = QStringLiteral(".git/morvane-gathering");

bool isTemporaryName(QStringView name)
{
    // libgit2's passing names: the final name with "_git2_" and six letters or digits (mkstemp),
    // or with ".lock" for a file that is replaced whole (index, references, a pack's index).
    static const QRegularExpression passing(QStringLiteral("_git2_[A-Za-z0-9]{6}$"));
    if (name.endsWith(QLatin1String(".lock")) || passing.match(name.toString()).hasMatch())
        return true;
    // git's own, for a history a git program wrote into.
    return name.startsWith(QLatin1String("tmp_pack_")) || name.startsWith(QLatin1String("tmp_idx_"))
        || name.startsWith(QLatin1String("tmp_obj_"));
}

} // namespace

QString gatheringFolder()
{
    return kGatheringFolder;
}

bool isGitTemporary(QStringView relative)
{
    if (!relative.startsWith(kGitPrefix))
        return false;
    // The slash test keeps a sibling such as ".git/morvane-gathering2" out. Equality is ruled out
    // first, so a path that starts with the folder's name is longer than it and at() stays in
    // range.
    if (relative == kGatheringFolder
        || (relative.startsWith(kGatheringFolder) && relative.at(kGatheringFolder.size()) == u'/'))
        return true;
    // The last component alone is judged: ".git/objects/ab/cd_git2_a1B2c3" is tested as
    // "cd_git2_a1B2c3".
    return isTemporaryName(relative.mid(relative.lastIndexOf(u'/') + 1));
}

QStringList removeGitTemporaries(const QString &folder)
{
    const QDir root(folder);
    QStringList removed;
    const QString gathering = root.filePath(kGatheringFolder);
    // Going first, the folder is reported as one path. If it cannot be removed whole, the walk
    // below still tries the files left in it one by one.
    if (QFileInfo(gathering).isDir() && QDir(gathering).removeRecursively())
        removed.append(kGatheringFolder);
    QDirIterator files(root.filePath(QStringLiteral(".git")),
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    QStringList packs;
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = root.relativeFilePath(path);
        if (isGitTemporary(relative)) {
            if (QFile::remove(path))
                removed.append(relative);
        } else if (relative.startsWith(QLatin1String(".git/objects/pack/pack-"))
            && relative.endsWith(QLatin1String(".pack"))) {
            packs.append(path);
        }
    }
    for (const QString &pack : std::as_const(packs)) {
        // Dropping the five characters of ".pack" gives the index's name: "pack-12.pack" is kept
        // when "pack-12.idx" lies beside it.
        if (!QFileInfo::exists(pack.chopped(5) + QStringLiteral(".idx")) && QFile::remove(pack))
            removed.append(root.relativeFilePath(pack));
    }
    for (const QString &relative : std::as_const(removed)) {
        qCInfo(lcHistory).noquote()
            << QStringLiteral("Удалён остаток прерванной работы с историей: ") + relative;
    }
    return removed;
}

} // namespace morvane::history
