/*
 * Builds the suggested file name in one pass over the trimmed title, replacing refused characters
 * and folding white space, then shortens the result to the byte limit.
 */
#include "features/pdf_export/domain/safe_pdf_file_name.h"

#include "core/text/white_space.h"

#include <QTextBoundaryFinder>

namespace morvane {
namespace {

bool isRefusedInFileName(char16_t c)
{
    return c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"'
        || c == u'<' || c == u'>' || c == u'|';
}

// The longest start of `name` made of whole characters (a letter keeps its accents, a pair of
// surrogates stays together) whose UTF-8 form fits in `limit` bytes.
QString cutToBytes(const QString &name, int limit)
{
    if (name.toUtf8().size() <= limit)
        return name;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    // The finder returns -1 past the last boundary, which ends the loop.
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        bytes += QStringView(name).sliced(kept, end - kept).toUtf8().size();
        if (bytes > limit)
            break;
        kept = end;
    }
    // The cut can fall just after a space, so the end is trimmed again.
    return trimWhiteSpace(QStringView(name).left(kept)).toString();
}

} // namespace

QString safePdfFileName(const QString &title)
{
    const QStringView trimmed = trimWhiteSpace(title);
    QString name;
    name.reserve(trimmed.size());
    bool inWhiteSpace = false;
    for (const QChar ch : trimmed) {
        // Replacement comes before the white space test, so a tab, being a control character,
        // becomes "_" and not a space.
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
    // This leaves 250 bytes, which is 125 Cyrillic letters at two bytes each.
    name = cutToBytes(name, kFileNameBytes - kExportExtensionBytes);
    return name.isEmpty() ? QStringLiteral("Рукопись") : name;
}

} // namespace morvane
