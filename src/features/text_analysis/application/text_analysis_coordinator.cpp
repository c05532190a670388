#include "features/text_analysis/application/text_analysis_coordinator.h"

namespace morvane {

TextAnalysisCoordinator::TextAnalysisCoordinator(SpellEngine &engine, DiagnosticStore &store,
                                                 const KnownWords *knownWords,
                                                 const RussianWordTokenizer &tokenizer)
    : m_engine(engine)
    , m_store(store)
    , m_knownWords(knownWords)
    , m_tokenizer(tokenizer)
{
}

AnalysisResult TextAnalysisCoordinator::analyzeBlock(const AnalysisRequest &request,
                                                     AnalysisMode mode)
{
    QList<WordToken> tokens = m_tokenizer.tokenize(request.text);
    if (m_knownWords) {
        tokens.removeIf(
            [this](const WordToken &token) { return m_knownWords->contains(token.text().toLower()); });
    }
    const SpellContext context{mode == AnalysisMode::fullDocument, TextDiagnostic::kMaxSuggestions};
    AnalysisResult result;
    for (const SpellIssue &issue : m_engine.checkWords(tokens, context)) {
        result.diagnostics.append(TextDiagnostic::unknownWord(
            request.blockId, issue.token().range(), issue.token().text(), issue.suggestions()));
    }
    m_store.replaceBlock(request.blockId, result.diagnostics);
    return result;
}

} // namespace morvane
