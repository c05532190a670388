// Ranks candidates by a weighted edit distance made for a Russian writer: "е"/"ё", swapped
// neighbours, one vowel for another and a neighbouring key of the ЙЦУКЕН keyboard cost little;
// candidates with white space or another capitalisation pay extra; candidates that differ only in
// case or surrounding white space are merged. Stateless; one instance is shared.
#pragma once

#include "features/text_analysis/domain/suggestion_ranker.h"

#include <QList>

namespace morvane {

class RussianSuggestionRanker : public SuggestionRanker
{
public:
    static const RussianSuggestionRanker &shared();

    QStringList rank(const QString &word, const QStringList &suggestions) const override;

    // The weighted distance between two lower-case words, exposed for its tests.
    static double distance(const QString &a, const QString &b);
    static double substitutionCost(char32_t x, char32_t y);
    static bool areNeighbourKeys(char32_t x, char32_t y);
    // 0: not capitalised, 1: first letter upper case, 2: all upper case.
    static int caseShape(const QString &text);

private:
    static double distance(const QList<char32_t> &a, const QList<char32_t> &b);
};

} // namespace morvane
