// The spell engine over one Hunspell checker: skips Latin words, ranks suggestions with the
// shared ranker, and learns project words with the inflections of a known word they end with.
// Words it learns live only in its checker. Used from one thread.
#pragma once

#include "features/text_analysis/domain/spell_engine.h"
#include "features/text_analysis/domain/suggestion_ranker.h"
#include "features/text_analysis/infrastructure/hunspell.h"

#include <optional>

namespace morvane {

class HunspellSpellEngine : public SpellEngine
{
public:
    explicit HunspellSpellEngine(const SuggestionRanker &ranker,
        const MorvaneSpellFunctions &functions = MorvaneSpellFunctions::native());
    ~HunspellSpellEngine() override;

    void initialize(const SpellEngineConfig &config) override;
    QList<SpellIssue> checkWords(
        const QList<WordToken> &words, const SpellContext &context) const override;
    QStringList suggest(const QString &word) const override;
    bool addToProjectDictionary(const QString &word) override;
    void removeWord(const QString &word) override;
    void dispose() override;

    bool isInitialized() const { return m_hunspell.has_value(); }

private:
    const Hunspell &requireInitialized() const;
    Hunspell &requireInitialized();
    bool learn(const QString &word);

    const SuggestionRanker &m_ranker;
    const MorvaneSpellFunctions &m_functions;
    std::optional<Hunspell> m_hunspell;
};

} // namespace morvane
