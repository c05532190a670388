#include "features/project/infrastructure/history_folder_fingerprint.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <sys/stat.h>

namespace morvane {
namespace {

QByteArray describe(const QString &path, const QByteArray &name)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return name + "\0gone\n";
    return name + '\0' + QByteArray::number(quint64(info.st_mode)) + ' '
        + QByteArray::number(quint64(info.st_ino)) + ' ' + QByteArray::number(qint64(info.st_size))
        + ' ' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qint64(info.st_mtim.tv_nsec)) + ' '
        + QByteArray::number(qint64(info.st_ctim.tv_sec)) + '.'
        + QByteArray::number(qint64(info.st_ctim.tv_nsec)) + '\n';
}

} // namespace

QByteArray HistoryFolderFingerprint::of(const QString &workingFolder)
{
    const QString history = QDir(workingFolder).filePath(QStringLiteral(".git"));
    QList<QByteArray> lines { describe(history, ".git") };
    QDirIterator it(history, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        lines.append(describe(path, QFile::encodeName(path.mid(history.size()))));
    }
    std::sort(lines.begin(), lines.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray &line : lines)
        hash.addData(line);
    return hash.result();
}

} // namespace morvane
