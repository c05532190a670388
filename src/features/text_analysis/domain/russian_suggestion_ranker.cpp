/*
 * Scores each candidate by its weighted distance from the misspelt word, adds the penalties and
 * returns the candidates from lowest score to highest. Distances are taken on lower-case code
 * points, so capitalisation counts only through the penalty added in rank(). The key table is
 * built once and then only read, and each ranking keeps its working data in locals.
 */
#include "features/text_analysis/domain/russian_suggestion_ranker.h"

#include "core/text/white_space.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace morvane {
namespace {

// Every substitution costs less than one insertion or deletion, so before penalties a single wrong
// letter ranks ahead of a missing or extra one.
constexpr double kInsertOrDelete = 1.12;
constexpr double kTransposition = 0.58;
constexpr double kYo = 0.08;
constexpr double kVowels = 0.55;
constexpr double kNeighbourKeys = 0.62;
constexpr double kOtherSubstitution = 0.92;
constexpr double kWhiteSpacePenalty = 0.8;
constexpr double kCasePenalty = 0.15;

struct KeyPosition
{
    int row;
    int column;
};

// "ё" is in none of the rows, so it never counts as a neighbouring key.
const QHash<char32_t, KeyPosition> &keyPositions()
{
    static const QHash<char32_t, KeyPosition> positions = [] {
        QHash<char32_t, KeyPosition> table;
        const QList<QString> rows = { QStringLiteral("йцукенгшщзхъ"), QStringLiteral("фывапролджэ"),
            QStringLiteral("ячсмитьбю") };
        for (int row = 0; row < rows.size(); ++row) {
            const QList<uint> letters = rows.at(row).toUcs4();
            for (int column = 0; column < letters.size(); ++column)
                table.insert(letters.at(column), KeyPosition { row, column });
        }
        return table;
    }();
    return positions;
}

bool isVowel(char32_t c)
{
    static const QList<uint> vowels = QStringLiteral("аеёиоуыэюя").toUcs4();
    return vowels.contains(c);
}

QList<char32_t> codePoints(const QString &text)
{
    QList<char32_t> points;
    points.reserve(text.size());
    for (uint c : text.toUcs4())
        points.append(c);
    return points;
}

struct Candidate
{
    qsizetype index;
    double score;
    QString suggestion;
};

} // namespace

const RussianSuggestionRanker &RussianSuggestionRanker::shared()
{
    static const RussianSuggestionRanker ranker;
    return ranker;
}

int RussianSuggestionRanker::caseShape(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // Tested before the first letter, so a lone capital such as "Я" gives 2, not 1.
    if (text == text.toUpper())
        return 2;
    const qsizetype firstLength = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    const QString first = text.left(firstLength);
    return first == first.toUpper() ? 1 : 0;
}

bool RussianSuggestionRanker::areNeighbourKeys(char32_t x, char32_t y)
{
    const auto &positions = keyPositions();
    const auto a = positions.constFind(x);
    const auto b = positions.constFind(y);
    if (a == positions.cend() || b == positions.cend())
        return false;
    // Columns as counted in each row, without the stagger of a real keyboard.
    return std::abs(a->row - b->row) <= 1 && std::abs(a->column - b->column) <= 1;
}

double RussianSuggestionRanker::substitutionCost(char32_t x, char32_t y)
{
    if (x == y)
        return 0;
    if ((x == U'е' && y == U'ё') || (x == U'ё' && y == U'е'))
        return kYo;
    // The order of the tests matters: "а" and "е" are also neighbouring keys, but as vowels they
    // cost 0.55 instead of 0.62.
    if (isVowel(x) && isVowel(y))
        return kVowels;
    if (areNeighbourKeys(x, y))
        return kNeighbourKeys;
    return kOtherSubstitution;
}

double RussianSuggestionRanker::distance(const QString &a, const QString &b)
{
    return distance(codePoints(a), codePoints(b));
}

// Optimal string alignment over the differing middle only, keeping three rows.
double RussianSuggestionRanker::distance(const QList<char32_t> &a, const QList<char32_t> &b)
{
    qsizetype prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    qsizetype i = a.size();
    qsizetype j = b.size();
    // Stopping at the prefix keeps the shared ends from overlapping: "аа" against "ааа" leaves la
    // 0 and lb 1, which costs 1.12.
    while (i > prefix && j > prefix && a[i - 1] == b[j - 1]) {
        --i;
        --j;
    }
    const qsizetype la = i - prefix;
    const qsizetype lb = j - prefix;
    if (la == 0)
        return lb * kInsertOrDelete;
    if (lb == 0)
        return la * kInsertOrDelete;
    auto ca = [&](qsizetype x) { return a[prefix + x - 1]; }; // x-th code point, from 1
    auto cb = [&](qsizetype y) { return b[prefix + y - 1]; };

    std::vector<double> beforePrevious(lb + 1), previous(lb + 1), current(lb + 1);
    for (qsizetype y = 0; y <= lb; ++y)
        previous[y] = y * kInsertOrDelete;
    for (qsizetype x = 1; x <= la; ++x) {
        current[0] = x * kInsertOrDelete;
        for (qsizetype y = 1; y <= lb; ++y) {
            double best = previous[y - 1] + substitutionCost(ca(x), cb(y));
            best = std::min(best, previous[y] + kInsertOrDelete);
            best = std::min(best, current[y - 1] + kInsertOrDelete);
            // Two swapped letters count as one step from two rows back: "корвоа" against "корова"
            // leaves "во" and "ов", which cost 0.58 here instead of 1.84 as two substitutions.
            if (x > 1 && y > 1 && ca(x) == cb(y - 1) && ca(x - 1) == cb(y))
                best = std::min(best, beforePrevious[y - 2] + kTransposition);
            current[y] = best;
        }
        // After both swaps previous holds the row just filled and current the oldest one, free to
        // be overwritten. The result is therefore read from previous once the loop ends.
        std::swap(beforePrevious, previous);
        std::swap(previous, current);
    }
    return previous[lb];
}

QStringList RussianSuggestionRanker::rank(const QString &word, const QStringList &suggestions) const
{
    const QList<char32_t> target = codePoints(word.toLower());
    const int wordShape = caseShape(word);
    QHash<QString, Candidate> byKey;
    for (qsizetype index = 0; index < suggestions.size(); ++index) {
        const QString &suggestion = suggestions.at(index);
        const QString key = trimWhiteSpace(suggestion).toString().toLower();
        if (key.isEmpty())
            continue;
        double score = distance(target, codePoints(key));
        // The key is already trimmed, so only white space inside it, as in a word split in two,
        // pays the penalty.
        if (containsWhiteSpace(key))
            score += kWhiteSpacePenalty;
        if (caseShape(suggestion) != wordShape)
            score += kCasePenalty;
        // Spellings that differ only in case have the same distance, so the case penalty picks the
        // survivor: for "масква", "Москва" scores 0.70 and "москва" 0.55, and "москва" is kept.
        const auto kept = byKey.constFind(key);
        // On equal scores the earlier candidate stays.
        if (kept == byKey.cend() || score < kept->score)
            byKey.insert(key, Candidate { index, score, suggestion });
    }
    // The hash returns its values in no particular order, so equal scores need the index to fall
    // back on the order of the input list.
    QList<Candidate> ordered = byKey.values();
    std::sort(ordered.begin(), ordered.end(), [](const Candidate &x, const Candidate &y) {
        return x.score != y.score ? x.score < y.score : x.index < y.index;
    });
    QStringList ranked;
    ranked.reserve(ordered.size());
    for (const Candidate &candidate : ordered)
        ranked.append(candidate.suggestion);
    return ranked;
}

} // namespace morvane
