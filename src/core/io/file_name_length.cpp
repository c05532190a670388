/*
 * Works in UTF-8 bytes and whole graphemes, since a name's length in QChars says little about its
 * size on disk.
 */
#include "core/io/file_name_length.h"

#include <QTextBoundaryFinder>

namespace morvane {

bool fileNameFits(const QString &name)
{
    return name.toUtf8().size() <= kMaxFileNameBytes;
}

QString cutToUtf8Bytes(const QString &name, int maxBytes)
{
    if (name.toUtf8().size() <= maxBytes)
        return name;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (qsizetype start = 0, end = graphemes.toNextBoundary(); end > 0;
         start = end, end = graphemes.toNextBoundary()) {
        bytes += QStringView(name).mid(start, end - start).toUtf8().size();
        // Three Cyrillic letters with maxBytes 5: 2 and 4 fit, 6 stops the loop, so two letters
        // stay.
        if (bytes > maxBytes)
            break;
        kept = end;
    }
    return name.left(kept);
}

} // namespace morvane
