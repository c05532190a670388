#include "core/text/after_colon.h"

namespace morvane {
namespace {

bool isCyrillic(QChar c)
{
    return c.script() == QChar::Script_Cyrillic;
}

} // namespace

QString continuedAfterColon(const QString &message)
{
    if (message.isEmpty())
        return message;
    const QChar first = message.at(0);
    if (!first.isUpper() || !isCyrillic(first))
        return message;
    // «В документе…», «С диска…»: a word of one letter is an ordinary one; «ИИ», «ОС» are not.
    const bool alone = message.size() == 1 || !message.at(1).isLetter();
    if (!alone && !message.at(1).isLower())
        return message;
    QString continued = message;
    continued[0] = first.toLower();
    return continued;
}

QString afterColon(const QString &prefix, const QString &message)
{
    return prefix + QStringLiteral(": ") + continuedAfterColon(message);
}

} // namespace morvane
