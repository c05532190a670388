/*
 * Runs a complete check for each call: it prepares the dictionary, builds an engine, a store and a
 * coordinator as locals, and returns the coordinator's findings. Calls share no checker, so words
 * learnt elsewhere do not count here.
 */
#include "features/text_analysis/infrastructure/bundled_text_diagnostics_service.h"

#include "core/base/background.h"
#include "features/text_analysis/application/text_analysis_coordinator.h"
#include "features/text_analysis/domain/in_memory_diagnostic_store.h"
#include "features/text_analysis/domain/russian_suggestion_ranker.h"
#include "features/text_analysis/infrastructure/hunspell_spell_engine.h"

namespace morvane {

BundledTextDiagnosticsService::BundledTextDiagnosticsService(BundledRussianDictionary dictionary)
    : m_dictionary(std::move(dictionary))
{ }

QFuture<QList<TextDiagnostic>> BundledTextDiagnosticsService::analyze(
    const TextDiagnosticsDocument &document) const
{
    // The lambda owns copies of the dictionary and the document, so the worker does not depend on
    // this service or the caller's document still being alive.
    return runWorker(QStringLiteral("morvane-spell-diagnostics"),
        [dictionary = m_dictionary, document] { return analyzeNow(dictionary, document); });
}

QList<TextDiagnostic> BundledTextDiagnosticsService::analyzeNow(
    const BundledRussianDictionary &dictionary, const TextDiagnosticsDocument &document)
{
    // This comes first because the engine can open the files only once they are installed; if it
    // throws, no checker has been opened.
    const SpellEngineConfig config = dictionary.prepare();
    HunspellSpellEngine engine(RussianSuggestionRanker::shared()); // closes its checker on exit
    engine.initialize(config);
    InMemoryDiagnosticStore store;
    // Declared after the engine and the store, so it is destroyed before them.
    TextAnalysisCoordinator coordinator(engine, store);
    const AnalysisRequest request { document.id, document.id, 0, document.text };
    return coordinator.analyzeBlock(request, AnalysisMode::fullDocument).diagnostics;
}

} // namespace morvane
