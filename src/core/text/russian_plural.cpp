/*
 * Picks the noun form from the last two digits of the count; the other functions build on that
 * choice.
 */
#include "core/text/russian_plural.h"

namespace morvane {

RussianPluralForm russianPluralForm(qint64 count)
{
    // The sign does not affect the form: -1 takes the same one as 1.
    const qint64 n = count < 0 ? -count : count;
    const qint64 lastTwo = n % 100;
    const qint64 last = n % 10;
    // 21 and 101 pass, while 11 and 111 fall through to Many.
    if (last == 1 && lastTwo != 11)
        return RussianPluralForm::One;
    // 22 to 24 are Few, but 12 to 14 and 112 to 114 are Many.
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return RussianPluralForm::Few;
    return RussianPluralForm::Many;
}

QString russianPlural(qint64 count, const QString &one, const QString &few, const QString &many)
{
    switch (russianPluralForm(count)) {
    case RussianPluralForm::One:
        return one;
    case RussianPluralForm::Few:
        return few;
    case RussianPluralForm::Many:
        break;
    }
    return many;
}

QString russianCount(qint64 count, const QString &one, const QString &few, const QString &many)
{
    return QString::number(count) + u' ' + russianPlural(count, one, few, many);
}

} // namespace morvane
