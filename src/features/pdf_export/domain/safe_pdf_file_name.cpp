#include "features/pdf_export/domain/safe_pdf_file_name.h"

#include "core/text/white_space.h"

namespace morvane {
namespace {

bool isRefusedInFileName(char16_t c)
{
    return c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"'
        || c == u'<' || c == u'>' || c == u'|';
}

} // namespace

QString safePdfFileName(const QString &title)
{
    const QStringView trimmed = trimWhiteSpace(title);
    QString name;
    name.reserve(trimmed.size());
    bool inWhiteSpace = false;
    for (const QChar ch : trimmed) {
        const char16_t c = isRefusedInFileName(ch.unicode()) ? u'_' : ch.unicode();
        if (isWhiteSpace(c)) {
            if (!inWhiteSpace)
                name.append(u' ');
            inWhiteSpace = true;
            continue;
        }
        inWhiteSpace = false;
        name.append(QChar(c));
    }
    return name.isEmpty() ? QStringLiteral("Рукопись") : name;
}

} // namespace morvane
