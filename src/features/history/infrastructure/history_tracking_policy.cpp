/*
 * Decides which files of a working folder are versioned, and states that rule twice: as ignore
 * patterns for git, and as a walk of the disk that returns relative paths. The extensions and the
 * "content" folder appear in both, so a change to one needs the same change in the other. The
 * ignore file is rewritten only when its bytes differ.
 */
#include "features/history/infrastructure/history_tracking_policy.h"

#include "core/io/atomic_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace morvane::history {

QString chapterIdOfPath(const QString &path)
{
    // The prefix is cut by length without being compared, so the path must already lie under that
    // folder: "content/documents/ch1.json" gives "ch1".
    QString id = path.mid(kChapterDocumentsFolder.size());
    if (id.endsWith(u".json"))
        id.chop(5);
    return id;
}

QByteArray ignoreFileText()
{
    return QByteArrayLiteral("# Morvane versions the editable source of the project.\n"
                             "# Generated files and large binary assets remain only in the MRV.\n"
                             "*\n"
                             "\n"
                             "# Walk directories while keeping their files ignored by default.\n"
                             "!*/\n"
                             "\n"
                             "# Project settings and all structured manuscript content are history.\n"
                             "!manifest.json\n"
                             "!content/*.json\n"
                             "!content/*.yaml\n"
                             "!content/*.yml\n"
                             "!content/*.md\n"
                             "!content/*.txt\n"
                             "!content/**/*.json\n"
                             "!content/**/*.yaml\n"
                             "!content/**/*.yml\n"
                             "!content/**/*.md\n"
                             "!content/**/*.txt\n");
}

void updateTrackingPolicy(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral(".gitignore"));
    const QByteArray wanted = ignoreFileText();
    QFile existing(path);
    // The sizes are compared first to spare a read; a file that cannot be opened counts as
    // different and is written.
    if (existing.open(QIODevice::ReadOnly) && existing.size() == wanted.size()
        && existing.readAll() == wanted)
        return;
    existing.close();
    writeFileAtomically(path, wanted);
}

QStringList editableSourcePaths(const QString &folder)
{
    static const QStringList extensions { QStringLiteral("json"), QStringLiteral("yaml"),
                                          QStringLiteral("yml"), QStringLiteral("md"),
                                          QStringLiteral("txt") };
    QStringList paths;
    const QDir root(folder);
    const QFileInfo manifest(root.filePath(QStringLiteral("manifest.json")));
    if (manifest.isFile() && !manifest.isSymLink())
        paths.append(QStringLiteral("manifest.json"));
    const QString content = root.filePath(QStringLiteral("content"));
    const QFileInfo contentInfo(content);
    if (!contentInfo.isDir() || contentInfo.isSymLink())
        return paths;
    QDirIterator it(content, QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The suffix after the last dot, compared case-sensitively as git's patterns are.
        const QString name = info.fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        // "a.b.md" gives "md" and is kept; "a.JSON" and a name without a dot are skipped.
        if (dot < 0 || !extensions.contains(name.mid(dot + 1)))
            continue;
        paths.append(root.relativeFilePath(info.filePath()));
    }
    return paths;
}

} // namespace morvane::history
