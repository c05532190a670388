/*
 * Builds the starting text of a new chapter from its number and optional title; the number becomes
 * the Roman numeral in the label, and one heading string serves as both the document's title and
 * its heading block.
 */
#include "features/workspace/domain/blank_chapter.h"

#include "core/model/morvane_block.h"

#include <array>
#include <utility>

namespace morvane {

QString romanNumeral(int number)
{
    // Values must stay in descending order, subtractive pairs included: 14 takes X, then the
    // remaining 4 meets IV before I, giving "XIV".
    static constexpr std::array<std::pair<int, const char *>, 13> kDigits{{
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"},
    }};
    QString roman;
    for (const auto &[value, letters] : kDigits) {
        for (; number >= value; number -= value)
            roman += QLatin1String(letters);
    }
    return roman;
}

MorvaneDocument blankChapter(int number, const std::optional<QString> &title,
                             const IdSources &sources)
{
    // The three block ids are built from this id, so they differ between chapters only through its
    // suffix.
    const QString id = newTypedId(u"chapter-", sources);
    const QString trimmed = title ? title->trimmed() : QString();
    const QString heading = trimmed.isEmpty() ? QStringLiteral("Глава %1").arg(number) : trimmed;
    return MorvaneDocument(
        id, heading,
        {MorvaneBlock::plain(id + QStringLiteral("-label"), MorvaneBlockType::chapterLabel,
                             QStringLiteral("ГЛАВА ") + romanNumeral(number)),
         MorvaneBlock::plain(id + QStringLiteral("-title"), MorvaneBlockType::heading, heading),
         MorvaneBlock::plain(id + QStringLiteral("-paragraph-001"), MorvaneBlockType::paragraph,
                             QString())});
}

} // namespace morvane
