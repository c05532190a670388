// The failures of reading and writing project files, and their Russian messages in one place.
#pragma once

#include "core/base/morvane_exception.h"

#include <QString>

namespace morvane {

// The file is not a readable project file (too short, foreign, damaged, unsupported).
MORVANE_DECLARE_EXCEPTION(MrvFormatException, MorvaneException)
// A section did not authenticate: wrong key or changed bytes.
MORVANE_DECLARE_EXCEPTION(MrvAuthenticationException, MorvaneException)

namespace mrv_messages {

inline QString fileTooShort()
{
    return QStringLiteral("Файл слишком короткий для формата MRV.");
}
inline QString notAProject()
{
    return QStringLiteral("Файл не является проектом Морвейна.");
}
inline QString unsupportedVersion(int version)
{
    return QStringLiteral("Версия MRV %1 пока не поддерживается.").arg(version);
}
inline QString unsupportedAlgorithm()
{
    return QStringLiteral("Алгоритм шифрования проекта не поддерживается.");
}
inline QString damagedSectionTable()
{
    return QStringLiteral("Секции MRV повреждены.");
}
inline QString damagedSection()
{
    return QStringLiteral("Секция MRV повреждена или отсутствует.");
}
inline QString authenticationFailed()
{
    return QStringLiteral("Проект повреждён или открыт неверным ключом.");
}
inline QString tooLarge()
{
    return QStringLiteral("Распакованный проект превышает допустимый размер.");
}
inline QString invalidPath(const QString &path)
{
    return QStringLiteral("Недопустимый путь внутри проекта: ") + path;
}
inline QString missingManifest()
{
    return QStringLiteral("В проекте отсутствует обязательный manifest.json.");
}

} // namespace mrv_messages
} // namespace morvane
