// Cuts a block's plain text into the words the spell checker looks at: maximal runs of Cyrillic
// and Latin letters in which single hyphens or apostrophes may stand between two letters, and
// combining marks (stress marks) stay with their letter. Web and e-mail addresses are kept out.
// It knows nothing of any dictionary and holds no state.
#pragma once

#include "features/text_analysis/domain/word_token.h"

#include <QList>
#include <QStringView>

namespace morvane {

class RussianWordTokenizer
{
public:
    // The one instance the system shares.
    static const RussianWordTokenizer &shared();

    QList<WordToken> tokenize(QStringView text) const;

private:
    static bool isLetter(char16_t c);
    static QList<TextOffsetRange> excludedRanges(QStringView text);
    static bool contains(const QList<TextOffsetRange> &ranges, qsizetype offset);
};

} // namespace morvane
