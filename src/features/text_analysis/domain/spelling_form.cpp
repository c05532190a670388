#include "features/text_analysis/domain/spelling_form.h"

#include <algorithm>

namespace morvane {
namespace {

// The plain form of a typographic connector, or the character itself.
char16_t plainConnector(char16_t c)
{
    if (c == 0x2010 || c == 0x2011)
        return u'-';
    if (c == 0x2019 || c == 0x02BC)
        return u'\'';
    return c;
}

bool needsChange(char16_t c)
{
    return isCombiningMark(c) || plainConnector(c) != c;
}

} // namespace

QString spellingFormOf(const QString &word)
{
    // Nearly every word is plain already; it passes without an allocation.
    const auto first = std::find_if(
        word.cbegin(), word.cend(), [](QChar c) { return needsChange(c.unicode()); });
    if (first == word.cend())
        return word;
    QString form;
    form.reserve(word.size());
    form.append(QStringView(word.cbegin(), first));
    for (auto it = first; it != word.cend(); ++it) {
        const char16_t c = it->unicode();
        if (!isCombiningMark(c))
            form.append(QChar(plainConnector(c)));
    }
    return form;
}

} // namespace morvane
