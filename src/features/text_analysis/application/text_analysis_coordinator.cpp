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
    AnalysisResult result;
    for (const SpellIssue &issue : rejectedWords(m_engine, request.text, m_tokenizer)) {
        const WordToken &word = issue.token();
        if (isKnown(word, m_knownWords))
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

QList<SpellIssue> TextAnalysisCoordinator::rejectedWords(
    const SpellEngine &engine, const QString &text, const RussianWordTokenizer &tokenizer)
{
    const SpellContext withoutSuggestions { false, TextDiagnostic::kMaxSuggestions };
    return engine.checkWords(tokenizer.tokenize(text), withoutSuggestions);
}

QList<TextDiagnostic> TextAnalysisCoordinator::unknownWords(
    const QString &blockId, const QList<SpellIssue> &rejected, const KnownWords *knownWords)
{
    QList<TextDiagnostic> diagnostics;
    for (const SpellIssue &issue : rejected) {
        const WordToken &word = issue.token();
        if (!isKnown(word, knownWords))
            diagnostics.append(TextDiagnostic::unknownWord(blockId, word.range(), word.text(), {}));
    }
    return diagnostics;
}

bool TextAnalysisCoordinator::isKnown(const WordToken &word, const KnownWords *knownWords)
{
    return knownWords && knownWords->contains(spellingFormOf(word.text()).toLower());
}

} // namespace morvane
