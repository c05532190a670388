/*
 * Turns the text of the environment variable into the key for project files. projectKey() only
 * reads the variable; keyFromSetting() makes the decision, so the rule can be applied to a text
 * from elsewhere.
 */
#include "features/project/infrastructure/prototype_project_key_provider.h"

#include <QtGlobal>

#include <algorithm>

namespace morvane {
namespace {

constexpr char kDefaultKeyHex[]
    = "0dd731c19102b8b9db5eac0f76acaaf0d881f5eab6015282e0d50703804de8da";

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

} // namespace

ProjectKey PrototypeProjectKeyProvider::projectKey() const
{
    return keyFromSetting(qEnvironmentVariable(kEnvironmentVariable));
}

ProjectKey PrototypeProjectKeyProvider::keyFromSetting(const QString &setting)
{
    if (setting.isEmpty())
        return ProjectKey(QByteArray::fromHex(kDefaultKeyHex));
    // Trimmed after the empty check: a setting of spaces alone is refused, not taken as the
    // default.
    const QString hex = setting.trimmed();
    // Checked beforehand because QByteArray::fromHex skips invalid characters instead of reporting
    // them.
    const bool wellFormed
        = hex.size() == 2 * ProjectKey::kSize && std::all_of(hex.cbegin(), hex.cend(), isHexDigit);
    if (!wellFormed) {
        // The value itself stays out of the message: it is a secret.
        throw ProjectKeyException(QStringLiteral(
            "Ключ проектов в переменной окружения MORVANE_PROJECT_KEY задан неверно: нужны ровно "
            "64 шестнадцатеричные цифры."));
    }
    return ProjectKey(QByteArray::fromHex(hex.toLatin1()));
}

} // namespace morvane
