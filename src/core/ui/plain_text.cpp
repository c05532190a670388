/*
 * Escapes plain text for places where Qt may read markup.
 */
#include "core/ui/plain_text.h"

#include <QTextDocument>

namespace morvane {

QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString plainInRichText(const QString &text)
{
    // Escaping comes first, or the inserted break tags would be escaped too.
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

} // namespace morvane
