// Turns one block's text into spelling findings: tokenize, leave out the known words, let the
// engine find the misspelt ones, wrap each in a TextDiagnostic and hand the list to the store.
// Holds no state between calls; runs on the caller's thread (the engine's thread).
#pragma once

#include "features/text_analysis/domain/analysis_request.h"
#include "features/text_analysis/domain/diagnostic_store.h"
#include "features/text_analysis/domain/known_words.h"
#include "features/text_analysis/domain/russian_word_tokenizer.h"
#include "features/text_analysis/domain/spell_engine.h"

namespace morvane {

class TextAnalysisCoordinator
{
public:
    // `knownWords` may be null (the one-shot check consults none).
    TextAnalysisCoordinator(SpellEngine &engine, DiagnosticStore &store,
        const KnownWords *knownWords = nullptr,
        const RussianWordTokenizer &tokenizer = RussianWordTokenizer::shared());

    // Engine failures reach the caller, and the store then keeps the block's previous list.
    AnalysisResult analyzeBlock(
        const AnalysisRequest &request, AnalysisMode mode = AnalysisMode::interactive);

    // The same analysis in two halves, for a caller whose engine lives on another thread. The
    // checker's half touches nothing but the engine and the text: the words it rejects, without
    // suggestions.
    static QList<SpellIssue> rejectedWords(const SpellEngine &engine, const QString &text,
        const RussianWordTokenizer &tokenizer = RussianWordTokenizer::shared());
    // The caller's half: the rejected words that no known-words source accepts, as findings
    // without suggestions, in text order.
    static QList<TextDiagnostic> unknownWords(
        const QString &blockId, const QList<SpellIssue> &rejected, const KnownWords *knownWords);

private:
    static bool isKnown(const WordToken &word, const KnownWords *knownWords);

    SpellEngine &m_engine;
    DiagnosticStore &m_store;
    const KnownWords *m_knownWords;
    const RussianWordTokenizer &m_tokenizer;
};

} // namespace morvane
