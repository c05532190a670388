/*
 * Matches the link targets in /proc/self/fd against a path, so it needs Linux.
 */
#include "support/open_descriptors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace morvane::test {

int descriptorsOpenUnder(const QString &path)
{
    const QFileInfo info(path);
    // The kernel gives resolved paths, so links in `path` are resolved too, which works only while
    // the file exists.
    const QString wanted = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    int count = 0;
    // QDir::System brings in links whose target is gone, such as those of deleted files.
    for (const QString &name : descriptors.entryList(
             QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        char target[PATH_MAX];
        const ssize_t length
            = ::readlink(QFile::encodeName(descriptors.filePath(name)).constData(), target, sizeof target);
        if (length <= 0)
            continue;
        // The kernel names a file removed while open by its last path with " (deleted)" behind.
        const QString opened = QFile::decodeName(QByteArray(target, qsizetype(length)));
        // The slash keeps "/tmp/ab" from counting as under "/tmp/a".
        if (opened == wanted || opened.startsWith(wanted + u'/')
            || opened == wanted + QStringLiteral(" (deleted)"))
            ++count;
    }
    return count;
}

} // namespace morvane::test
