// Russian plural forms: 1 минуту, 3 минуты, 11 минут, 21 минуту.
#pragma once

#include <QString>

namespace morvane {

enum class RussianPluralForm { One, Few, Many };

RussianPluralForm russianPluralForm(qint64 count);

// The form of the noun for `count`: one ("минуту"), few ("минуты") or many ("минут").
QString russianPlural(qint64 count, const QString &one, const QString &few, const QString &many);

// The count and the noun: "3 минуты".
QString russianCount(qint64 count, const QString &one, const QString &few, const QString &many);

} // namespace morvane
