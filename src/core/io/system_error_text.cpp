#include "core/io/system_error_text.h"

#include "core/base/log.h"

#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace morvane {
namespace {

// The errors an author can meet and do something about, in the order they are tried when only
// the system's text of an error is known.
constexpr int kKnownErrors[] = { ENOSPC, EDQUOT, EROFS, EACCES, EPERM, ENOENT, ENOTDIR,
    ENAMETOOLONG, EISDIR, EEXIST, EBUSY, ETXTBSY, EFBIG, EMFILE, ENFILE, EIO };

QString wordingFor(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
        return QStringLiteral("на диске не осталось места");
    case EDQUOT:
        return QStringLiteral("исчерпана дисковая квота");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на доступ к файлу или папке");
    case ENOENT:
        return QStringLiteral("файл или папка не найдены");
    case ENOTDIR:
        return QStringLiteral("часть пути не является папкой");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя файла");
    case EISDIR:
        return QStringLiteral("на этом месте папка, а не файл");
    case EEXIST:
        return QStringLiteral("файл уже существует");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("файл занят другой программой");
    case EFBIG:
        return QStringLiteral("файл слишком большой");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case EIO:
        return QStringLiteral("ошибка чтения или записи на диске");
    default:
        return QStringLiteral("системная ошибка %1").arg(errorNumber);
    }
}

QString wordingFor(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::ResourceError:
        return wordingFor(ENOSPC);
    case QFileDevice::PermissionsError:
        return wordingFor(EACCES);
    case QFileDevice::ReadError:
        return QStringLiteral("файл не удалось прочитать");
    case QFileDevice::WriteError:
        return QStringLiteral("файл не удалось записать");
    default:
        return QStringLiteral("файл не удалось открыть");
    }
}

} // namespace

QString russianSystemError(int errorNumber)
{
    qCWarning(lcApp).noquote() << QStringLiteral("Системная ошибка %1: %2")
                                      .arg(errorNumber)
                                      .arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
    return wordingFor(errorNumber);
}

QString russianFileError(const QFileDevice &file)
{
    const QString systemText = file.errorString();
    qCWarning(lcApp).noquote()
        << QStringLiteral("Ошибка файла «%1»: %2").arg(file.fileName(), systemText);
    // Qt refuses to open a folder itself, in its own words, with no errno behind them.
    if (file.error() == QFileDevice::OpenError && QFileInfo(file.fileName()).isDir())
        return wordingFor(EISDIR);
    // Qt keeps only the system's text of the error; find the errno that gave it.
    for (int errorNumber : kKnownErrors) {
        if (systemText == qt_error_string(errorNumber))
            return wordingFor(errorNumber);
    }
    return wordingFor(file.error());
}

} // namespace morvane
