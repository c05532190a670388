#include "features/text_analysis/domain/russian_word_tokenizer.h"

#include "core/text/white_space.h"
#include "features/text_analysis/domain/spelling_form.h"

#include <QRegularExpression>

namespace morvane {
namespace {

enum LetterClass : unsigned { notALetter = 0, cyrillic = 1, latin = 2 };

// One pass of range tests per code unit, the common ranges first: this runs for every character
// the author types.
LetterClass letterClass(char16_t c)
{
    if (c < 0x0400) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            return latin;
        // The whole block U+00C0-U+024F counts, the multiplication and division signs included.
        return c >= 0x00C0 && c <= 0x024F ? latin : notALetter;
    }
    if (c <= 0x052F || (c >= 0x2DE0 && c <= 0x2DFF) || (c >= 0xA640 && c <= 0xA69F))
        return cyrillic;
    return notALetter;
}

bool isConnector(char16_t c)
{
    return c == u'-' || c == 0x2010 || c == 0x2011 || c == u'\'' || c == 0x2019 || c == 0x02BC;
}

// A web address with a scheme runs to the next white space; then an e-mail address.
QRegularExpression addressPattern()
{
    const QString notSpace
        = QStringLiteral("[^") + QString::fromUtf16(kWhiteSpaceClassBody) + QStringLiteral("]+");
    return QRegularExpression(QStringLiteral("(?:[A-Za-z][A-Za-z0-9+.-]*://") + notSpace
        + QStringLiteral(")|(?:[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,})"));
}

} // namespace

const RussianWordTokenizer &RussianWordTokenizer::shared()
{
    static const RussianWordTokenizer tokenizer;
    return tokenizer;
}

bool RussianWordTokenizer::isLetter(char16_t c)
{
    return letterClass(c) != notALetter;
}

QList<TextOffsetRange> RussianWordTokenizer::excludedRanges(QStringView text)
{
    // Both kinds of address need "://" or "@"; ordinary prose has neither, and skipping the scan
    // keeps the typing path cheap.
    if (!text.contains(u'@') && !(text.contains(u':') && text.contains(u"://")))
        return {};
    // One compiled pattern per thread: the one-shot diagnostics run on a worker.
    thread_local const QRegularExpression pattern = addressPattern();
    QList<TextOffsetRange> ranges;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        ranges.append(TextOffsetRange(match.capturedStart(), match.capturedEnd()));
    }
    return ranges;
}

bool RussianWordTokenizer::contains(const QList<TextOffsetRange> &ranges, qsizetype offset)
{
    for (const TextOffsetRange &range : ranges) {
        if (range.contains(offset))
            return true;
    }
    return false;
}

QList<WordToken> RussianWordTokenizer::tokenize(QStringView text) const
{
    const QList<TextOffsetRange> excluded = excludedRanges(text);
    QList<WordToken> tokens;
    const qsizetype size = text.size();
    tokens.reserve(size / 6 + 1); // about one word in every six characters of Russian prose
    qsizetype i = 0;
    while (i < size) {
        const unsigned first = letterClass(text[i].unicode());
        if (first == notALetter || contains(excluded, i)) {
            ++i;
            continue;
        }
        unsigned seen = first;
        qsizetype end = i + 1;
        while (end < size) {
            const char16_t c = text[end].unicode();
            if (const unsigned letter = letterClass(c)) {
                seen |= letter;
                ++end;
            } else if (isCombiningMark(c)) {
                ++end;
            } else if (isConnector(c) && end + 1 < size && isLetter(text[end + 1].unicode())) {
                ++end;
            } else {
                break;
            }
        }
        const ScriptType script = seen == (cyrillic | latin)
            ? ScriptType::mixed
            : (seen == cyrillic ? ScriptType::cyrillic : ScriptType::latin);
        tokens.emplaceBack(QString(text.data() + i, end - i), TextOffsetRange(i, end), script);
        i = end;
    }
    return tokens;
}

} // namespace morvane
