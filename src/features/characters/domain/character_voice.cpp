/*
 * Builds, edits and compares character voices. Edits go back through the constructor, so the
 * custom traits of an edited voice are made unique in the same way as those of a new one.
 */
#include "features/characters/domain/character_voice.h"

#include <QSet>

namespace morvane {

CharacterVoice::CharacterVoice(bool shortSentences, bool avoidsDirectAnswers, bool colloquial,
    bool avoidsForeignWords, bool rarelyUsesNames, const QStringList &customTraits)
    : m_shortSentences(shortSentences)
    , m_avoidsDirectAnswers(avoidsDirectAnswers)
    , m_colloquial(colloquial)
    , m_avoidsForeignWords(avoidsForeignWords)
    , m_rarelyUsesNames(rarelyUsesNames)
    , m_customTraits(customTraits)
{
    // Keeps the first of equal strings: "a, b, a" becomes "a, b". The comparison is exact, so "A"
    // and "a" both stay.
    m_customTraits.removeDuplicates();
}

CharacterVoice CharacterVoice::copyWith(const Changes &changes) const
{
    return CharacterVoice(changes.shortSentences.value_or(m_shortSentences),
        changes.avoidsDirectAnswers.value_or(m_avoidsDirectAnswers),
        changes.colloquial.value_or(m_colloquial),
        changes.avoidsForeignWords.value_or(m_avoidsForeignWords),
        changes.rarelyUsesNames.value_or(m_rarelyUsesNames),
        changes.customTraits.value_or(m_customTraits));
}

bool operator==(const CharacterVoice &a, const CharacterVoice &b)
{
    // The sizes are compared before the two sets are built, which settles lists of different
    // length cheaply. Traits "a, b" and "b, a" are equal.
    return a.m_shortSentences == b.m_shortSentences
        && a.m_avoidsDirectAnswers == b.m_avoidsDirectAnswers && a.m_colloquial == b.m_colloquial
        && a.m_avoidsForeignWords == b.m_avoidsForeignWords
        && a.m_rarelyUsesNames == b.m_rarelyUsesNames
        && a.m_customTraits.size() == b.m_customTraits.size()
        && QSet<QString>(a.m_customTraits.begin(), a.m_customTraits.end())
        == QSet<QString>(b.m_customTraits.begin(), b.m_customTraits.end());
}

} // namespace morvane
