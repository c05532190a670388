#include "features/text_analysis/application/text_analysis_coordinator.h"

#include "features/text_analysis/domain/spelling_form.h"

namespace morvane {

TextAnalysisCoordinator::TextAnalysisCoordinator(SpellEngine &engine, DiagnosticStore &store,
    const KnownWords *knownWords, const RussianWordTokenizer &tokenizer)
    : m_engine(engine)
    , m_store(store)
    , m_knownWords(knownWords)
    , m_tokenizer(tokenizer)
{ }

// The known words are asked only about the words the checker rejects: the answer is the same
// as leaving them out first, and nearly every word of a chapter is spared the lookup. Suggestions
// are looked up afterwards for the same reason, so that no known word pays for them.
AnalysisResult TextAnalysisCoordinator::analyzeBlock(
    const AnalysisRequest &request, AnalysisMode mode)
{
    const QList<WordToken> tokens = m_tokenizer.tokenize(request.text);
    const SpellContext withoutSuggestions { false, TextDiagnostic::kMaxSuggestions };
    AnalysisResult result;
    for (const SpellIssue &issue : m_engine.checkWords(tokens, withoutSuggestions)) {
        const WordToken &word = issue.token();
        if (m_knownWords && m_knownWords->contains(spellingFormOf(word.text()).toLower()))
            continue;
        const QStringList suggestions = mode == AnalysisMode::fullDocument
            ? m_engine.suggest(word.text()).mid(0, TextDiagnostic::kMaxSuggestions)
            : QStringList();
        result.diagnostics.append(
            TextDiagnostic::unknownWord(request.blockId, word.range(), word.text(), suggestions));
    }
    m_store.replaceBlock(request.blockId, result.diagnostics);
    return result;
}

} // namespace morvane
