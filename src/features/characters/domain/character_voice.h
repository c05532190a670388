// How a character speaks: five habits the agent keeps to when it writes the character's lines,
// and the author's own traits (unique, in the order they were first given).
#pragma once

#include <QStringList>

#include <optional>

namespace morvane {

class CharacterVoice
{
public:
    CharacterVoice() = default;
    // A trait given twice is kept once, at its first place.
    CharacterVoice(bool shortSentences, bool avoidsDirectAnswers, bool colloquial,
        bool avoidsForeignWords, bool rarelyUsesNames, const QStringList &customTraits = {});

    bool shortSentences() const { return m_shortSentences; }
    bool avoidsDirectAnswers() const { return m_avoidsDirectAnswers; }
    bool colloquial() const { return m_colloquial; }
    bool avoidsForeignWords() const { return m_avoidsForeignWords; }
    bool rarelyUsesNames() const { return m_rarelyUsesNames; }
    const QStringList &customTraits() const { return m_customTraits; }

    struct Changes
    {
        std::optional<bool> shortSentences {};
        std::optional<bool> avoidsDirectAnswers {};
        std::optional<bool> colloquial {};
        std::optional<bool> avoidsForeignWords {};
        std::optional<bool> rarelyUsesNames {};
        std::optional<QStringList> customTraits {};
    };
    CharacterVoice copyWith(const Changes &changes) const;

    // The traits compare as a set: their order does not count.
    friend bool operator==(const CharacterVoice &a, const CharacterVoice &b);

private:
    bool m_shortSentences = false;
    bool m_avoidsDirectAnswers = false;
    bool m_colloquial = false;
    bool m_avoidsForeignWords = false;
    bool m_rarelyUsesNames = false;
    QStringList m_customTraits;
};

} // namespace morvane
