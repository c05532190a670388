#include "features/project/infrastructure/project_file_guard.h"

#include "core/base/log.h"
#include "core/base/morvane_exception.h"
#include "core/io/atomic_file.h"
#include "core/io/system_error_text.h"
#include "core/text/after_colon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace morvane {
namespace {

QString otherCopyName(const QFileInfo &file, int n)
{
    const QString suffix = file.suffix().isEmpty() ? QString() : u'.' + file.suffix();
    const QString mark
        = n == 1 ? QStringLiteral(" (другая копия)") : QStringLiteral(" (другая копия %1)").arg(n);
    return file.dir().filePath(file.completeBaseName() + mark + suffix);
}

// Renames `from` to `to` unless `to` exists; false with errno EEXIST when it does.
bool renameWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot promise it: the name is looked at first.
    if (QFileInfo::exists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

} // namespace

std::optional<QString> guardProjectFileBeforeReplacing(
    const QString &projectFile, const KeptFile *lastWritten)
{
    const QFileInfo file(projectFile);
    if (!QFileInfo(file.absolutePath()).isDir()) {
        throw FileWriteException(
            QStringLiteral("Не удалось сохранить файл «%1»: папки «%2» больше нет — возможно, "
                           "диск отключён или папка перемещена")
                .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath())));
    }
    // Only a file where the last packing put its own is another copy: a folder, or whatever lies
    // at a path this packing writes for the first time, is left to the replacement.
    if (!lastWritten || lastWritten->path() != file.absoluteFilePath() || !file.isFile()
        || lastWritten->isStillThere())
        return std::nullopt;
    for (int n = 1; n < 1000; ++n) {
        const QString aside = otherCopyName(file, n);
        if (renameWithoutReplacing(file.absoluteFilePath(), aside)) {
            qCWarning(lcProject).noquote()
                << QStringLiteral("Файл проекта заменили извне; та копия сохранена как ")
                    + QFileInfo(aside).fileName();
            return aside;
        }
        if (errno != EEXIST) {
            throw FileWriteException(
                QStringLiteral("Не удалось сохранить файл «%1»: его заменили извне, а ту копию не "
                               "удалось отложить: %2")
                    .arg(file.fileName(), continuedAfterColon(russianSystemError(errno))));
        }
    }
    throw FileWriteException(
        QStringLiteral("Не удалось сохранить файл «%1»: его заменили извне, а для той копии нет "
                       "свободного имени")
            .arg(file.fileName()));
}

} // namespace morvane
