/*
 * Works on UTF-16 units in place, so offsets found in a result also hold in the source text.
 * Lowering sends single units through one helper and handles surrogate pairs in its own loop. The
 * two cut functions move an offset by at most one unit, and word counting rests on the header's
 * run scanner.
 */
#include "core/text/code_points.h"

namespace morvane {
namespace {

// Latin and Russian letters, nearly all of a book's text, without the table look-up.
QChar lowerUnit(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= u'A' && u <= u'Z') ? QChar(char16_t(u + 0x20)) : c;
    if (u >= 0x410 && u <= 0x42F)
        return QChar(char16_t(u + 0x20));
    // Already small letters, including those the two neighbouring branches produce: U+0401 plus
    // 0x50 gives U+0451.
    if (u >= 0x430 && u <= 0x45F)
        return c;
    if (u >= 0x400 && u <= 0x40F)
        return QChar(char16_t(u + 0x50));
    if (c.isSurrogate())
        return c;
    const char32_t lower = QChar::toLower(char32_t(u));
    return QChar::requiresSurrogates(lower) ? c : QChar(char16_t(lower));
}

} // namespace

QString lowerKeepingPositions(QStringView text)
{
    QString lowered(text.size(), Qt::Uninitialized);
    QChar *out = lowered.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text[i + 1]);
            const char32_t lower = QChar::toLower(code);
            // A pair is replaced only by another pair; a lower case of one unit would shift every
            // later offset.
            const bool fits = QChar::requiresSurrogates(lower);
            out[i] = fits ? QChar(QChar::highSurrogate(lower)) : c;
            out[i + 1] = fits ? QChar(QChar::lowSurrogate(lower)) : text[i + 1];
            ++i;
            continue;
        }
        out[i] = lowerUnit(c);
    }
    return lowered;
}

qsizetype backOffSurrogate(QStringView text, qsizetype at)
{
    // The bounds are tested first because both neighbours are read; 0 and the text's length come
    // back unchanged.
    if (at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate())
        return at - 1;
    return at;
}

qsizetype forwardOffSurrogate(QStringView text, qsizetype at)
{
    if (at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate())
        return at + 1;
    return at;
}

int wordCount(QStringView text)
{
    int count = 0;
    // A hyphen ends a run, so "кто-то" counts as two words.
    forEachWordRun(text, [&count](qsizetype, qsizetype) { ++count; });
    return count;
}

} // namespace morvane
